// What the groups model shares beyond its chat, as a model: paths published to groups (each
// user's publication of a path version to some of their groups), read-alongs joined in a group,
// and the browse of a group's shared things by kind (pictures and clips, links, files, pins) read
// from its main-chat messages, newest first and paged with `before`.
//
//   const groups = installCommunities(fake, { accounts, push });   // installs this too
//   groups.shares.attach(g.id, message.id, [{ id: "f1", filename: "a.png", media_type: "image" }]);
//   groups.shares.pin(g.id, message.id);
//   groups.shares.publications / groups.shares.readAlongs
const json = (status, value) => ({ status, json: value });
const C = "/api/communities";
const seg = "([^/]+)";
const LINK = /https?:\/\/[^\s<>()[\]`"']+/g;
const KINDS = new Set(["media", "links", "files", "pins"]);

export function installCommunityShares(fake, { communities, userOf }) {
  /** `${userId}|${pathId}` → { path_id, path_version, community_ids, published_at } */
  const publications = new Map();
  /** Each `{ community_id, user_id, path_id, at }`, one per user, group and path. */
  const readAlongs = [];

  const activeIn = (c, userId) => c?.members.get(userId)?.status === "active";
  const messageOf = (communityId, messageId) => {
    const m = communities.get(communityId)?.messages.find((x) => x.id === messageId);
    if (!m) throw new Error(`no message ${messageId} in ${communityId}`);
    return m;
  };

  const shares = {
    publications,
    readAlongs,
    /** Gives a main-chat message files (each `{ id, filename, media_type, size_bytes }`). */
    attach(communityId, messageId, attachments) {
      messageOf(communityId, messageId).attachments = attachments;
    },
    pin(communityId, messageId, pinned = true) {
      messageOf(communityId, messageId).pinned = pinned;
    },
  };

  const on = (method, pattern, handler) =>
    fake.on(method, pattern, (req) => {
      const userId = userOf(req);
      if (!userId) return json(401, { detail: "Not authenticated" });
      return handler(req, userId, pattern.exec(req.path).slice(1).map(decodeURIComponent));
    });

  // --- path publications ---------------------------------------------------------------------

  const publicationOf = (userId, pathId) =>
    publications.get(`${userId}|${pathId}`) ?? { path_id: pathId, path_version: null, community_ids: [] };

  on("GET", new RegExp(`^${C}/path-publications$`), (req, userId) =>
    json(
      200,
      [...publications.entries()].filter(([key]) => key.startsWith(`${userId}|`)).map(([, p]) => p),
    ),
  );

  on("GET", new RegExp(`^${C}/path-publications/${seg}$`), (req, userId, [pathId]) => {
    const p = publicationOf(userId, pathId);
    const asked = req.query.path_version === undefined ? null : Number(req.query.path_version);
    // Another version than the one published is not in any group yet.
    if (asked !== null && p.path_version !== null && asked !== p.path_version)
      return json(200, { path_id: pathId, path_version: asked, community_ids: [] });
    return json(200, p);
  });

  on("PUT", new RegExp(`^${C}/path-publications/${seg}$`), (req, userId, [pathId]) => {
    const ids = req.json?.community_ids;
    const version = req.json?.path_version ?? null;
    if (!Array.isArray(ids) || ids.some((x) => typeof x !== "string"))
      return json(422, { detail: "community_ids must be a list of ids" });
    const outside = ids.filter((x) => !activeIn(communities.get(x), userId));
    if (outside.length) return json(403, { detail: "You can only publish to groups you are in" });
    const p = {
      path_id: pathId,
      path_version: version,
      community_ids: [...new Set(ids)],
      published_at: new Date().toISOString(),
    };
    if (p.community_ids.length === 0) publications.delete(`${userId}|${pathId}`);
    else publications.set(`${userId}|${pathId}`, p);
    return json(200, p);
  });

  on("POST", new RegExp(`^${C}/${seg}/path-publications/read-along$`), (req, userId, [communityId]) => {
    const c = communities.get(communityId);
    if (!activeIn(c, userId)) return json(404, { detail: "Community not found" });
    const pathId = req.json?.path_id;
    if (typeof pathId !== "string") return json(422, { detail: "path_id is required" });
    const published = [...publications.values()].some(
      (p) => p.path_id === pathId && p.community_ids.includes(communityId),
    );
    if (!published) return json(404, { detail: "That path is not shared in this group" });
    if (!readAlongs.some((r) => r.community_id === communityId && r.user_id === userId && r.path_id === pathId))
      readAlongs.push({ community_id: communityId, user_id: userId, path_id: pathId, at: new Date().toISOString() });
    return json(204);
  });

  // --- browsing a group's shared things -------------------------------------------------------

  const isMedia = (a) => a.media_type === "image" || a.media_type === "video";
  function itemsOf(c, kind) {
    const items = [];
    // Newest message first; a message's own things in the order they stand in it.
    for (const m of [...c.messages].reverse()) {
      const base = {
        message_id: m.id,
        channel_id: m.channel_id ?? null,
        sender_id: m.sender_id,
        created_at: m.created_at,
      };
      if (kind === "pins" && m.pinned) items.push({ ...base, id: m.id, kind: "pin", body: m.body, text: m.body });
      if (kind === "links")
        for (const [i, url] of [...new Set(m.body.match(LINK) ?? [])].entries())
          items.push({ ...base, id: `${m.id}:link:${i}`, kind: "link", url, body: m.body, text: url });
      if (kind === "media" || kind === "files")
        for (const a of m.attachments ?? [])
          if (isMedia(a) === (kind === "media"))
            items.push({
              ...base,
              id: a.id,
              kind: kind === "media" ? a.media_type : "file",
              attachment: a,
              text: a.filename ?? "",
            });
    }
    return items;
  }

  on("GET", new RegExp(`^${C}/${seg}/search/browse$`), (req, userId, [communityId]) => {
    const c = communities.get(communityId);
    if (!activeIn(c, userId)) return json(404, { detail: "Community not found" });
    const kind = String(req.query.kind ?? "");
    if (!KINDS.has(kind)) return json(422, { detail: `kind must be one of ${[...KINDS].join(", ")}` });
    const limit = Math.min(Math.max(Number(req.query.limit ?? 24) || 24, 1), 100);
    const q = String(req.query.q ?? "").toLowerCase();
    let items = itemsOf(c, kind).filter((x) => !q || `${x.text} ${x.body ?? ""}`.toLowerCase().includes(q));
    if (req.query.before) {
      const at = items.findIndex((x) => x.id === req.query.before);
      if (at < 0) return json(422, { detail: "Unknown cursor" });
      items = items.slice(at + 1);
    }
    const page = items.slice(0, limit);
    return json(200, { items: page, next_before: items.length > limit ? page.at(-1).id : null });
  });

  return shares;
}
