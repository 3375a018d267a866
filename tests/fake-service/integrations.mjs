// The integrations side of the fake service as a model: note folders and coding projects bound to
// desktop devices, the device registration the pages and the collector share, learning maps and
// choices per project, the catalog and app search, the X account, the connected apps (whose
// disconnected accounts stay "revoking" until the test lets them finish), and sync-device pairing
// codes. A POST or DELETE changes what a later GET reads.
//
//   const model = installIntegrations(fake);
//   model.addFolder({ directory: "/home/me/Notes", device_id: "other-device" });
//   model.addProject({ directory: "/w/app", harnesses: ["codex"], workspaces: ["/w/app"] });
//   model.setProject("/w/app", { processing_status: "processing" });
//   model.fail("PUT", "/api/integrations/coding-projects/interests", 500);   // next one only
//   model.finishRevoking();
//   model.pairing("ABCD", { name: "build-box", platform: "linux" });
//   model.chromePairings                         // what POST /api/chrome/pairings was given
//   model.chrome.enabled = true; model.chrome.devices.push({ id: "d1", name: "Work", online: true });
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const clone = (value) => JSON.parse(JSON.stringify(value));
const json = (status, value) => ({ status, json: value });
const notFound = () => json(404, { detail: "Not Found" });

const DEFAULT_CATALOG = [
  {
    id: "googledrive",
    kind: "composio",
    name: "Google Drive",
    description: "Files and folders you choose stay searchable.",
    status: "not_connected",
    logo: null,
  },
  {
    id: "x",
    kind: "x",
    name: "X",
    description: "Bring your saved posts in as bookmarks.",
    status: "not_connected",
    logo: null,
  },
];

export function installIntegrations(fake, options = {}) {
  const folders = [];
  const projects = [];
  /** installation_key -> { device_id, name, platform, coding: Set<directory> } */
  const devices = new Map();
  const interests = new Map();
  const territories = new Map();
  const pairings = new Map();
  const approved = [];
  const failures = [];
  let clock = Date.UTC(2026, 11, 20, 9, 0, 0);
  let madeDevices = 0;
  const now = () => new Date((clock += 1000)).toISOString();

  const model = {
    catalog: clone(options.catalog ?? DEFAULT_CATALOG),
    apps: clone(options.apps ?? []),
    accounts: [],
    context: { available: true, accounts: [], sources: [] },
    /** The territory the next review answers for a directory (else an empty map). */
    reviewAnswers: new Map(),
    /** Where sign-ins with outside providers send the browser (a second origin in tests). */
    providerOrigin: options.providerOrigin ?? "https://provider.example.test",
    approved,
    skills: [],
    skillSources: new Map(),
    blockedSkills: new Map(),
    /** Each upload's files: { filename, text }. */
    uploads: [],
    mcp: [],
    mcpAdded: [],
    mcpSignIn: { verification_uri: "https://auth.example.test/device", user_code: "WDJB-MJHT", interval: 5 },
    mcpPolls: [],
    /** The extension pairings made, each with the grant answered. */
    chromePairings: [],
    /** Pelloch in Chrome; `fail("DELETE", "/api/chrome/devices", 500)` fails the next disconnect. */
    chrome: { enabled: false, devices: [], grants: [], actions: [] },
    /** accountId -> { parentId ("" at the top): items } for the file picker. */
    files: new Map(),
    appAccess: new Map(),
    browser: { available: true, connections: [] },
    browserOpens: [],
    /** What reached a private browser's page: { id, text, enter }. */
    browserTyped: [],
    /** Where the private browser's live views live (a second origin in tests). */
    liveOrigin: options.liveOrigin ?? "https://live.example.test",
    calendar: { available: true, status: "disconnected", email: null },
    filePageSize: 50,
    addFolder(fields) {
      const folder = {
        directory: fields.directory,
        label: fields.label ?? null,
        device_id: fields.device_id ?? null,
        device_name: fields.device_name ?? null,
        last_synced_at: fields.last_synced_at ?? null,
        file_count: fields.file_count ?? 0,
      };
      folders.push(folder);
      return folder;
    },
    addProject(fields) {
      const project = {
        directory: fields.directory,
        name: fields.name ?? fields.directory.split("/").filter(Boolean).pop(),
        harnesses: fields.harnesses ?? [],
        workspaces: fields.workspaces ?? [fields.directory],
        connected: false,
        connected_at: null,
        connected_without_device: false,
        sync_scope: "last_30_days",
        last_session_at: null,
        last_synced_at: null,
        device_name: null,
        available_session_count: 0,
        available_trace_bytes: 0,
        mirrored_sessions: 0,
        sync_remaining: 0,
        sync_remaining_recent: 0,
        processing_status: null,
        processing_error: null,
        pending_sessions: 0,
        insights_updated_at: null,
        territory: null,
        pursuit_id: null,
        pursuit_title: null,
        ...fields,
      };
      projects.push(project);
      return project;
    },
    setProject(directory, fields) {
      Object.assign(held(directory), fields);
    },
    project: (directory) => clone(held(directory)),
    projects: () => clone(projects),
    folders: () => clone(folders),
    devices: () => [...devices.entries()].map(([key, d]) => ({ installation_key: key, ...d, coding: [...d.coding] })),
    interests: (directory) => clone(interests.get(directory) ?? []),
    /** The next request of this method and path is answered with `status`. */
    fail(method, path, status, detail) {
      failures.push({ method, path, status, detail });
    },
    finishRevoking() {
      for (const account of model.context.accounts) if (account.status === "revoking") account.status = "revoked";
    },
    pairing(code, fields) {
      pairings.set(code, { name: fields.name, platform: fields.platform ?? null });
    },
  };

  function held(directory) {
    const project = projects.find((p) => p.directory === directory);
    if (!project) throw new Error(`no coding project ${JSON.stringify(directory)} in the fake`);
    return project;
  }

  /** Wraps an answer so that a scripted failure of its method and path comes first. */
  const failing = (method, path, answer) => (req) => {
    const i = failures.findIndex((f) => f.method === method && f.path === path);
    if (i >= 0) {
      const [f] = failures.splice(i, 1);
      return json(f.status, { detail: f.detail ?? `failed on purpose (${f.status})` });
    }
    return answer(req);
  };
  const on = (method, path, answer) => fake.on(method, path, failing(method, path, answer));

  function device(body) {
    const key = body?.installation_key;
    if (typeof key !== "string" || !key) return null;
    let entry = devices.get(key);
    if (!entry) {
      entry = { device_id: `dev-${++madeDevices}`, name: body.name ?? "", platform: body.platform ?? "", coding: new Set() };
      devices.set(key, entry);
    }
    if (typeof body.name === "string") entry.name = body.name;
    return entry;
  }

  const badRequest = (detail) => json(422, { detail });

  // Folders.
  on("GET", "/api/integrations/folders", () => json(200, { folders: clone(folders) }));
  on("POST", "/api/integrations/desktop/folders", (req) => {
    const d = device(req.json);
    if (!d) return badRequest("installation_key is required");
    const directory = req.json.directory;
    if (typeof directory !== "string" || !directory.startsWith("/")) return badRequest("That folder path isn't absolute.");
    const existing = folders.find((f) => f.directory === directory && f.device_id === d.device_id);
    const folder =
      existing ??
      model.addFolder({ directory, label: req.json.label ?? null, device_id: d.device_id, device_name: d.name });
    return json(200, { folder: clone(folder) });
  });
  on("DELETE", "/api/integrations/desktop/folders", (req) => {
    const d = devices.get(req.query.installation_key);
    if (!d) return notFound();
    const i = folders.findIndex((f) => f.directory === req.query.directory && f.device_id === d.device_id);
    if (i < 0) return notFound();
    folders.splice(i, 1);
    return { status: 204 };
  });

  // The device registration (the pages and the collector both call it).
  on("POST", "/api/integrations/desktop/sources", (req) => {
    const d = device(req.json);
    if (!d) return badRequest("installation_key is required");
    return json(200, {
      device_id: d.device_id,
      coding_projects: [...d.coding].map((directory) => ({
        directory,
        project_directory: directory,
        sync_after: null,
      })),
      folders: folders
        .filter((f) => f.device_id === d.device_id)
        .map((f) => ({ id: f.directory, directory: f.directory, files: [] })),
    });
  });

  // Coding projects.
  on("GET", "/api/integrations/coding-agents", () =>
    json(200, {
      agents: [],
      projects: projects.map((p) => ({
        ...clone(p),
        device_name: p.connected ? p.device_name : null,
      })),
    }),
  );
  on("POST", "/api/integrations/desktop/coding-projects", (req) => {
    const d = device(req.json);
    if (!d) return badRequest("installation_key is required");
    const { directory, workspaces, sync_scope } = req.json;
    if (typeof directory !== "string" || !directory) return badRequest("directory is required");
    // A workspace of a known project connects that project, as the service groups them.
    const project =
      projects.find((p) => p.directory === directory) ??
      projects.find((p) => p.workspaces.includes(directory)) ??
      model.addProject({ directory, name: req.json.name ?? undefined, workspaces });
    d.coding.add(directory);
    Object.assign(project, {
      connected: true,
      connected_at: project.connected_at ?? now(),
      sync_scope: sync_scope ?? "last_30_days",
      device_name: d.name,
    });
    return json(200, { project: clone(project) });
  });
  on("DELETE", "/api/integrations/desktop/coding-projects", (req) => {
    const d = devices.get(req.query.installation_key);
    if (!d || !d.coding.has(req.query.directory)) return notFound();
    d.coding.delete(req.query.directory);
    const project =
      projects.find((p) => p.directory === req.query.directory) ??
      projects.find((p) => p.workspaces.includes(req.query.directory));
    if (project) Object.assign(project, { connected: false, connected_at: null });
    return { status: 204 };
  });
  on("POST", "/api/integrations/coding-projects/territory", (req) => {
    const directory = req.json?.directory;
    if (!projects.some((p) => p.directory === directory)) return notFound();
    const territory = clone(model.reviewAnswers.get(directory) ?? { topics: [], sessions_considered: 0 });
    territories.set(directory, territory);
    held(directory).territory = territory;
    return json(200, territory);
  });
  on("GET", "/api/integrations/coding-projects/interests", (req) =>
    json(200, clone(interests.get(req.query.directory) ?? [])),
  );
  on("PUT", "/api/integrations/coding-projects/interests", (req) => {
    const { directory, topic, disposition } = req.json ?? {};
    if (!["own", "curious", "delegate"].includes(disposition)) return badRequest("Unknown disposition");
    const list = interests.get(directory) ?? [];
    const kept = list.filter((c) => c.topic !== topic);
    kept.push({ topic, disposition });
    interests.set(directory, kept);
    return { status: 204 };
  });

  // Catalog and app search.
  on("GET", "/api/integrations/catalog", () => json(200, clone(model.catalog)));
  on("GET", "/api/integrations/context/apps", (req) => {
    const q = (req.query.q ?? "").toLowerCase();
    return json(200, { apps: clone(model.apps.filter((a) => a.name.toLowerCase().includes(q) || a.slug.includes(q))) });
  });

  // The X account.
  on("GET", "/api/integrations", () => json(200, clone(model.accounts)));
  on("POST", "/api/integrations/x/connect", (req) =>
    json(200, {
      authorize_url: `${model.providerOrigin}/oauth/x?frontend_origin=${encodeURIComponent(req.query.frontend_origin ?? "")}`,
    }),
  );
  on("DELETE", "/api/integrations/x", () => {
    const before = model.accounts.length;
    model.accounts = model.accounts.filter((a) => a.provider !== "x");
    return before === model.accounts.length ? notFound() : { status: 204 };
  });

  // Connected apps.
  on("GET", "/api/integrations/context", () => json(200, clone(model.context)));
  fake.on("POST", /^\/api\/integrations\/context\/connect\/[^/]+$/, (req) =>
    json(200, {
      authorize_url: `${model.providerOrigin}/oauth/${req.path.split("/").pop()}?frontend_origin=${encodeURIComponent(req.query.frontend_origin ?? "")}`,
    }),
  );
  fake.on("DELETE", /^\/api\/integrations\/context\/accounts\/[^/]+$/, (req) => {
    const id = decodeURIComponent(req.path.split("/").pop());
    const account = model.context.accounts.find((a) => a.id === id);
    if (!account) return notFound();
    account.status = "revoking";
    return { status: 204 };
  });

  // The files of a connected account: `model.files.set(accountId, { "": [...], folderId: [...] })`,
  // items { remote_id, title, kind }; pages of `model.filePageSize`, the cursor an offset.
  fake.on("GET", /^\/api\/integrations\/context\/accounts\/[^/]+\/browse$/, (req) =>
    failing("GET", "/api/integrations/context/browse", () => {
      const tree = model.files.get(decodeURIComponent(req.path.split("/")[5])) ?? {};
      const q = (req.query.query ?? "").toLowerCase();
      const all = q ? Object.values(tree).flat().filter((i) => i.title.toLowerCase().includes(q)) : (tree[req.query.parent ?? ""] ?? []);
      const from = Number(req.query.cursor ?? 0) || 0;
      const next = from + model.filePageSize;
      return json(200, { items: clone(all.slice(from, next)), cursor: next < all.length ? String(next) : null });
    })(req),
  );
  on("POST", "/api/integrations/context/sources", (req) => {
    const { account_id, remote_id } = req.json ?? {};
    const item = Object.values(model.files.get(account_id) ?? {}).flat().find((i) => i.remote_id === remote_id);
    if (!item) return notFound();
    const source = { id: `src-${model.context.sources.length + 1}`, account_id, remote_id, title: item.title, status: "queued", error: null, synced_at: null };
    model.context.sources.push(source);
    return json(200, clone(source));
  });
  fake.on("DELETE", /^\/api\/integrations\/context\/sources\/[^/]+$/, (req) =>
    failing("DELETE", "/api/integrations/context/sources", () => {
      const id = decodeURIComponent(req.path.split("/").pop());
      const before = model.context.sources.length;
      model.context.sources = model.context.sources.filter((src) => src.id !== id);
      return before === model.context.sources.length ? notFound() : { status: 204 };
    })(req),
  );

  // Google Calendar: `model.calendar` is what a read answers; a DELETE disconnects it.
  on("GET", "/api/pelloch/calendar/connection", () => json(200, clone(model.calendar)));
  on("DELETE", "/api/pelloch/calendar/connection", () => {
    model.calendar = { ...model.calendar, status: "disconnected", email: null };
    return { status: 204 };
  });
  on("POST", "/api/pelloch/calendar/connect", (req) =>
    json(200, {
      authorize_url: `${model.providerOrigin}/oauth/calendar?frontend_origin=${encodeURIComponent(req.query.frontend_origin ?? "")}`,
    }),
  );

  // What the assistant may do in an app: `model.appAccess.set(toolkit, { access, tools, notes })`;
  // an app not set reads as read only with no tools. A PUT changes a later read.
  const appRoute = (tail) => new RegExp(`^/api/integrations/context/apps/([^/]+)${tail}$`);
  const appOf = (req, tail) => {
    const toolkit = decodeURIComponent(appRoute(tail).exec(req.path)[1]);
    if (!model.appAccess.has(toolkit)) model.appAccess.set(toolkit, { access: "read", tools: [], notes: { connected: false, enabled: false } });
    return model.appAccess.get(toolkit);
  };
  fake.on("GET", appRoute(""), (req) => failing("GET", "/api/integrations/context/apps", () => json(200, clone(appOf(req, ""))))(req));
  fake.on("PUT", appRoute("/access"), (req) =>
    failing("PUT", "/api/integrations/context/apps/access", () => {
      appOf(req, "/access").access = req.json?.access;
      return { status: 204 };
    })(req),
  );
  fake.on("PUT", appRoute("/notes"), (req) =>
    failing("PUT", "/api/integrations/context/apps/notes", () => {
      appOf(req, "/notes").notes.enabled = req.json?.enabled === true;
      return { status: 204 };
    })(req),
  );

  // The private browser: `model.browser.connections` as read; opening makes the site's connection
  // "active" and answers a session whose live view is on `model.liveOrigin`; closing makes it
  // "ready" with a saved browser; a DELETE forgets the saved browser.
  on("GET", "/api/private-browser", () => json(200, clone(model.browser)));
  on("POST", "/api/private-browser/open", (req) => {
    const site = req.json?.site ?? "web";
    model.browserOpens.push(clone(req.json ?? {}));
    let connection = model.browser.connections.find((c) => c.site === site);
    if (!connection) {
      connection = { id: `pb-${site}`, site, label: site, state: "ready", version: 0, has_saved_browser: false };
      model.browser.connections.push(connection);
    }
    connection.state = "active";
    connection.version += 1;
    return json(200, { id: connection.id, version: connection.version, label: connection.label, live_url: `${model.liveOrigin}/live/${connection.id}` });
  });
  // Typing reaches the page of an active session of the current version; what was typed is kept.
  fake.on("POST", /^\/api\/private-browser\/[^/]+\/type$/, (req) =>
    failing("POST", "/api/private-browser/type", () => {
      const connection = model.browser.connections.find((c) => c.id === decodeURIComponent(req.path.split("/")[3]));
      if (!connection) return notFound();
      const typed = connection.state === "active" && req.json?.version === connection.version;
      if (typed) model.browserTyped.push({ id: connection.id, text: req.json?.text, enter: req.json?.enter === true });
      return json(200, { typed });
    })(req),
  );
  fake.on("POST", /^\/api\/private-browser\/[^/]+\/close$/, (req) => {
    const connection = model.browser.connections.find((c) => c.id === decodeURIComponent(req.path.split("/")[3]));
    if (!connection) return notFound();
    connection.state = "ready";
    connection.has_saved_browser = true;
    return { status: 204 };
  });
  fake.on("DELETE", /^\/api\/private-browser\/[^/]+$/, (req) =>
    failing("DELETE", "/api/private-browser", () => {
      const connection = model.browser.connections.find((c) => c.id === decodeURIComponent(req.path.split("/").pop()));
      if (!connection) return notFound();
      connection.has_saved_browser = false;
      return { status: 204 };
    })(req),
  );

  // Sync-device pairing.
  fake.on("GET", /^\/api\/sync-devices\/pairings\/[^/]+$/, (req) => {
    const pairing = pairings.get(decodeURIComponent(req.path.split("/").pop()));
    return pairing ? json(200, clone(pairing)) : json(404, { detail: "That code has expired." });
  });
  fake.on("POST", /^\/api\/sync-devices\/pairings\/[^/]+\/approve$/, (req) => {
    const code = decodeURIComponent(req.path.split("/")[4]);
    if (!pairings.has(code)) return json(404, { detail: "That code has expired." });
    approved.push(code);
    return { status: 204 };
  });

  // Remote MCP servers. A sign-in answers `model.mcpSignIn` (a device code unless told); each poll
  // takes the next of `model.mcpPolls` ({ status, interval } or { fail: 422, detail }), else "pending".
  const mcpRoute = (tail) => new RegExp(`^/api/integrations/mcp/([^/]+)${tail}$`);
  const mcpServer = (req, tail) => model.mcp.find((m) => m.id === decodeURIComponent(mcpRoute(tail).exec(req.path)[1]));
  on("GET", "/api/integrations/mcp", () => json(200, { servers: clone(model.mcp) }));
  on("POST", "/api/integrations/mcp", (req) => {
    const url = req.json?.url;
    if (typeof url !== "string" || !url.startsWith("https://")) return badRequest("That isn't an https address.");
    const slug = new URL(url).hostname.split(".")[0];
    const server = { id: `mcp-${model.mcp.length + 1}`, slug, name: slug, url, status: "needs_sign_in", auth: "oauth", error: null, enabled: false };
    model.mcp.push(server);
    model.mcpAdded.push(clone(req.json));
    return json(200, clone(server));
  });
  fake.on("POST", mcpRoute("/sign-in"), (req) => {
    const server = mcpServer(req, "/sign-in");
    if (!server) return notFound();
    return json(200, clone(model.mcpSignIn));
  });
  fake.on("POST", mcpRoute("/sign-in/poll"), (req) => {
    const server = mcpServer(req, "/sign-in/poll");
    if (!server) return notFound();
    const next = model.mcpPolls.shift() ?? { status: "pending" };
    if (next.fail) return json(next.fail, { detail: next.detail ?? "failed" });
    if (next.status === "done") Object.assign(server, { status: "ready" });
    return json(200, { status: next.status, interval: next.interval ?? model.mcpSignIn.interval });
  });
  fake.on("PUT", mcpRoute("/enabled"), (req) => {
    const server = mcpServer(req, "/enabled");
    if (!server) return notFound();
    server.enabled = !!req.json?.enabled;
    return json(200, clone(server));
  });
  fake.on("DELETE", mcpRoute(""), (req) => {
    const server = mcpServer(req, "");
    if (!server) return notFound();
    model.mcp.splice(model.mcp.indexOf(server), 1);
    return { status: 204 };
  });

  // Skills. A source named in `model.skillSources` previews its skills; adding one whose name is
  // in `model.blockedSkills` stores it blocked with a review, as the service's check does.
  const addSkill = (name, description = "") => {
    const blocked = model.blockedSkills.has(name);
    const skill = {
      id: `skill-${model.skills.length + 1}`,
      name,
      description,
      status: blocked ? "blocked" : "active",
      review: blocked ? { summary: model.blockedSkills.get(name), findings: [] } : null,
    };
    model.skills.push(skill);
    return skill;
  };
  on("GET", "/api/integrations/skills", () => json(200, { skills: clone(model.skills) }));
  on("POST", "/api/integrations/skills/preview", (req) => {
    const found = model.skillSources.get(req.json?.source ?? "");
    return found ? json(200, { skills: clone(found) }) : json(404, { detail: "Nothing was found there." });
  });
  on("POST", "/api/integrations/skills", (req) => {
    const found = model.skillSources.get(req.json?.source ?? "")?.find((k) => k.name === req.json?.name);
    if (!found) return notFound();
    return json(200, clone(addSkill(found.name, found.description)));
  });
  on("POST", "/api/integrations/skills/upload", (req) => {
    const files = (req.form ?? []).filter((part) => part.name === "files" && part.filename !== undefined);
    if (files.length === 0) return badRequest("No files were sent.");
    model.uploads.push(files.map((f) => ({ filename: f.filename, text: f.text })));
    const name = files[0].filename.split("/")[0].replace(/\.zip$/, "");
    return json(200, { skills: [clone(addSkill(name))] });
  });
  fake.on("DELETE", /^\/api\/integrations\/skills\/[^/]+$/, (req) => {
    const id = decodeURIComponent(req.path.split("/").pop());
    const i = model.skills.findIndex((k) => k.id === id);
    if (i < 0) return notFound();
    model.skills.splice(i, 1);
    return { status: 204 };
  });

  // Browser-extension pairing: a good nonce gets a grant the page hands to the extension.
  on("POST", "/api/chrome/pairings", (req) => {
    const { nonce, name, extension_id } = req.json ?? {};
    if (typeof nonce !== "string" || typeof extension_id !== "string") return badRequest("nonce and extension_id are required");
    const grant = { id: `grant-${model.chromePairings.length + 1}`, token: `g-${nonce.slice(0, 8)}` };
    model.chromePairings.push({ nonce, name, extension_id, grant });
    return json(200, { grant });
  });

  // Pelloch in Chrome: the feature flag, the account's browsers, the sites it may always use and
  // its recent actions; a DELETE drops the item from later reads.
  on("GET", "/api/chrome/enabled", () => json(200, { enabled: model.chrome.enabled }));
  on("GET", "/api/chrome/devices", () => json(200, { devices: clone(model.chrome.devices) }));
  on("GET", "/api/chrome/grants", () => json(200, { grants: clone(model.chrome.grants) }));
  on("GET", "/api/chrome/actions", (req) =>
    json(200, { actions: clone(model.chrome.actions.slice(0, Number(req.query.limit) || 10)) }),
  );
  for (const kind of ["devices", "grants"]) {
    fake.on("DELETE", new RegExp(`^/api/chrome/${kind}/[^/]+$`), (req) =>
      failing("DELETE", `/api/chrome/${kind}`, () => {
        const id = decodeURIComponent(req.path.split("/").pop());
        const before = model.chrome[kind].length;
        model.chrome[kind] = model.chrome[kind].filter((item) => item.id !== id);
        return before === model.chrome[kind].length ? notFound() : { status: 204 };
      })(req),
    );
  }

  return model;
}
