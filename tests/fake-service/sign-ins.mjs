// Saved sign-ins and the onboarding identity lookup as a model. The vault keeps one entry per host;
// a PUT replaces that host's entry and a DELETE drops it, so a later GET reads the change. The
// passwords a PUT carried are kept apart (`model.secrets`) so a test can see what was sent, and no
// answer ever carries one.
//
//   const model = installSignIns(fake);
//   model.entries.push({ host: "x.com", label: "X", login: "ada", status: "needs_attention" });
//   model.available = false;                       // the service runs no vault
//   model.fail("PUT", 500, "vault down");          // the next PUT only
//   model.seeds.set("s1", [{ pending: true }, { found: true, confidence: 0.9, summary: "…" }]);
//   model.confirmations / model.linkPosts          // what the identity posts were given
//
// Each GET of a session's seed takes the next of its answers; the last one repeats.

const json = (status, value) => ({ status, json: value });
const clone = (value) => JSON.parse(JSON.stringify(value));

export function installSignIns(fake) {
  const failures = [];
  const model = {
    available: true,
    entries: [],
    /** host -> { password, authenticator_key } as last saved. */
    secrets: new Map(),
    seeds: new Map(),
    seedReads: new Map(),
    confirmations: [],
    linkPosts: [],
    fail(method, status, detail) {
      failures.push({ method, status, detail });
    },
  };
  const failed = (method) => {
    const i = failures.findIndex((f) => f.method === method);
    if (i < 0) return null;
    const [f] = failures.splice(i, 1);
    return json(f.status, { detail: f.detail ?? `failed on purpose (${f.status})` });
  };

  const hostOf = (website) => {
    try {
      return new URL(/^[a-z]+:\/\//i.test(website) ? website : `https://${website}`).hostname.replace(/^www\./, "");
    } catch {
      return null;
    }
  };

  fake.on("GET", "/api/sign-ins", () => failed("GET") ?? json(200, { available: model.available, entries: clone(model.entries) }));
  fake.on("PUT", "/api/sign-ins", (req) => {
    const early = failed("PUT");
    if (early) return early;
    const body = req.json ?? {};
    const host = typeof body.website === "string" ? hostOf(body.website) : null;
    if (!host || !body.login || !body.password) return json(422, { detail: "Website, login and password are needed." });
    if (body.code_method === "authenticator" && !body.authenticator_key) return json(422, { detail: "The setup key is needed." });
    const known = model.entries.find((e) => e.host === host);
    const entry = {
      host,
      label: known?.label ?? host,
      login: body.login,
      status: null,
      code_method: body.code_method === "authenticator" ? "authenticator" : "text",
      last_used_at: null,
      last_result: null,
    };
    model.entries = [...model.entries.filter((e) => e.host !== host), entry];
    model.secrets.set(host, { password: body.password, authenticator_key: body.authenticator_key ?? null });
    return json(200, clone(entry));
  });
  fake.on("DELETE", /^\/api\/sign-ins\/[^/]+$/, (req) => {
    const early = failed("DELETE");
    if (early) return early;
    const host = decodeURIComponent(req.path.split("/").pop());
    const before = model.entries.length;
    model.entries = model.entries.filter((e) => e.host !== host);
    model.secrets.delete(host);
    return before === model.entries.length ? json(404, { detail: "Not Found" }) : { status: 204 };
  });

  const seedRoute = (tail) => new RegExp(`^/api/onboarding/sessions/([^/]+)/profile-seed${tail}$`);
  const sessionOf = (req, tail) => decodeURIComponent(seedRoute(tail).exec(req.path)[1]);
  fake.on("GET", seedRoute(""), (req) => {
    const early = failed("SEED");
    if (early) return early;
    const session = sessionOf(req, "");
    const answers = model.seeds.get(session);
    if (!answers) return json(404, { detail: "Not Found" });
    const read = model.seedReads.get(session) ?? 0;
    model.seedReads.set(session, read + 1);
    return json(200, clone(answers[Math.min(read, answers.length - 1)]));
  });
  fake.on("POST", seedRoute("/confirm"), (req) => {
    model.confirmations.push({ session: sessionOf(req, "/confirm"), ...req.json });
    return { status: 204 };
  });
  fake.on("POST", seedRoute("/links"), (req) => {
    model.linkPosts.push({ session: sessionOf(req, "/links"), ...req.json });
    return { status: 204 };
  });
  return model;
}
