// Research jobs for the fake service as a model: jobs kept by id, for the assistant
// (/api/pelloch/browser-research) or a pursuit (/api/pursuits/<id>/browser-research). Answering
// a paused job resumes it, stopping cancels it, skipping a part marks the part skipped (and
// counts it), and a reaction is stored on the part's source: a POST changes what a later GET reads.
//
//   const research = installResearch(fake);
//   research.put({ id: "j1", status: "running", parts: { items: [...] } });
//   research.update("j1", { status: "completed", findings: { items: [...] } });
//   research.get("j1")   // the job as stored; research.resumes ... the resume bodies received
//   research.watch("j1", { watch_state: "live", controller: "agent", live_url, viewer_id: "v1" });
//   ... taking control grants it (controller "user" with a control handle); handing it back
//   makes the controller "returned". research.controls ... the take-control and continue bodies.
//   research.expectCode("j1", "123456")   // the right code ends the wait; another answers 422
//   research.session("j1", { live_url, label, site })  // what opening the remote browser answers
//   ... checking it answers the job as stored, so `update` is how a sign-in "happens"; continuing
//   or using a saved login resumes a job paused for a sign-in (saved-login checks `version`).
//   research.typing("j1", true)   // the remote page waits for text: a waiting typing call answers
//   research.typed / research.fits / research.checks ... the bodies of those calls
//   research.starts ... the start bodies; starting lists the job under its pursuit (a repeated
//   request_id answers the job it started), research.available = false offers no research
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const BASE = String.raw`^\/api\/(?:pelloch|pursuits\/[^/]+)\/browser-research`;
const LIST = /^\/api\/(?:pelloch|pursuits\/([^/]+))\/browser-research$/;
const JOB = new RegExp(`${BASE}\\/([^/]+)$`);
const RESUME = new RegExp(`${BASE}\\/([^/]+)\\/resume$`);
const CANCEL = new RegExp(`${BASE}\\/([^/]+)\\/cancel$`);
const WATCH = new RegExp(`${BASE}\\/([^/]+)\\/watch$`);
const TAKE_CONTROL = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/take-control$`);
const CONTINUE = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/continue$`);
const CODE = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/code$`);
const OPEN = new RegExp(`${BASE}\\/([^/]+)\\/browser$`);
const CHECK = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/check$`);
const SAVED_LOGIN = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/saved-login$`);
const TYPING = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/typing$`);
const TYPE = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/type$`);
const FIT = new RegExp(`${BASE}\\/([^/]+)\\/browser\\/fit$`);
/** How long a typing call waits for a change before it answers the state as it is. */
const TYPING_WAIT_MS = 2000;
const REACTION = new RegExp(`${BASE}\\/([^/]+)\\/parts\\/([^/]+)\\/reactions$`);

const clone = (value) => JSON.parse(JSON.stringify(value));
const missing = () => ({
  status: 404,
  json: { detail: "Research job not found" },
});

export function installResearch(fake) {
  const jobs = new Map();
  const resumes = [];
  const watches = new Map();
  const controls = [];
  const codes = new Map();
  const sessions = new Map();
  const typingState = new Map();
  const typingWaiters = new Map();
  const typed = [];
  const fits = [];
  const checks = [];
  const starts = [];
  const started = new Map();
  let serial = 0;
  let startClock = 0;
  const resume = (job) =>
    Object.assign(job, {
      status: "running",
      pause_kind: null,
      pause_reason: null,
      version: job.version + 1,
    });

  const withDefaults = (job) => ({
    status: "running",
    version: 1,
    objective: "",
    parts: { done: 0, total: 0, items: [] },
    findings: { items: [], note: "" },
    outreach_drafts: [],
    ...job,
  });
  const recount = (job) => {
    const items = job.parts?.items ?? [];
    job.parts = {
      ...job.parts,
      items,
      total: items.length,
      done: items.filter((p) => p.status === "done").length,
    };
  };
  const partOf = (id) => {
    for (const job of jobs.values()) {
      const part = job.parts?.items?.find((p) => p.id === id);
      if (part) return { job, part };
    }
    return null;
  };

  const model = {
    put(job) {
      const stored = withDefaults(clone(job));
      recount(stored);
      jobs.set(stored.id, stored);
      return stored;
    },
    update(id, patch) {
      const job = jobs.get(id);
      if (!job)
        throw new Error(`no research job ${JSON.stringify(id)} in the fake`);
      Object.assign(job, clone(patch));
      job.version += 1;
      recount(job);
      return job;
    },
    get: (id) => jobs.get(id),
    resumes,
    controls,
    expectCode(id, code) {
      codes.set(id, code);
    },
    session(id, session) {
      sessions.set(id, clone(session));
    },
    typing(id, value) {
      typingState.set(id, value);
      for (const wake of typingWaiters.get(id) ?? []) wake();
      typingWaiters.delete(id);
    },
    typed,
    fits,
    checks,
    starts,
    available: true,
    watch(id, view) {
      watches.set(id, { ...(watches.get(id) ?? {}), ...clone(view) });
    },
  };

  // The pursuit's jobs (or the assistant's own), newest first.
  const ownerOf = (req) => {
    const raw = LIST.exec(req.path)[1];
    return raw === undefined ? "" : decodeURIComponent(raw);
  };
  fake.on("GET", LIST, (req) => {
    const owner = ownerOf(req);
    const listed = [...jobs.values()]
      .filter((job) => (job.pursuit_id ?? "") === owner)
      .sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")));
    return { json: { available: model.available, jobs: listed } };
  });
  fake.on("POST", LIST, (req) => {
    const body = req.json ?? {};
    starts.push(body);
    if (!model.available) return { status: 409, json: { detail: "Research isn't available." } };
    const objective = typeof body.objective === "string" ? body.objective.trim() : "";
    if (typeof body.request_id !== "string" || !body.request_id || !objective)
      return { status: 422, json: { detail: "request_id and objective are required" } };
    const again = started.get(body.request_id);
    if (again) return { json: jobs.get(again) };
    const job = model.put({
      id: `rj${++serial}`,
      status: "queued",
      objective,
      site: typeof body.site === "string" ? body.site : "",
      pursuit_id: ownerOf(req) || null,
      created_at: new Date(Date.UTC(2026, 10, 2, 10, 0, startClock++)).toISOString(),
    });
    started.set(body.request_id, job.id);
    return { json: job };
  });
  fake.on("GET", JOB, (req) => {
    const job = jobs.get(decodeURIComponent(JOB.exec(req.path)[1]));
    return job ? { json: job } : missing();
  });
  fake.on("GET", WATCH, (req) => {
    const id = decodeURIComponent(WATCH.exec(req.path)[1]);
    const job = jobs.get(id);
    if (!job) return missing();
    return {
      json: {
        watch_state: "unavailable",
        controller: "",
        live_url: "",
        viewer_id: "",
        ...watches.get(id),
        job,
      },
    };
  });
  fake.on("POST", TAKE_CONTROL, (req) => {
    const id = decodeURIComponent(TAKE_CONTROL.exec(req.path)[1]);
    if (!jobs.has(id)) return missing();
    controls.push({ call: "take-control", body: req.json ?? {} });
    model.watch(id, {
      controller: "user",
      control: { version: 3, connection_id: "c1", connection_version: 1 },
    });
    return { json: {} };
  });
  fake.on("POST", CONTINUE, (req) => {
    const id = decodeURIComponent(CONTINUE.exec(req.path)[1]);
    const job = jobs.get(id);
    if (!job) return missing();
    controls.push({ call: "continue", body: req.json ?? {} });
    model.watch(id, { controller: "returned", control: null });
    if (job.status === "paused" && job.pause_kind === "sign_in") resume(job);
    return { json: job };
  });
  fake.on("POST", OPEN, (req) => {
    const id = decodeURIComponent(OPEN.exec(req.path)[1]);
    const job = jobs.get(id);
    if (!job) return missing();
    controls.push({ call: "open", body: req.json ?? null });
    return {
      json: {
        id: `session-${id}`,
        version: 1,
        live_url: "",
        label: "",
        site: job.site ?? "",
        handoff_kind: job.handoff?.kind ?? "",
        ...sessions.get(id),
      },
    };
  });
  fake.on("POST", CHECK, (req) => {
    const job = jobs.get(decodeURIComponent(CHECK.exec(req.path)[1]));
    if (!job) return missing();
    checks.push(req.json ?? {});
    return { json: job };
  });
  fake.on("POST", SAVED_LOGIN, (req) => {
    const job = jobs.get(decodeURIComponent(SAVED_LOGIN.exec(req.path)[1]));
    if (!job) return missing();
    controls.push({ call: "saved-login", body: req.json ?? {} });
    if (req.json?.version !== job.version)
      return { status: 409, json: { detail: "This research moved on. Try again." } };
    resume(job);
    return { json: job };
  });
  fake.on("POST", TYPING, async (req) => {
    const id = decodeURIComponent(TYPING.exec(req.path)[1]);
    if (!jobs.has(id)) return missing();
    const current = () => typingState.get(id) === true;
    if (current() === (req.json?.typing === true)) {
      await new Promise((wake) => {
        const timer = setTimeout(wake, TYPING_WAIT_MS);
        const list = typingWaiters.get(id) ?? [];
        list.push(() => {
          clearTimeout(timer);
          wake();
        });
        typingWaiters.set(id, list);
      });
    }
    return { json: { typing: current() } };
  });
  fake.on("POST", TYPE, (req) => {
    const id = decodeURIComponent(TYPE.exec(req.path)[1]);
    if (!jobs.has(id)) return missing();
    typed.push(req.json ?? {});
    return { json: { typed: true } };
  });
  fake.on("POST", FIT, (req) => {
    const id = decodeURIComponent(FIT.exec(req.path)[1]);
    if (!jobs.has(id)) return missing();
    fits.push(req.json ?? {});
    return { json: {} };
  });
  fake.on("POST", CODE, (req) => {
    const id = decodeURIComponent(CODE.exec(req.path)[1]);
    const job = jobs.get(id);
    if (!job) return missing();
    if (req.json?.code !== codes.get(id))
      return { status: 422, json: { detail: "That code isn't right." } };
    Object.assign(job, {
      saved_sign_in: "",
      status: "running",
      pause_kind: null,
      version: job.version + 1,
    });
    return { json: {} };
  });
  fake.on("POST", RESUME, (req) => {
    const job = jobs.get(decodeURIComponent(RESUME.exec(req.path)[1]));
    if (!job) return missing();
    const body = req.json ?? {};
    resumes.push(body);
    if (body.version !== job.version)
      return {
        status: 409,
        json: { detail: "This research moved on. Try again." },
      };
    if (job.status !== "paused")
      return { status: 409, json: { detail: "This research isn't waiting." } };
    Object.assign(job, {
      status: "running",
      pause_kind: null,
      pause_reason: null,
      version: job.version + 1,
    });
    return { json: job };
  });
  fake.on("POST", CANCEL, (req) => {
    const id = decodeURIComponent(CANCEL.exec(req.path)[1]);
    const job = jobs.get(id);
    if (job) {
      Object.assign(job, { status: "cancelled", version: job.version + 1 });
      return { json: job };
    }
    const found = partOf(id);
    if (!found) return missing();
    found.part.status = "skipped";
    found.part.finished_at = new Date().toISOString();
    found.job.version += 1;
    recount(found.job);
    return { json: { id, status: "skipped" } };
  });
  fake.on("POST", REACTION, (req) => {
    const [, jobId, partId] = REACTION.exec(req.path).map(decodeURIComponent);
    const job = jobs.get(jobId);
    const part = job?.parts?.items?.find((p) => p.id === partId);
    const source = part?.sources?.find((s) => s.host === req.json?.host);
    if (!source) return missing();
    if (req.json.reaction !== "useful" && req.json.reaction !== "not_this")
      return {
        status: 422,
        json: { detail: "reaction must be useful or not_this" },
      };
    source.reaction = req.json.reaction;
    job.version += 1;
    return { json: job };
  });
  return model;
}
