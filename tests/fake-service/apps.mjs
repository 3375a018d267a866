// The group apps as a model: each app channel's versions (files and assets), its records by
// collection with a revision per app, and the room's posts. A write changes what a later read
// answers; reads carry the app's revision, so `since_revision` is answered `{unchanged: true}`
// when nothing changed since.
//
//   const apps = installApps(fake, { accounts, groups, channels });
//   const ch = apps.add(g.id, "u1", { name: "poll", files: { "index.html": "<p>hi</p>" } });
//   apps.publish(g.id, ch.id, { "app.js": "…" });        // a new version goes live, told to members
//   apps.records(g.id, ch.id, "votes");                  // what the app stored
//
// `startSecondOrigin()` is a plain loopback server on another port that records every hit, for
// tests that must show nothing reached a foreign origin.
import { createServer } from "node:http";
import { memberRoute } from "./channels.mjs";

const json = (status, value) => ({ status, json: value });

export function installApps(
  fake,
  { accounts = [], groups, channels, push = null },
) {
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const apps = new Map(); // channel id → { communityId, versions, records: Map, revision, posts }
  let nextRecord = 1;

  const appOf = (channelId) => apps.get(channelId);
  const route = (method, tail, handler) =>
    memberRoute(
      fake,
      { tokens, groups },
      method,
      `/channels/([^/]+)${tail}`,
      (req, userId, c, [channelId, ...rest]) => {
        const app = appOf(channelId);
        if (!app || app.communityId !== c.id)
          return json(404, { detail: "App not found" });
        return handler(req, userId, app, rest);
      },
    );

  const versionOf = (app, wanted) =>
    app.versions.find(
      (v) =>
        v.version ===
        (Number.isInteger(wanted) && wanted > 0 ? wanted : app.versions.length),
    );
  const collectionOf = (app, name) => {
    let list = app.records.get(name);
    if (!list) app.records.set(name, (list = []));
    return list;
  };
  const visible = (r) => ({
    id: r.id,
    value: r.value,
    version: r.version,
    author_id: r.author_id,
  });

  function matchesWhere(record, where) {
    return (Array.isArray(where) ? where : []).every(
      ({ field, op = "==", value }) => {
        const v = field === "id" ? record.id : record.value?.[field];
        if (op === "==" || op === "eq") return v === value;
        if (op === "!=") return v !== value;
        if (op === ">") return v > value;
        if (op === "<") return v < value;
        return false;
      },
    );
  }
  function runQuery(app, name, spec = {}) {
    let rows = collectionOf(app, name).filter((r) =>
      matchesWhere(r, spec.where),
    );
    for (const { field, desc } of [
      ...(Array.isArray(spec.order) ? spec.order : []),
    ].reverse())
      rows = [...rows].sort(
        (a, b) =>
          (a.value?.[field] > b.value?.[field] ? 1 : -1) * (desc ? -1 : 1),
      );
    const offset = Number.isInteger(spec.offset) ? spec.offset : 0;
    const limit = Number.isInteger(spec.limit) ? spec.limit : rows.length;
    return rows.slice(offset, offset + limit).map(visible);
  }
  function totals(app, name, spec = {}) {
    const rows = collectionOf(app, name).filter((r) =>
      matchesWhere(r, spec.where),
    );
    const groupsOf = new Map();
    for (const r of rows) {
      const key = spec.group_by ? (r.value?.[spec.group_by] ?? null) : null;
      const add = spec.op === "sum" ? Number(r.value?.[spec.field]) || 0 : 1;
      groupsOf.set(key, (groupsOf.get(key) ?? 0) + add);
    }
    return [...groupsOf].map(([key, total]) => ({ key, total }));
  }
  /** A read answered with the app's revision, or `{unchanged}` when the caller already has it. */
  const read = (app, since, field, rows) =>
    Number(since) === app.revision
      ? { unchanged: true, revision: app.revision }
      : { revision: app.revision, [field]: rows };
  const changed = (app) => {
    app.revision += 1;
  };
  const membersOf = (app) =>
    [...groups.communities.get(app.communityId).members.values()].filter(
      (m) => m.status === "active",
    );
  /** Every member's room reads the app channel again (a version, a key, an approval). */
  const tell = (app) => {
    if (push)
      for (const m of membersOf(app))
        push(m.user_id, {
          type: "community.channels.updated",
          community_id: app.communityId,
          channel_id: app.channel.id,
          scope: "list",
        });
  };
  const mayEdit = (app, userId) =>
    manages(app, userId) ||
    app.channel.edit_access === "anyone" ||
    (app.channel.edit_access === "people" &&
      (app.channel.editor_ids ?? []).includes(userId));
  const manages = (app, userId) => {
    const m = groups.communities.get(app.communityId).members.get(userId);
    return (
      m?.status === "active" &&
      (m.role === "owner" ||
        m.role === "admin" ||
        app.channel.created_by === userId)
    );
  };

  const service = {
    /** Every room post and notice an app made, `{ channelId, userId, kind, text, channel, members }`. */
    posts: [],
    /**
     * Adds an app channel with its first version (a version 0 app when `files` is null); a
     * chat-placed app names the chat message that hosts it (`placement: "chat", messageId`).
     */
    add(
      communityId,
      userId,
      {
        name = "app",
        files = {},
        assets = {},
        placement = "channel",
        messageId = null,
        ...fields
      } = {},
    ) {
      const content = {
        active_version: 0,
        placement,
        ...(messageId ? { message_id: messageId } : {}),
      };
      const ch = channels.add(communityId, userId, {
        ...fields,
        name,
        kind: "app",
        content,
      });
      apps.set(ch.id, {
        communityId,
        versions: [],
        records: new Map(),
        revision: 1,
        channel: ch,
        history: [],
        connections: [],
        keys: new Map(),
        capabilities: [],
        proposals: [],
        jobs: new Map(),
      });
      if (files)
        service.publish(communityId, ch.id, files, assets, { quiet: true });
      return ch;
    },
    /** A new version of an app goes live; later files are merged over the previous version's. */
    publish(
      communityId,
      channelId,
      files,
      assets,
      { quiet = false, summary = "", requestedBy = null } = {},
    ) {
      const app = appOf(channelId);
      const last = app.versions.at(-1);
      const version = {
        version: app.versions.length + 1,
        files: { ...(last?.files ?? {}), ...files },
        assets: { ...(last?.assets ?? {}), ...(assets ?? {}) },
        source: {},
      };
      app.versions.push(version);
      app.history.push({
        version: version.version,
        summary,
        requested_by: requestedBy ?? app.channel.created_by ?? null,
        created_at: new Date(
          Date.UTC(2026, 0, 5, 10, app.versions.length),
        ).toISOString(),
      });
      app.channel.content = {
        ...app.channel.content,
        active_version: version.version,
      };
      if (!quiet) tell(app);
      return version;
    },
    /**
     * The services an app reaches: `{ name, label, service, as, via, ready, yours, lent_by, … }`;
     * a group connection becomes ready once a manager adds its key.
     */
    connect(communityId, channelId, connection) {
      appOf(channelId).connections.push({
        as: "group",
        via: "http",
        ready: false,
        yours: false,
        lent_by: null,
        ...connection,
      });
    },
    /** Capabilities of the live version that wait for an owner: `{ id, label }`. */
    needs(communityId, channelId, capability) {
      appOf(channelId).capabilities.push({ approved: false, ...capability });
    },
    /** An action the app proposes: `{ id, label, tier, action, inputs, voice }`. */
    propose(communityId, channelId, proposal) {
      appOf(channelId).proposals.push({
        tier: "ask",
        confirmed_once: false,
        inputs: {},
        voice: "group",
        ...proposal,
        status: "open",
      });
    },
    /** The proposals as decided: `{ id, status }` ("open", "approved", "declined"). */
    proposals(communityId, channelId) {
      return appOf(channelId).proposals.map(({ id, status }) => ({
        id,
        status,
      }));
    },
    /** Whether the editors' setting fails (a refused save must be undone on the page). */
    refuseEditors: false,
    /** How many polls a job answers "running" before it is done. */
    jobPolls: 1,
    /** Grants made by "Always allow". */
    grants: [],
    /** The assistant asks one member a build question (content.question), told to nobody. */
    ask(communityId, channelId, question) {
      const app = appOf(channelId);
      app.channel.content = {
        ...app.channel.content,
        question: { status: "open", answer: null, ...question },
      };
      return app.channel.content.question;
    },
    /** Stores a record as `userId` would through the app. */
    put(communityId, channelId, name, value, userId) {
      const app = appOf(channelId);
      const record = {
        id: `r${nextRecord++}`,
        value,
        version: 1,
        author_id: userId,
      };
      collectionOf(app, name).push(record);
      changed(app);
      return visible(record);
    },
    /** The stored records of one collection. */
    records(communityId, channelId, name) {
      return collectionOf(appOf(channelId), name).map(visible);
    },
    /** The app's revision (one more for each change to its records). */
    revision(communityId, channelId) {
      return appOf(channelId).revision;
    },
  };

  const openAnswer = (app, wanted, reads) => {
    const code = versionOf(app, wanted);
    if (!code) return null;
    const answers = (Array.isArray(reads) ? reads : []).flatMap((r) => {
      if (!r || typeof r.collection !== "string") return [];
      const spec = r.spec ?? {};
      if (r.kind === "totals")
        return [
          {
            ...r,
            revision: app.revision,
            totals: totals(app, r.collection, spec),
          },
        ];
      return [
        {
          ...r,
          revision: app.revision,
          records: runQuery(app, r.collection, r.kind === "query" ? spec : {}),
        },
      ];
    });
    return { code, answers };
  };

  route("POST", "/app/open", (req, userId, app) => {
    const answer = openAnswer(app, req.json?.version, req.json?.reads);
    return answer
      ? json(200, answer)
      : json(404, { detail: "No such version" });
  });
  route("GET", "/app", (req, userId, app) => {
    const code = versionOf(app, Number(req.query.version));
    return code ? json(200, code) : json(404, { detail: "No such version" });
  });
  fake.on("POST", "/api/communities/apps/open", (req) => {
    const userId = tokens.get(
      (req.headers.authorization ?? "").replace(/^Bearer /, ""),
    );
    if (!userId) return json(401, { detail: "Not authenticated" });
    const c = groups.communities.get(req.json?.community_id);
    if (!c || c.members.get(userId)?.status !== "active")
      return json(404, { detail: "Community not found" });
    const list = (Array.isArray(req.json?.apps) ? req.json.apps : []).map(
      (entry) => {
        const app = appOf(entry?.channel_id);
        const answer =
          app && app.communityId === c.id
            ? openAnswer(app, entry.version, entry.reads)
            : null;
        return answer
          ? { channel_id: entry.channel_id, ...answer }
          : { channel_id: entry?.channel_id, missing: true };
      },
    );
    return json(200, list);
  });
  fake.on("GET", "/api/communities/apps/recent", (req) => {
    const userId = tokens.get(
      (req.headers.authorization ?? "").replace(/^Bearer /, ""),
    );
    if (!userId) return json(401, { detail: "Not authenticated" });
    return json(
      200,
      [...apps].map(([channelId, app]) => ({
        community_id: app.communityId,
        channel_id: channelId,
        version: app.versions.length,
      })),
    );
  });

  // --- records ------------------------------------------------------------------------------------

  route("GET", "/records/([^/]+)", (req, userId, app, [name]) =>
    json(
      200,
      read(app, req.query.since_revision, "records", runQuery(app, name)),
    ),
  );
  route("POST", "/records/([^/]+)/query", (req, userId, app, [name]) =>
    json(
      200,
      read(
        app,
        req.json?.since_revision,
        "records",
        runQuery(app, name, req.json?.spec ?? req.json ?? {}),
      ),
    ),
  );
  route("POST", "/records/([^/]+)/totals", (req, userId, app, [name]) =>
    json(
      200,
      read(
        app,
        req.json?.since_revision,
        "totals",
        totals(app, name, req.json ?? {}),
      ),
    ),
  );
  route("POST", "/records/([^/]+)", (req, userId, app, [name]) => {
    const { value, unique } = req.json ?? {};
    if (!value || typeof value !== "object")
      return json(422, { detail: "A record is an object" });
    const list = collectionOf(app, name);
    if (unique && list.some((r) => r.value?.[unique] === value[unique]))
      return json(409, { detail: `Another record has this ${unique}` });
    const record = {
      id: `r${nextRecord++}`,
      value,
      version: 1,
      author_id: userId,
    };
    list.push(record);
    changed(app);
    return json(200, visible(record));
  });
  const save =
    (merge) =>
    (req, userId, app, [name, id]) => {
      const { value, if_version } = req.json ?? {};
      const record = collectionOf(app, name).find((r) => r.id === id);
      if (!record) return json(404, { detail: "No such record" });
      if (Number.isInteger(if_version) && if_version !== record.version)
        return json(409, { detail: "Someone changed this record first" });
      record.value = merge ? { ...record.value, ...value } : value;
      record.version += 1;
      changed(app);
      return json(200, visible(record));
    };
  route("PUT", "/records/([^/]+)/([^/]+)", save(false));
  route("PATCH", "/records/([^/]+)/([^/]+)", save(true));
  route(
    "DELETE",
    "/records/([^/]+)/([^/]+)",
    (req, userId, app, [name, id]) => {
      const list = collectionOf(app, name);
      const at = list.findIndex((r) => r.id === id);
      if (at < 0) return json(404, { detail: "No such record" });
      list.splice(at, 1);
      changed(app);
      return json(200, { ok: true });
    },
  );

  // --- the room -----------------------------------------------------------------------------------

  route("POST", "/app/room/post", (req, userId, app) => {
    service.posts.push({
      channelId: app.channel.id,
      userId,
      kind: "post",
      ...req.json,
    });
    return json(200, { ok: true });
  });
  route("POST", "/app/room/notify", (req, userId, app) => {
    service.posts.push({
      channelId: app.channel.id,
      userId,
      kind: "notify",
      ...req.json,
    });
    return json(200, { ok: true });
  });
  route(
    "POST",
    "/app/questions/([^/]+)/answer",
    (req, userId, app, [questionId]) => {
      const question = app.channel.content.question;
      if (!question || question.id !== questionId)
        return json(404, { detail: "No such question" });
      if (question.asked_of !== userId)
        return json(403, { detail: "The question is someone else's" });
      if (question.status === "answered")
        return json(409, { detail: "Already answered" });
      const answer = req.json?.answer;
      if (typeof answer !== "string" || !answer.trim())
        return json(422, { detail: "An answer is a text" });
      app.channel.content = {
        ...app.channel.content,
        question: { ...question, status: "answered", answer },
      };
      return json(200, app.channel.content.question);
    },
  );
  // A broadcast goes to every other member's socket, never stored.
  route("POST", "/app/broadcast", (req, userId, app) => {
    if (!push) return json(200, { ok: true });
    const c = groups.communities.get(app.communityId);
    for (const m of c.members.values())
      if (m.status === "active" && m.user_id !== userId)
        push(m.user_id, {
          type: "community.app.broadcast",
          community_id: app.communityId,
          channel_id: app.channel.id,
          from: userId,
          event: req.json?.event ?? null,
        });
    return json(200, { ok: true });
  });
  route("POST", "/app/presence", (req, userId) =>
    json(200, { present: req.json?.leaving ? [] : [userId] }),
  );
  // The reads a version makes when it opens go with the channel, for the next member's first open.
  route("POST", "/app/first-reads", (req, userId, app) => {
    const { version, reads } = req.json ?? {};
    if (!Number.isInteger(version) || !Array.isArray(reads))
      return json(422, { detail: "First reads are a version and a list" });
    app.channel.first_reads = { version, reads };
    return json(200, { ok: true });
  });

  // --- reads of the room, other apps' records, jobs -----------------------------------------------

  route("GET", "/app/reads/([^/]+)", (req, userId, app, [kind]) => {
    const c = groups.communities.get(app.communityId);
    if (kind === "room")
      return json(200, {
        id: c.id,
        name: c.name,
        members: membersOf(app).length,
      });
    if (kind === "channels")
      return json(
        200,
        [...apps]
          .filter(([, a]) => a.communityId === app.communityId)
          .map(([id, a]) => ({ id, name: a.channel.name, kind: "app" })),
      );
    if (["shelf", "paths", "progress"].includes(kind)) return json(200, []);
    return json(404, { detail: "Nothing to read" });
  });
  route(
    "POST",
    "/app/reads/apps/([^/]+)/([^/]+)",
    (req, userId, app, [other, name]) => {
      const target = appOf(other);
      if (!target || target.communityId !== app.communityId)
        return json(404, { detail: "No such app in this room" });
      return json(200, runQuery(target, name, req.json ?? {}));
    },
  );
  route("POST", "/app/jobs/([^/]+)", (req, userId, app, [name]) => {
    const job = {
      id: `job-${nextRecord++}`,
      name,
      status: "running",
      input: req.json?.input ?? null,
      polls: service.jobPolls,
    };
    app.jobs.set(job.id, job);
    return json(200, { id: job.id, status: job.status });
  });
  route("GET", "/app/jobs/([^/]+)", (req, userId, app, [id]) => {
    const job = app.jobs.get(id);
    if (!job) return json(404, { detail: "No such job" });
    if (job.status === "running" && --job.polls <= 0) {
      job.status = "done";
      job.result = { name: job.name, input: job.input };
    }
    return json(200, { id, status: job.status, result: job.result ?? null });
  });

  // "Make it a channel": a chat-placed app becomes a channel of its own.
  route("POST", "/promote", (req, userId, app) => {
    const m = groups.communities.get(app.communityId).members.get(userId);
    if (m?.role !== "owner" && m?.role !== "admin")
      return json(403, { detail: "Only owners and admins move apps" });
    if (!app.channel.content.active_version)
      return json(409, { detail: "Nothing built yet" });
    const { message_id, ...content } = app.channel.content;
    app.channel.content = { ...content, placement: "channel" };
    tell(app);
    return json(200, { ok: true, message_id });
  });

  // The code tool: the live version's files, and a new version from edited files.
  route("GET", "/app/code", (req, userId, app) => {
    const live = versionOf(app, app.channel.content.active_version);
    if (!live) return json(404, { detail: "Nothing built yet" });
    return json(200, {
      version: live.version,
      files: live.files,
      source: live.source,
    });
  });
  route("POST", "/app/code", (req, userId, app) => {
    if (!mayEdit(app, userId))
      return json(403, { detail: "Only its makers change the code" });
    const { files, based_on, summary } = req.json ?? {};
    if (!files || typeof files !== "object")
      return json(422, { detail: "Files are a map of texts" });
    if (based_on !== app.channel.content.active_version)
      return json(409, { detail: "A newer version went live" });
    const version = service.publish(
      app.communityId,
      app.channel.id,
      files,
      null,
      {
        summary: summary ?? "",
        requestedBy: userId,
      },
    );
    return json(200, version);
  });

  route("PUT", "/app/editors", (req, userId, app) => {
    if (!manages(app, userId))
      return json(403, { detail: "Only its maker and the owners choose" });
    const { access, editor_ids = [] } = req.json ?? {};
    if (!["maker", "people", "anyone"].includes(access))
      return json(422, { detail: "Unknown access" });
    if (access === "people" && !editor_ids.length)
      return json(422, { detail: "Pick at least one person" });
    if (service.refuseEditors) return json(500, { detail: "Not now" });
    Object.assign(app.channel, {
      edit_access: access,
      editor_ids: access === "people" ? editor_ids : [],
    });
    tell(app);
    return json(200, {
      edit_access: app.channel.edit_access,
      editor_ids: app.channel.editor_ids,
      viewer_changes: false,
      viewer_picks_editors: false,
    });
  });

  // --- history, connections and approvals ------------------------------------------------------

  route("GET", "/app/versions", (req, userId, app) =>
    json(200, [...app.history].reverse()),
  );
  route("POST", "/app/versions/([0-9]+)/restore", (req, userId, app, [v]) => {
    if (!mayEdit(app, userId))
      return json(403, { detail: "Only its makers can go back" });
    const version = app.versions.find((x) => x.version === Number(v));
    if (!version) return json(404, { detail: "No such version" });
    app.channel.content = {
      ...app.channel.content,
      active_version: version.version,
    };
    tell(app);
    return json(200, version);
  });
  const connectionView = (app, userId) =>
    app.connections.map((c) => ({
      ...c,
      ready: c.as === "group" ? app.keys.has(c.name) : c.ready,
      yours: c.as === "lent" ? c.lent_by?.id === userId : c.yours,
    }));
  route("GET", "/app/connections", (req, userId, app) =>
    json(200, connectionView(app, userId)),
  );
  const key =
    (set) =>
    (req, userId, app, [name]) => {
      const c = app.connections.find((x) => x.name === name);
      if (!c) return json(404, { detail: "No such connection" });
      if (!manages(app, userId))
        return json(403, { detail: "Only owners add the group's key" });
      if (set) {
        const value = req.json?.key;
        if (typeof value !== "string" || !value.trim())
          return json(422, { detail: "A key is a text" });
        app.keys.set(name, value);
      } else app.keys.delete(name);
      tell(app);
      return json(
        200,
        connectionView(app, userId).find((x) => x.name === name),
      );
    };
  route("PUT", "/app/connections/([^/]+)/key", key(true));
  route("DELETE", "/app/connections/([^/]+)/key", key(false));
  route(
    "POST",
    "/app/connections/([^/]+)/allow-changes",
    (req, userId, app, [name]) => {
      const c = app.connections.find((x) => x.name === name);
      if (!c) return json(404, { detail: "No such connection" });
      (c.allowed ??= []).push(userId);
      return json(200, { ok: true });
    },
  );
  route("GET", "/app/capabilities", (req, userId, app) =>
    json(200, app.capabilities),
  );
  route("POST", "/app/capabilities/approve", (req, userId, app) => {
    if (!manages(app, userId))
      return json(403, { detail: "Only owners and admins allow this" });
    for (const c of app.capabilities) c.approved = true;
    tell(app);
    return json(200, app.capabilities);
  });
  route("GET", "/app/proposals", (req, userId, app) =>
    json(
      200,
      app.proposals
        .filter((p) => p.status === "open")
        .map(({ status, ...p }) => p),
    ),
  );
  route("POST", "/app/proposals/([^/]+)/decide", (req, userId, app, [id]) => {
    const p = app.proposals.find((x) => x.id === id && x.status === "open");
    if (!p) return json(404, { detail: "No such proposal" });
    if (!req.json?.approve) p.status = "declined";
    else if (p.tier === "ask_twice" && !req.json?.confirm) {
      p.confirmed_once = true;
      return json(200, { status: "confirm" });
    } else p.status = "approved";
    tell(app);
    return json(200, { status: p.status });
  });
  route("POST", "/app/grants", (req, userId, app) => {
    service.grants.push({ channelId: app.channel.id, userId, ...req.json });
    return json(200, { ok: true });
  });

  return service;
}

/** A second loopback origin that records every request it gets and answers each with a tiny body. */
export async function startSecondOrigin() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push({ method: req.method, url: req.url });
    res.writeHead(200, {
      "Access-Control-Allow-Origin": "*",
      "Content-Type": "text/plain",
    });
    res.end("ok");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    hits,
    async close() {
      server.closeAllConnections?.();
      await new Promise((r) => server.close(r));
    },
  };
}
