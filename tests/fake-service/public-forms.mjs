// The public pages' side of the fake service: the sign-up forms, kept per endpoint (a focus-group
// signup is one record per `submission_id`, so a retry never makes two), and the programme's
// application paths, which a test shapes step by step as the text conversation would while the
// page reads them.
//
//   const forms = installPublicForms(fake);
//   forms.failNext("/api/focus-group", { status: 422, json: { detail: [{ msg: "Value error, Bad email" }] } });
//   const path = forms.addPath("tok", { goal: "Weld a stool", name: "Ada", phone: "+14165550100" });
//   path.steps.push({ title: "Pick a welder", type: "decide", time: "45 min" });
//   ... forms.records("/api/focus-group"), path.submitted, path.linkedEmail ...

const FORMS = [
  "/api/waitlist",
  "/api/career-applications",
  "/api/student-ambassadors",
  "/api/focus-group",
];

export function installPublicForms(fake) {
  const records = new Map(FORMS.map((p) => [p, []]));
  const scripted = new Map(FORMS.map((p) => [p, []]));
  const paths = new Map();

  for (const endpoint of FORMS) {
    fake.on("POST", endpoint, (req) => {
      const next = scripted.get(endpoint).shift();
      if (next) return next;
      const body = req.json;
      if (!body || typeof body !== "object")
        return { status: 422, json: { detail: [{ msg: "Body is not JSON" }] } };
      const list = records.get(endpoint);
      if (endpoint === "/api/focus-group") {
        const at = list.findIndex(
          (r) => r.submission_id === body.submission_id,
        );
        if (at >= 0) list[at] = body;
        else list.push(body);
      } else list.push(body);
      return { json: { ok: true } };
    });
  }

  const pathOf = (req) =>
    paths.get(decodeURIComponent(req.path.split("/")[4] ?? ""));
  fake.on("GET", /^\/api\/brevanto\/path\/[^/]+$/, (req) => {
    const path = pathOf(req);
    if (!path || path.ended)
      return { status: 404, json: { detail: "Not found" } };
    const failure = path.failures.shift();
    if (failure) return failure;
    const { failures: _f, ended: _e, linkedEmail: _l, ...shown } = path;
    return { json: shown };
  });
  fake.on("POST", /^\/api\/brevanto\/path\/[^/]+\/submit$/, (req) => {
    const path = pathOf(req);
    if (!path) return { status: 404, json: { detail: "Not found" } };
    const { name, email } = req.json ?? {};
    if (
      typeof name !== "string" ||
      !name.trim() ||
      typeof email !== "string" ||
      !email.includes("@")
    )
      return { status: 422, json: { detail: "name and email are required" } };
    Object.assign(path, { submitted: true, name });
    return { json: { ok: true } };
  });
  fake.on("POST", /^\/api\/brevanto\/path\/[^/]+\/account$/, (req) => {
    const path = pathOf(req);
    if (!path) return { status: 404, json: { detail: "Not found" } };
    if (typeof req.json?.email !== "string")
      return { status: 422, json: { detail: "email is required" } };
    path.linkedEmail = req.json.email;
    return { json: { ok: true } };
  });

  return {
    records: (endpoint) => records.get(endpoint),
    /** The next POST to `endpoint` gets `answer` (a fake answer object) instead of being kept. */
    failNext(endpoint, answer) {
      scripted.get(endpoint).push(answer);
    },
    addPath(token, fields = {}) {
      const path = {
        phase: "intro",
        goal: "",
        steps: [],
        submitted: false,
        headline: "",
        read: "",
        signals: [],
        name: "",
        phone: "",
        ...fields,
        failures: [],
        ended: false,
        linkedEmail: null,
      };
      paths.set(token, path);
      return path;
    },
  };
}
