// The learning-path endpoints for the fake service (/api/lp4), kept as the service keeps them: a
// created path starts in "setup" with no outline; the test then plays the service's planning
// (outline, lessons, status, re-plans), each step changing what a later GET reads and pushing
// its event to the path's open event streams. Lessons open only in order (423 otherwise) and a
// closed lesson counts as complete.
//
//   const paths = installLearningPaths(fake);
//   ... the page creates a path ...
//   const id = paths.created[0].id;
//   paths.outline(id, [{ title: "Basics" }, { title: "Practice" }]);   // "lp4:outline"
//   paths.addLessons(id, [{ title: "Preface", kind: "opening" }]);      // "lp4:batch"
//   paths.setStatus(id, "active");                                      // "lp4:status"
//   paths.replan(id, [{ title: "New plan" }], "replan");                 // "lp4:path_version"
//   paths.push(id, { type: "lp4:steer", status: "working" });
//   paths.dropStreams(id);  paths.streamAnswer(id, 404);
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const isoAt = (n) => new Date(Date.UTC(2026, 11, 1, 9, 0, n)).toISOString();
const clone = (value) => JSON.parse(JSON.stringify(value));

const segment = "([^/]+)";
const route = (tail) => new RegExp(`^/api/lp4${tail}$`);
const idFrom = (pattern, path, n = 1) => decodeURIComponent(pattern.exec(path)[n]);

const isFinished = (c) => (c.status ?? "").startsWith("complete") || c.status === "done";
const lessonOrder = (checkpoints) =>
  checkpoints.slice().sort((a, b) => {
    const ao = a.kind === "opening";
    const bo = b.kind === "opening";
    if (ao !== bo) return ao ? -1 : 1;
    return a.batch_index - b.batch_index || a.order_index - b.order_index;
  });

export function installLearningPaths(fake, options = {}) {
  const paths = new Map();
  const created = [];
  const streams = new Map();
  const streamAnswers = new Map();
  let clock = 0;
  let made = 0;
  let shares = 0;
  const nextId = options.nextId ?? (() => `lp${++made}`);

  function held(id) {
    const entry = paths.get(id);
    if (!entry) throw new Error(`no learning path ${JSON.stringify(id)} in the fake`);
    return entry;
  }

  function snapshot(entry) {
    return { outline: clone(entry.path.outline), checkpoints: clone(entry.checkpoints) };
  }

  function addVersion(entry, source, note = null) {
    for (const v of entry.versions) v.current = false;
    const version = entry.versions.length + 1;
    entry.path.path_version = version;
    entry.versions.push({ version, current: true, source, created_at: isoAt(clock++), note, snapshot: snapshot(entry) });
  }

  function make(fields) {
    const id = fields.id ?? nextId();
    const entry = {
      path: {
        id,
        goal_text: fields.goal_text ?? "",
        display_title: fields.display_title ?? null,
        status: fields.status ?? "setup",
        outline: [],
        path_version: 1,
        reworking: false,
        personalized_at: null,
        original_path_id: null,
        scope: null,
        pursuit_id: null,
        share_token: null,
        integration_sources: [],
        cover_image_url: null,
        cover_spot_urls: [],
        preparation_status: null,
        preparation_notification_eligible: false,
        error: null,
        notifications_muted: false,
        ...fields.path,
      },
      depth: fields.depth ?? "overview",
      source_urls: fields.source_urls ?? [],
      checkpoints: [],
      versions: [],
      created_at: isoAt(clock++),
    };
    paths.set(id, entry);
    addVersion(entry, "initial");
    return entry;
  }

  function setOutline(entry, milestones) {
    entry.path.outline = milestones.map((m, i) => ({
      id: m.id ?? `${entry.path.id}-m${i + 1}`,
      title: m.title,
      summary: m.summary ?? "",
      status: m.status ?? (i === 0 ? "current" : "pending"),
      order_index: m.order_index ?? i + 1,
    }));
    if (entry.path.status === "setup" || entry.path.status === "questions") entry.path.status = "planning";
  }

  function listEntry(entry) {
    const order = lessonOrder(entry.checkpoints);
    const next = order.find((c) => !isFinished(c));
    return {
      id: entry.path.id,
      goal_text: entry.path.goal_text,
      display_title: entry.path.display_title,
      status: entry.path.status,
      cover_image_url: entry.path.cover_image_url,
      created_at: entry.created_at,
      progress: { completed: order.filter(isFinished).length, total: order.length },
      next_checkpoint: next ? { id: next.id, title: next.title, current: true } : null,
      notifications_muted: entry.path.notifications_muted,
    };
  }

  function findCheckpoint(cid) {
    for (const entry of paths.values()) {
      const checkpoint = entry.checkpoints.find((c) => c.id === cid);
      if (checkpoint) return { entry, checkpoint };
    }
    return null;
  }

  function push(id, event) {
    const text = `data: ${JSON.stringify({ path_id: id, ...event })}\n\n`;
    for (const res of streams.get(id) ?? []) res.write(text);
  }

  const notFound = { status: 404, json: { detail: "Not Found" } };

  // The list and creation.
  fake.on("POST", "/api/lp4/paths", (req) => {
    const body = req.json ?? {};
    if (typeof body.goal_text !== "string" || !body.goal_text.trim()) {
      return { status: 422, json: { detail: "goal_text must not be empty" } };
    }
    const entry = make({ goal_text: body.goal_text, depth: body.depth, source_urls: body.source_urls });
    created.push({ id: entry.path.id, body });
    return { json: { path_id: entry.path.id, entry_checkpoint_id: null } };
  });
  fake.on("GET", "/api/lp4/paths", () => ({
    json: { paths: [...paths.values()].reverse().map(listEntry) },
  }));

  // One path.
  const one = route(`/paths/${segment}`);
  fake.on("GET", one, (req) => {
    const entry = paths.get(idFrom(one, req.path));
    return entry ? { json: { path: clone(entry.path), checkpoints: clone(entry.checkpoints) } } : notFound;
  });
  fake.on("PATCH", one, (req) => {
    const entry = paths.get(idFrom(one, req.path));
    if (!entry) return notFound;
    entry.path.display_title = String(req.json?.display_title ?? "");
    push(entry.path.id, { type: "lp4:title", title: entry.path.display_title });
    return { json: { display_title: entry.path.display_title } };
  });
  fake.on("DELETE", one, (req) => {
    const id = idFrom(one, req.path);
    if (!paths.delete(id)) return notFound;
    for (const res of streams.get(id) ?? []) res.end();
    streams.delete(id);
    return { status: 204 };
  });
  const mute = route(`/paths/${segment}/mute`);
  fake.on("PUT", mute, (req) => {
    const entry = paths.get(idFrom(mute, req.path));
    if (!entry) return notFound;
    entry.path.notifications_muted = req.json?.muted === true;
    return { status: 204 };
  });

  // Versions and extensions.
  const versions = route(`/paths/${segment}/versions`);
  fake.on("GET", versions, (req) => {
    const entry = paths.get(idFrom(versions, req.path));
    if (!entry) return notFound;
    return { json: { versions: entry.versions.map(({ snapshot: _s, ...v }) => v).reverse() } };
  });
  const version = route(`/paths/${segment}/versions/${segment}`);
  fake.on("GET", version, (req) => {
    const entry = paths.get(idFrom(version, req.path));
    const v = entry?.versions.find((x) => String(x.version) === idFrom(version, req.path, 2));
    return v ? { json: clone(v.snapshot) } : notFound;
  });
  const further = route(`/paths/${segment}/go-further`);
  fake.on("POST", further, (req) => {
    const entry = paths.get(idFrom(further, req.path));
    if (!entry) return notFound;
    if (entry.path.reworking) return { status: 409, json: { detail: "Already charting what comes next" } };
    entry.path.reworking = true;
    return { status: 202, json: {} };
  });
  const prepare = route(`/paths/${segment}/prepare`);
  fake.on("POST", prepare, (req) => {
    const entry = paths.get(idFrom(prepare, req.path));
    if (!entry) return notFound;
    entry.path.preparation_status = "preparing";
    push(entry.path.id, { type: "lp4:preparation" });
    return { json: {} };
  });
  const steer = route(`/paths/${segment}/steer`);
  fake.on("POST", steer, (req) => {
    const entry = paths.get(idFrom(steer, req.path));
    if (!entry) return notFound;
    entry.path.reworking = true;
    entry.steers = [...(entry.steers ?? []), req.json?.text ?? ""];
    return { json: { reason: "", tier: 2, status: "working" } };
  });

  // Lessons: opened only in order.
  const open = route(`/checkpoints/${segment}/open`);
  fake.on("POST", open, (req) => {
    const found = findCheckpoint(idFrom(open, req.path));
    if (!found) return notFound;
    const first = lessonOrder(found.entry.checkpoints).find((c) => !isFinished(c));
    if (!isFinished(found.checkpoint) && first !== found.checkpoint) return { status: 423, json: { detail: "Locked" } };
    return {
      json: {
        beats: [],
        waiting: found.checkpoint.reading_ready === false,
        stream_done: found.checkpoint.reading_ready !== false,
        resume_beat_id: null,
        preparing: found.checkpoint.reading_ready === false,
        preparation_failed: false,
        preparation_notification_eligible: found.entry.path.preparation_notification_eligible,
        path: clone(found.entry.path),
        checkpoint: clone(found.checkpoint),
      },
    };
  });
  const close = route(`/checkpoints/${segment}/close`);
  fake.on("POST", close, (req) => {
    const found = findCheckpoint(idFrom(close, req.path));
    if (!found) return notFound;
    found.checkpoint.status = "complete";
    return { json: { recap: { id: `${found.checkpoint.id}-recap`, checkpoint_id: found.checkpoint.id, type: "recap", order_index: 999, payload: {} } } };
  });

  // The path's event stream: "connected" on connect, then what the test plays.
  const events = route(`/paths/${segment}/events`);
  fake.on("GET", events, (req) => {
    const id = idFrom(events, req.path);
    const status = streamAnswers.get(id) ?? (paths.has(id) ? 200 : 404);
    if (status !== 200) return { status, json: { detail: "No stream" } };
    return {
      respond(_req, res) {
        res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store", Connection: "keep-alive" });
        res.write(`data: ${JSON.stringify({ type: "connected" })}\n\n`);
        const open = streams.get(id) ?? [];
        open.push(res);
        streams.set(id, open);
        res.on("close", () => {
          const list = streams.get(id) ?? [];
          const i = list.indexOf(res);
          if (i >= 0) list.splice(i, 1);
        });
      },
    };
  });

  // Private share links: a token on the path until it is revoked.
  const shareLink = /^\/api\/sharing\/([^/]+)\/generate-link$/;
  fake.on("POST", shareLink, (req) => {
    const entry = paths.get(idFrom(shareLink, req.path));
    if (!entry) return notFound;
    entry.path.share_token ??= `share-${entry.path.id}-${++shares}`;
    return { json: { share_url: `${options.appOrigin ?? "https://app.example.test"}/shared/${entry.path.share_token}` } };
  });
  const revokeLink = /^\/api\/sharing\/([^/]+)\/revoke-link$/;
  fake.on("DELETE", revokeLink, (req) => {
    const entry = paths.get(idFrom(revokeLink, req.path));
    if (!entry) return notFound;
    entry.path.share_token = null;
    return { status: 204 };
  });

  // Publication to groups, per path: the groups the path is in front of.
  const publications = new Map();
  const publication = /^\/api\/communities\/path-publications\/([^/]+)$/;
  fake.on("GET", publication, (req) => {
    const entry = paths.get(idFrom(publication, req.path));
    if (!entry) return notFound;
    return { json: { community_ids: publications.get(entry.path.id) ?? [] } };
  });
  fake.on("PUT", publication, (req) => {
    const entry = paths.get(idFrom(publication, req.path));
    if (!entry) return notFound;
    const ids = req.json?.community_ids;
    if (!Array.isArray(ids)) return { status: 422, json: { detail: "community_ids must be a list" } };
    publications.set(entry.path.id, ids.map(String));
    return { json: { community_ids: publications.get(entry.path.id) } };
  });
  fake.on("GET", "/api/communities/path-publications", () => ({
    json: { publications: [...publications].map(([path_id, community_ids]) => ({ path_id, community_ids })) },
  }));

  // Each path's own assistant conversation: "path-chat-" and the path id.
  const forPath = /^\/api\/conversations\/for-path\/([^/]+)$/;
  fake.on("GET", forPath, (req) => {
    const id = idFrom(forPath, req.path);
    return paths.has(id) ? { json: { id: `path-chat-${id}` } } : notFound;
  });

  // A taken-up path read along with others: who published it, who reads it, what it came from.
  // Opening a source answers the document the test gave it (`doc_id`), else 404.
  const readAlongs = new Map();
  const readAlong = route(`/paths/${segment}/read-along`);
  fake.on("GET", readAlong, (req) => {
    const id = idFrom(readAlong, req.path);
    if (!paths.has(id)) return notFound;
    const view = readAlongs.get(id);
    return { json: view ? { shared: true, ...clone(view) } : { shared: false } };
  });
  const openSource = route(`/paths/${segment}/sources/${segment}/open`);
  fake.on("POST", openSource, (req) => {
    const source = readAlongs.get(idFrom(openSource, req.path))?.sources?.find((s) => String(s.index) === idFrom(openSource, req.path, 2));
    return source?.doc_id ? { json: { doc_id: source.doc_id } } : notFound;
  });

  // Re-cutting a taken-up path: the service's proposal, and what was sent (answered "working", or
  // the answer a test sets); a sent one marks the path personalised.
  const proposals = new Map();
  const personalized = [];
  let personalizeAnswer = null;
  const personalize = route(`/paths/${segment}/personalize`);
  fake.on("GET", personalize, (req) => {
    const proposal = proposals.get(idFrom(personalize, req.path));
    return proposal ? { json: clone(proposal) } : notFound;
  });
  fake.on("POST", personalize, (req) => {
    const id = idFrom(personalize, req.path);
    if (!paths.has(id)) return notFound;
    personalized.push({ id, body: req.json ?? {} });
    const answer = personalizeAnswer ?? { status: "working" };
    if (answer.status === "working") held(id).path.personalized_at = isoAt(clock++);
    return { json: answer };
  });

  // The versions of a taken-up path, and following one (answered "applied", or the answer a test
  // sets); following clears the path's personalisation.
  const cutViews = new Map();
  const follows = [];
  let followAnswer = null;
  const cuts = route(`/paths/${segment}/cuts`);
  fake.on("GET", cuts, (req) => {
    const view = cutViews.get(idFrom(cuts, req.path));
    return { json: view ? { available: true, ...clone(view) } : { available: false } };
  });
  const follow = route(`/paths/${segment}/cuts/follow`);
  fake.on("POST", follow, (req) => {
    const id = idFrom(follow, req.path);
    if (!paths.has(id)) return notFound;
    follows.push({ id, body: req.json ?? {} });
    const answer = followAnswer ?? { status: "applied" };
    if (answer.status === "applied") held(id).path.personalized_at = null;
    return { json: answer };
  });

  for (const fields of options.seed ?? []) make(fields);

  return {
    created,
    /** The path's record and lessons as the service holds them now. */
    get(id) {
      return held(id);
    },
    /** The versions the cuts dialog reads; `follows` holds the follow requests. */
    cuts(id, view) {
      cutViews.set(id, clone(view));
    },
    follows,
    set followAnswer(answer) {
      followAnswer = answer;
    },
    /** The proposal the personalisation dialog reads; `personalized` holds what was sent. */
    propose(id, proposal) {
      proposals.set(id, clone(proposal));
    },
    personalized,
    set personalizeAnswer(answer) {
      personalizeAnswer = answer;
    },
    /** Serves the path's read-along view (author, companions, sources with an optional `doc_id`). */
    readAlong(id, view) {
      readAlongs.set(id, clone(view));
    },
    /** Adds a path as if the user had made it earlier. */
    seed(fields) {
      return make(fields).path.id;
    },
    /** Planning fills the outline: milestones get ids, places and statuses (the first current). */
    outline(id, milestones) {
      const entry = held(id);
      setOutline(entry, milestones);
      entry.versions[entry.versions.length - 1].snapshot = snapshot(entry);
      push(id, { type: "lp4:outline" });
      return entry.path.outline;
    },
    /** A batch of lessons arrives (an opening lesson has kind "opening"). */
    addLessons(id, lessons) {
      const entry = held(id);
      const added = lessons.map((l, i) => ({
        id: l.id ?? `${id}-c${entry.checkpoints.length + i + 1}`,
        kind: l.kind ?? "lesson",
        title: l.title,
        lure: l.lure ?? "",
        status: l.status ?? "pending",
        batch_index: l.batch_index ?? (l.kind === "opening" ? 0 : 1),
        order_index: l.order_index ?? i,
        reading_ready: l.reading_ready ?? true,
      }));
      entry.checkpoints.push(...added);
      entry.versions[entry.versions.length - 1].snapshot = snapshot(entry);
      push(id, { type: "lp4:batch" });
      return added;
    },
    /** Changes fields of one lesson (its status, whether it can be read) and tells the stream. */
    updateLesson(id, checkpointId, fields) {
      const checkpoint = held(id).checkpoints.find((c) => c.id === checkpointId);
      if (!checkpoint) throw new Error(`no lesson ${checkpointId} in ${id}`);
      Object.assign(checkpoint, fields);
      if (fields.reading_ready === true) push(id, { type: "lp4:lesson_ready", checkpoint_id: checkpointId });
    },
    setStatus(id, status, error = null) {
      const entry = held(id);
      entry.path.status = status;
      entry.path.error = error;
      push(id, { type: "lp4:status", status });
    },
    setTitle(id, title) {
      held(id).path.display_title = title;
      push(id, { type: "lp4:title", title });
    },
    /** A re-plan, personalisation or extension: a new outline as a new current version. */
    replan(id, milestones, source = "replan", note = null) {
      const entry = held(id);
      setOutline(entry, milestones);
      entry.path.reworking = false;
      addVersion(entry, source, note);
      push(id, { type: "lp4:path_version" });
    },
    push,
    /** The groups the path is published to now. */
    publishedTo(id) {
      return publications.get(id) ?? [];
    },
    /** The path entry and lesson record of a checkpoint id, or null. */
    find(checkpointId) {
      return findCheckpoint(checkpointId);
    },
    /** Whether the checkpoint may be opened now (it is finished or the first unfinished one). */
    opens(checkpointId) {
      const found = findCheckpoint(checkpointId);
      if (!found) return false;
      const first = lessonOrder(found.entry.checkpoints).find((c) => !isFinished(c));
      return isFinished(found.checkpoint) || first === found.checkpoint;
    },
    /** Streams open now for the path. */
    openStreams(id) {
      return (streams.get(id) ?? []).length;
    },
    /** Breaks every open stream of the path without an end of stream. */
    dropStreams(id) {
      for (const res of (streams.get(id) ?? []).splice(0)) res.destroy();
    },
    /** Answers the path's next stream requests with this status (null: back to normal). */
    streamAnswer(id, status) {
      if (status === null) streamAnswers.delete(id);
      else streamAnswers.set(id, status);
    },
  };
}
