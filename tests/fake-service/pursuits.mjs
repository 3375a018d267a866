// The pursuit endpoints for the fake service (/api/pursuits), kept as the service keeps them: a
// pursuit with its route of waypoints, its history of events, the lessons raised in it, its files
// and its kept photos (moments, uploaded as multipart), the user's order of the library and the
// pursuit's event stream. Each change a test plays is appended to the history (so a later GET,
// incremental or full, reads it) and pushed to the pursuit's open streams.
//
//   const pursuits = installPursuits(fake);
//   const id = pursuits.seed({ title: "Build a canoe" });
//   pursuits.route(id, [{ id: "w1", title: "Plans", state: "reached" }, { id: "w2", title: "Ribs" }]);
//   pursuits.record(id, "lesson_created", { path_id: "lp1", goal_text: "What wood bends?" });
//   pursuits.push(id, { type: "note" });            // an event on the stream, stored nowhere
//   pursuits.openStreams(id);                        // how many pages listen now
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.
import { formField, formFiles } from "./multipart.mjs";

const isoAt = (n) => new Date(Date.UTC(2026, 10, 2, 9, 0, n)).toISOString();
const clone = (value) => JSON.parse(JSON.stringify(value));
const segment = "([^/]+)";
// "order" is the library's order, not a pursuit.
const route = (tail) => new RegExp(`^/api/pursuits/(?!order$)${segment}${tail}$`);
const idFrom = (pattern, path) => decodeURIComponent(pattern.exec(path)[1]);
const notFound = { status: 404, json: { detail: "Not Found" } };

export function installPursuits(fake) {
  const pursuits = new Map();
  const streams = new Map();
  let order = [];
  let clock = 0;
  let serial = 0;
  const tick = () => isoAt(clock++);

  function seed(fields = {}) {
    const id = fields.id ?? `pu${++serial}`;
    const at = fields.created_at ?? tick();
    const entry = {
      pursuit: {
        id,
        title: "New pursuit",
        goal: "",
        status: "active",
        route: null,
        route_md: "",
        cover_image_url: null,
        cover_spot_urls: [],
        original_pursuit_id: null,
        notifications_muted: false,
        share_token: null,
        ...fields,
        created_at: at,
        updated_at: fields.updated_at ?? at,
      },
      history: [],
      conversation_id: fields.conversation_id ?? `conv-${id}`,
      coding_session_active: false,
      lessons: [],
      files: new Map(),
      moments: [],
    };
    delete entry.pursuit.conversation_id;
    if (fields.author) {
      entry.author = fields.author;
      delete entry.pursuit.author;
    }
    pursuits.set(id, entry);
    // The pursuit's event stream: open while the page listens, fed by what the test plays.
    if (!streams.has(id)) streams.set(id, fake.eventStream(`/api/pursuits/${encodeURIComponent(id)}/events`));
    return id;
  }

  function push(id, event) {
    streams.get(id)?.push({ pursuit_id: id, ...event });
  }

  /** Appends a history event and pushes it; returns the event. */
  function record(id, type, payload = {}, at = tick()) {
    const entry = pursuits.get(id);
    const event = { id: `ev${++serial}`, type, created_at: at, payload: clone(payload) };
    entry.history.push(event);
    entry.pursuit.updated_at = at;
    push(id, { type: "pursuit:event", event });
    return event;
  }

  /** Charts (or re-charts) the route: the pursuit's route changes and "route_written" is recorded. */
  function setRoute(id, waypoints, overview = "", at) {
    const entry = pursuits.get(id);
    const written = waypoints.map((w) => ({ state: "ahead", marks: [], ...w }));
    entry.pursuit.route = { waypoints: written, overview };
    return record(id, "route_written", { route: { waypoints: written, overview } }, at);
  }

  function saveFile(id, path, content, at) {
    const entry = pursuits.get(id);
    const event = record(id, "files_saved", { paths: [path] }, at);
    entry.files.set(path, { content, updated_at: event.created_at });
    return event;
  }

  const listEntry = (entry) => clone(entry.pursuit);
  const byNewest = () =>
    [...pursuits.values()].sort((a, b) => b.pursuit.updated_at.localeCompare(a.pursuit.updated_at));

  fake.on("GET", "/api/pursuits", () => ({ json: { pursuits: byNewest().map(listEntry) } }));
  fake.on("GET", "/api/pursuits/order", () => ({ json: { keys: [...order] } }));
  fake.on("PUT", "/api/pursuits/order", (req) => {
    const keys = req.json?.keys;
    if (!Array.isArray(keys) || keys.some((k) => typeof k !== "string"))
      return { status: 422, json: { detail: "keys must be a list of texts" } };
    order = [...keys];
    return { status: 204 };
  });

  const one = route("");
  fake.on("GET", one, (req) => {
    const entry = pursuits.get(idFrom(one, req.path));
    if (!entry) return notFound;
    const after = req.query.history_after;
    const history = after ? entry.history.filter((e) => e.created_at > after) : entry.history;
    return {
      json: {
        pursuit: clone(entry.pursuit),
        history: clone(history),
        conversation_id: entry.conversation_id,
        coding_session_active: entry.coding_session_active,
      },
    };
  });
  fake.on("PATCH", one, (req) => {
    const entry = pursuits.get(idFrom(one, req.path));
    if (!entry) return notFound;
    const title = String(req.json?.title ?? "").trim();
    if (!title) return { status: 422, json: { detail: "title must not be empty" } };
    entry.pursuit.title = title;
    return { json: { title } };
  });
  fake.on("DELETE", one, (req) => {
    const id = idFrom(one, req.path);
    if (!pursuits.delete(id)) return notFound;
    order = order.filter((k) => k !== `pursuit:${id}`);
    return { status: 204 };
  });

  const mute = route("/mute");
  fake.on("PUT", mute, (req) => {
    const entry = pursuits.get(idFrom(mute, req.path));
    if (!entry) return notFound;
    entry.pursuit.notifications_muted = req.json?.muted === true;
    return { status: 204 };
  });

  const files = route("/files");
  fake.on("GET", files, (req) => {
    const entry = pursuits.get(idFrom(files, req.path));
    if (!entry) return notFound;
    return { json: { files: [...entry.files].map(([path, f]) => ({ path, updated_at: f.updated_at })) } };
  });
  const file = route("/file");
  fake.on("GET", file, (req) => {
    const entry = pursuits.get(idFrom(file, req.path));
    const path = req.query.path;
    const found = entry?.files.get(path);
    return found ? { json: { content: found.content } } : notFound;
  });

  const lessons = route("/lessons");
  fake.on("GET", lessons, (req) => {
    const entry = pursuits.get(idFrom(lessons, req.path));
    return entry ? { json: { lessons: clone(entry.lessons) } } : notFound;
  });
  const known = new RegExp(`^/api/pursuits/${segment}/lessons/${segment}/known$`);
  fake.on("POST", known, (req) => {
    const [, id, pathId] = known.exec(req.path).map((s) => decodeURIComponent(s));
    const lesson = pursuits.get(id)?.lessons.find((l) => l.path_id === pathId);
    if (!lesson) return notFound;
    lesson.state = req.json?.known === false ? "unread" : "known";
    return { status: 204 };
  });

  const moments = route("/moments");
  fake.on("GET", moments, (req) => {
    const entry = pursuits.get(idFrom(moments, req.path));
    return entry ? { json: { moments: clone(entry.moments) } } : notFound;
  });
  fake.on("POST", moments, (req) => {
    const id = idFrom(moments, req.path);
    const entry = pursuits.get(id);
    if (!entry) return notFound;
    const [picture] = formFiles(req.form, "file");
    if (!picture) return { status: 422, json: { detail: "file is required" } };
    const moment = {
      id: `mo${++serial}`,
      media_url: `data:${picture.type ?? "image/png"};base64,${picture.data.toString("base64")}`,
      caption: formField(req.form, "caption") ?? "",
      created_at: tick(),
    };
    entry.moments.push(moment);
    push(id, { type: "pursuit:event", event: { id: `ev${++serial}`, type: "moment_kept", created_at: moment.created_at, payload: {} } });
    return { json: { moment: clone(moment) } };
  });

  // Share links of pursuits. The routes take only this model's own ids ("pu…"), so the learning
  // paths' sharing keeps answering for theirs when both models are installed.
  const shareLink = /^\/api\/sharing\/(pu[^/]*)\/(generate-link|revoke-link)$/;
  let shares = 0;
  fake.on("*", shareLink, (req) => {
    const [, raw, action] = shareLink.exec(req.path);
    const entry = pursuits.get(decodeURIComponent(raw));
    if (!entry) return notFound;
    if (action === "revoke-link" && req.method === "DELETE") {
      entry.pursuit.share_token = null;
      return { status: 204 };
    }
    if (action !== "generate-link" || req.method !== "POST") return { status: 405, json: { detail: "Method Not Allowed" } };
    entry.pursuit.share_token ??= `share-${entry.pursuit.id}-${++shares}`;
    return { json: { share_url: `https://app.example.test/shared/${entry.pursuit.share_token}` } };
  });

  // Pursuits put in front of groups (version "pursuit"), for this model's own ids as above.
  const publications = new Map();
  const publication = /^\/api\/communities\/path-publications\/(pu[^/]*)$/;
  fake.on("GET", publication, (req) => {
    const id = decodeURIComponent(publication.exec(req.path)[1]);
    return pursuits.has(id) ? { json: { community_ids: publications.get(id) ?? [] } } : notFound;
  });
  fake.on("PUT", publication, (req) => {
    const id = decodeURIComponent(publication.exec(req.path)[1]);
    if (!pursuits.has(id)) return notFound;
    const ids = req.json?.community_ids;
    if (!Array.isArray(ids) || req.json?.path_version !== "pursuit")
      return { status: 422, json: { detail: "community_ids must be a list and path_version \"pursuit\"" } };
    publications.set(id, ids.map(String));
    return { json: { community_ids: publications.get(id) } };
  });

  // A pursuit shared by its token: the preview, and taking it up as a copy of one's own.
  const byToken = (token) => [...pursuits.values()].find((e) => e.pursuit.share_token && e.pursuit.share_token === token);
  const preview = /^\/api\/sharing\/preview\/([^/]+)$/;
  fake.on("GET", preview, (req) => {
    const entry = byToken(decodeURIComponent(preview.exec(req.path)[1]));
    if (!entry) return { status: 404, json: { detail: "Shared path not found" } };
    const waypoints = entry.pursuit.route?.waypoints ?? [];
    const copies = [...pursuits.values()].filter((e) => e.pursuit.original_pursuit_id === entry.pursuit.id);
    return {
      json: {
        source_version: "pursuit",
        session_id: entry.pursuit.id,
        topic: entry.pursuit.title,
        overview: entry.pursuit.route?.overview ?? "",
        author: entry.author ?? null,
        checkpoint_count: waypoints.length,
        clone_count: copies.length,
        is_claimable: copies.length === 0,
        checkpoints: waypoints.map((w) => ({ concept_name: w.title, learning_objective: w.arrival ?? "" })),
      },
    };
  });
  const claim = /^\/api\/sharing\/claim\/([^/]+)$/;
  fake.on("POST", claim, (req) => {
    const entry = byToken(decodeURIComponent(claim.exec(req.path)[1]));
    if (!entry) return { status: 404, json: { detail: "Shared path not found" } };
    const route = entry.pursuit.route
      ? { ...clone(entry.pursuit.route), waypoints: entry.pursuit.route.waypoints.map((w) => ({ ...clone(w), state: "ahead", marks: [] })) }
      : null;
    const id = seed({ title: entry.pursuit.title, goal: entry.pursuit.goal, original_pursuit_id: entry.pursuit.id });
    if (route) setRoute(id, route.waypoints, route.overview ?? "");
    return { json: { session_id: id, source_version: "pursuit" } };
  });

  return {
    seed,
    record,
    route: setRoute,
    saveFile,
    push,
    get: (id) => pursuits.get(id),
    /** The groups a pursuit is in front of, as the service holds them. */
    publications: (id) => publications.get(id) ?? [],
    publish(id, ids) {
      publications.set(id, [...ids]);
    },
    setLessons(id, list) {
      pursuits.get(id).lessons = clone(list);
    },
    get order() {
      return [...order];
    },
    set order(keys) {
      order = [...keys];
    },
    openStreams: (id) => streams.get(id)?.streams.length ?? 0,
    dropStreams: (id) => streams.get(id)?.drop(),
  };
}
