// The bookmark endpoints for the fake service (/api/captures, the X import), kept as the service
// keeps them: a POST stores a capture that a later list, read or search returns; uploaded pictures
// and audio arrive as multipart bodies and are served back from the fake; a collection POST makes
// a collection whose cover art the test draws later. Processing is played by the test: `process`
// changes the stored capture and pushes "capture:processed" on the user's event stream.
//
//   const captures = installCaptures(fake);
//   captures.seed({ content: "a note", waypoints: ["Machine  Learning"] });
//   ... the page uploads a picture ...
//   captures.uploads[0].filename;                 // the multipart file as it arrived
//   captures.process(id, { title: "Shown once processed" });
//   captures.drawPlate(groupId, "/editorial/plates/plate-2.png");
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.
import { formField, formFiles } from "./multipart.mjs";

const isoAt = (n) => new Date(Date.UTC(2026, 11, 1, 9, 0, n)).toISOString();
const clone = (value) => JSON.parse(JSON.stringify(value));
const normalTag = (t) => String(t).trim().toLowerCase().replace(/\s+/g, " ");

export function installCaptures(fake, options = {}) {
  const captures = new Map();
  const files = new Map();
  const groups = [];
  const analyses = new Map();
  const uploads = [];
  const created = [];
  const integrations = options.integrations ?? [];
  let xImports = options.xImports ?? [];
  let clock = 0;
  let made = 0;
  const nextId = () => `cap${++made}`;
  const events = options.events ?? fake.eventStream("/api/events");

  function make(fields) {
    const id = fields.id ?? nextId();
    const at = fields.created_at ?? isoAt(clock++);
    const capture = {
      id,
      user_id: "u1",
      content: null,
      content_type: "text",
      image_url: null,
      url: null,
      conversation_id: null,
      waypoints: [],
      created_at: at,
      updated_at: at,
      source_created_at: null,
      title: null,
      hook: null,
      transcript: null,
      source: null,
      ...fields,
      id,
    };
    captures.set(id, capture);
    return capture;
  }

  function storeFile(part) {
    const key = `f${files.size + 1}`;
    files.set(key, {
      type: part.type ?? "application/octet-stream",
      data: part.data,
    });
    uploads.push({
      filename: part.filename,
      type: part.type,
      size: part.data.length,
    });
    return `${fake.origin}/api/captures/files/${key}/${encodeURIComponent(part.filename ?? "file")}`;
  }

  const list = () =>
    [...captures.values()].sort((a, b) => (b.created_at < a.created_at ? -1 : b.created_at > a.created_at ? 1 : 0));
  const idOf = (path, re) => decodeURIComponent(re.exec(path)[1]);

  fake.on("GET", "/api/captures/", () => ({ json: clone(list()) }));
  fake.on("GET", "/api/captures/waypoints", () => {
    const seen = new Map();
    for (const c of list()) for (const w of c.waypoints ?? []) if (!seen.has(normalTag(w))) seen.set(normalTag(w), w);
    return { json: { waypoints: [...seen.values()] } };
  });
  fake.on("GET", "/api/captures/groups", () => ({ json: clone(groups) }));
  fake.on("POST", "/api/captures/groups", (req) => {
    const title = String(req.json?.title ?? "").trim();
    if (!title) return { status: 422, json: { detail: "A collection needs a name" } };
    const ids = Array.isArray(req.json?.capture_ids) ? req.json.capture_ids : [];
    const waypoint = title.toLowerCase();
    for (const id of ids) {
      const c = captures.get(id);
      if (c && !c.waypoints.some((w) => normalTag(w) === normalTag(waypoint))) c.waypoints.push(waypoint);
    }
    const group = {
      id: `grp${groups.length + 1}`,
      title,
      waypoint,
      plate_url: null,
      accent: "teal",
    };
    groups.unshift(group);
    return { json: clone(group) };
  });
  fake.on("GET", "/api/captures/search", (req) => {
    const q = String(req.query.q ?? "").toLowerCase();
    const limit = Number(req.query.limit) || 8;
    const results = list()
      .filter((c) => [c.title, c.hook, c.content].some((t) => typeof t === "string" && t.toLowerCase().includes(q)))
      .slice(0, limit)
      .map((c) => ({ ...clone(c), score: 0.9 }));
    return { json: { results, abstained: results.length === 0 } };
  });
  fake.on("POST", "/api/captures/images", (req) => {
    const [file] = formFiles(req.form, "file");
    if (!file) return { status: 422, json: { detail: "file is required" } };
    return { json: { image_url: storeFile(file) } };
  });
  fake.on("POST", "/api/captures/media", (req) => {
    const [file] = formFiles(req.form, "file");
    if (!file) return { status: 422, json: { detail: "file is required" } };
    const url = storeFile(file);
    const waypoints = JSON.parse(formField(req.form, "waypoints_json") ?? "[]");
    const audio = (file.type ?? "").startsWith("audio/");
    const capture = make({
      content: formField(req.form, "content") ?? null,
      content_type: audio ? "voice" : file.type || "file",
      url,
      waypoints,
    });
    created.push({ id: capture.id, media: true });
    return { json: clone(capture) };
  });
  fake.on("GET", /^\/api\/captures\/files\/([^/]+)\/[^/]+$/, (req) => {
    const file = files.get(idOf(req.path, /^\/api\/captures\/files\/([^/]+)\//));
    if (!file) return { status: 404 };
    return { headers: { "Content-Type": file.type }, body: file.data };
  });
  fake.on("POST", "/api/captures/", (req) => {
    const body = req.json ?? {};
    const capture = make({
      content: body.content ?? null,
      content_type: body.content_type ?? "text",
      image_url: body.image_url ?? null,
      url: body.url ?? null,
      conversation_id: body.conversation_id ?? null,
      waypoints: Array.isArray(body.waypoints) ? body.waypoints : [],
    });
    created.push({ id: capture.id, body: clone(body) });
    events.push({ type: "capture:processing", capture_id: capture.id });
    return { json: clone(capture) };
  });
  // Named collections of the service are never read as a capture id.
  const one = /^\/api\/captures\/(?!(?:waypoints|groups|search|images|media)$)([^/]+)$/;
  fake.on("GET", one, (req) => {
    const c = captures.get(idOf(req.path, one));
    return c ? { json: clone(c) } : { status: 404, json: { detail: "Capture not found" } };
  });
  fake.on("DELETE", one, (req) => {
    const id = idOf(req.path, one);
    if (!captures.delete(id)) return { status: 404, json: { detail: "Capture not found" } };
    return { json: { ok: true } };
  });
  // The island asks for a link's summary itself after saving it; the test plays the answer.
  fake.on("POST", "/api/captures/process-link", (req) => {
    const c = captures.get(String(req.json?.capture_id ?? ""));
    return c ? { json: { status: "queued" } } : { status: 404, json: { detail: "Capture not found" } };
  });
  const tagsPath = /^\/api\/captures\/([^/]+)\/waypoints$/;
  fake.on("PATCH", tagsPath, (req) => {
    const c = captures.get(idOf(req.path, tagsPath));
    if (!c) return { status: 404, json: { detail: "Capture not found" } };
    c.waypoints = Array.isArray(req.json?.waypoints) ? req.json.waypoints.map(String) : c.waypoints;
    c.updated_at = isoAt(clock++);
    return { json: clone(c) };
  });
  const analysesPath = /^\/api\/captures\/([^/]+)\/analyses$/;
  fake.on("GET", analysesPath, (req) => ({
    json: { analyses: clone(analyses.get(idOf(req.path, analysesPath)) ?? []) },
  }));
  fake.on("GET", "/api/integrations", () => ({ json: clone(integrations) }));
  fake.on("POST", "/api/integrations/x/sync", () => {
    const incoming = xImports;
    xImports = [];
    for (const fields of incoming) make({ source: "x_bookmark", content_type: "link", ...fields });
    return { json: { imported: incoming.length } };
  });

  return {
    created,
    uploads,
    groups,
    events,
    seed(fields) {
      return make(fields).id;
    },
    get(id) {
      return captures.get(id) ? clone(captures.get(id)) : undefined;
    },
    all() {
      return clone(list());
    },
    /** The service finished with a capture: it reads as `changes` from now on and says so. */
    process(id, changes = {}, found = []) {
      const c = captures.get(id);
      if (!c) throw new Error(`no capture ${JSON.stringify(id)} in the fake`);
      Object.assign(c, changes, { updated_at: isoAt(clock++) });
      analyses.set(id, found);
      events.push({
        type: "capture:processed",
        capture_id: id,
        analyses: found,
      });
    },
    seedGroup(fields) {
      const group = {
        id: `grp${groups.length + 1}`,
        plate_url: null,
        accent: "teal",
        ...fields,
      };
      groups.push(group);
      return group.id;
    },
    drawPlate(id, url) {
      const group = groups.find((g) => g.id === id);
      if (!group) throw new Error(`no collection ${JSON.stringify(id)} in the fake`);
      group.plate_url = url;
    },
    /** Posts waiting in the X account; the next import brings them in. */
    queueXImports(list) {
      xImports = list;
    },
  };
}
