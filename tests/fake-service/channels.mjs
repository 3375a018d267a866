// The channels of the groups as a model: each group's channel list with its sections, and the
// messages of its main chat and of its channels with threads, reactions, pins, edits, deletes,
// read marks, typing and a revision per place. A request changes what a later GET reads, and the
// frames the service would push reach the members' sockets through the direct-message model (so a
// user keeps one socket); the socket's sends and typing frames are heard through its
// `frameHandlers`.
//
//   const dms = installDms(fake, { accounts });
//   const groups = installCommunities(fake, { accounts, push: dms.push });
//   const channels = installChannels(fake, { accounts, groups, dms });
//   const ch = channels.add(g.id, "u1", { name: "general" });   // a text channel
//   channels.post(g.id, ch.id, "u2", "hello");                  // pushed to every member
//   channels.fill(g.id, ch.id, "u2", 100);                       // 100 messages, told to nobody
//   channels.post(g.id, CHAT, "u2", "in the main chat");        // the main chat's place
//
// The main chat's messages are the groups model's own list, so its unread counts still hold.
import { formField, formFiles } from "./multipart.mjs";

const json = (status, value) => ({ status, json: value });
/** The place id of a group's main chat, as the channel list names it in `chat_channel_id`. */
export const CHAT = "chat";
const PAGE_LIMIT = 100;

/**
 * A route under "/api/communities/{id}" + `tail` for the groups' models: a bearer token of a known
 * account and an active membership of the group, else 401 or 404 (the service hides groups from
 * outsiders). The handler gets the request, the user, the group and the pattern's other groups.
 */
export function memberRoute(fake, { tokens, groups }, method, tail, handler) {
  const pattern = new RegExp(`^/api/communities/([^/]+)${tail}$`);
  fake.on(method, pattern, (req) => {
    const header = req.headers.authorization ?? "";
    const userId = header.startsWith("Bearer ")
      ? tokens.get(header.slice(7))
      : undefined;
    if (!userId) return json(401, { detail: "Not authenticated" });
    const [communityId, ...rest] = pattern
      .exec(req.path)
      .slice(1)
      .map(decodeURIComponent);
    const c = groups.communities.get(communityId);
    if (!c || c.members.get(userId)?.status !== "active")
      return json(404, { detail: "Community not found" });
    return handler(req, userId, c, rest);
  });
}

export function installChannels(fake, { accounts = [], groups, dms }) {
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const state = new Map(); // community id → { channels, sections, places, notify }
  let clock = Date.UTC(2026, 0, 5, 10, 0, 0);
  let nextId = 1;
  const now = () =>
    new Date((clock = Math.max(clock + 1000, Date.now()))).toISOString();
  const id = (prefix) => `${prefix}${nextId++}`;

  function of(c) {
    let s = state.get(c.id);
    if (!s) {
      s = {
        channels: [],
        sections: [{ id: "main", name: "Main", position: 0 }],
        places: new Map([
          [CHAT, { messages: c.messages, revision: 1, reads: new Map() }],
        ]),
        notify: new Map(),
      };
      state.set(c.id, s);
    }
    return s;
  }

  const active = (c) =>
    [...c.members.values()]
      .filter((m) => m.status === "active")
      .map((m) => m.user_id);
  const canSee = (channel, userId) =>
    channel.visibility !== "private" ||
    channel.created_by === userId ||
    channel.member_ids.includes(userId);
  const managerOf = (c, userId) => {
    const m = c.members.get(userId);
    return m?.status === "active" && (m.role === "owner" || m.role === "admin");
  };

  function send(userId, frame) {
    service.pushed.push({ userId, frame });
    dms.push(userId, frame);
  }

  /** The members who see a place: everyone for the main chat and public channels. */
  function audience(c, placeId) {
    if (placeId === CHAT) return active(c);
    const channel = of(c).channels.find((x) => x.id === placeId);
    return active(c).filter((u) => channel && canSee(channel, u));
  }

  const prefix = (placeId) =>
    placeId === CHAT ? "community.chat." : "community.channel.";
  const channelIdOf = (placeId) => (placeId === CHAT ? null : placeId);

  /** A message as `userId` reads it (whether they reacted is theirs). */
  function messageView(m, userId) {
    const { reactions, ...rest } = m;
    return {
      ...rest,
      reactions: reactions.map((r) => ({
        emoji: r.emoji,
        count: r.by.length,
        reacted_by_me: r.by.includes(userId),
      })),
    };
  }

  function userView(userId) {
    const u = groups.user(userId) ?? { id: userId };
    return {
      id: u.id,
      username: u.username ?? null,
      display_name: u.display_name ?? null,
      avatar_url: null,
    };
  }

  function place(c, placeId) {
    return of(c).places.get(placeId);
  }

  function unreadFor(c, placeId, userId) {
    const p = place(c, placeId);
    const read = p.reads.get(userId) ?? null;
    return p.messages.filter(
      (m) =>
        !m.parent_message_id &&
        !m.deleted_at &&
        m.sender_id !== userId &&
        (!read || m.created_at > read),
    ).length;
  }

  /** Tells every member who sees the place a frame built for them. */
  function tell(c, placeId, build) {
    for (const userId of audience(c, placeId)) send(userId, build(userId));
  }

  function store(c, placeId, senderId, fields) {
    const p = place(c, placeId);
    if (fields.client_message_id) {
      const known = p.messages.find(
        (m) =>
          m.sender_id === senderId &&
          m.client_message_id === fields.client_message_id,
      );
      if (known) return known;
    }
    const at = now();
    const message = {
      id: id("msg"),
      number: p.messages.length + 1,
      community_id: c.id,
      channel_id: channelIdOf(placeId),
      parent_message_id: fields.parent_message_id ?? null,
      sender_id: senderId,
      sender: userView(senderId),
      sender_name: userView(senderId).display_name,
      body: fields.body,
      client_message_id: fields.client_message_id ?? null,
      created_at: fields.created_at ?? at,
      updated_at: fields.created_at ?? at,
      edited_at: null,
      deleted_at: null,
      pinned: false,
      reply_count: 0,
      reactions: [],
      attachments: fields.attachments ?? [],
    };
    p.messages.push(message);
    p.revision += 1;
    c.last_active_at = at;
    return message;
  }

  function post(
    c,
    placeId,
    senderId,
    body,
    clientMessageId = null,
    attachments = [],
  ) {
    const known = clientMessageId
      ? place(c, placeId).messages.find(
          (m) =>
            m.sender_id === senderId && m.client_message_id === clientMessageId,
        )
      : null;
    const message =
      known ??
      store(c, placeId, senderId, {
        body,
        client_message_id: clientMessageId,
        attachments,
      });
    tell(c, placeId, (userId) => ({
      type: `${prefix(placeId)}message.created`,
      community_id: c.id,
      channel_id: channelIdOf(placeId),
      message: messageView(message, userId),
      unread: userId !== senderId,
    }));
    if (!known)
      for (const handler of service.postHandlers) handler(c, placeId, message);
    return message;
  }

  function reply(c, placeId, parentId, senderId, body, clientMessageId = null) {
    const p = place(c, placeId);
    const parent = p.messages.find(
      (m) => m.id === parentId && !m.deleted_at && !m.parent_message_id,
    );
    if (!parent) return null;
    const known = clientMessageId
      ? p.messages.find(
          (m) =>
            m.sender_id === senderId && m.client_message_id === clientMessageId,
        )
      : null;
    if (known) return { message: known, parent };
    const message = store(c, placeId, senderId, {
      body,
      client_message_id: clientMessageId,
      parent_message_id: parent.id,
    });
    parent.reply_count += 1;
    tell(c, placeId, (userId) => ({
      type: `${prefix(placeId)}thread.reply.created`,
      community_id: c.id,
      channel_id: channelIdOf(placeId),
      message: messageView(message, userId),
      parent_message_id: parent.id,
      parent_message: messageView(parent, userId),
      in_thread: true,
      unread: userId !== senderId,
    }));
    return { message, parent };
  }

  function updated(c, placeId, message) {
    place(c, placeId).revision += 1;
    tell(c, placeId, (userId) => ({
      type: `${prefix(placeId)}message.updated`,
      community_id: c.id,
      channel_id: channelIdOf(placeId),
      message: messageView(message, userId),
    }));
  }

  function listFor(c, userId) {
    const s = of(c);
    const revisions = {};
    const readAt = {};
    for (const [placeId, p] of s.places) {
      const key = placeId === CHAT ? CHAT : placeId;
      revisions[key] = { messages: p.revision, items: 0 };
      const read = p.reads.get(userId);
      if (read) readAt[key] = read;
    }
    const channels = s.channels
      .filter((ch) => canSee(ch, userId))
      .map((ch) => ({ ...ch, unread_count: unreadFor(c, ch.id, userId) }));
    return {
      channels,
      sections: s.sections,
      chat_channel_id: CHAT,
      read_at: readAt,
      first_reads: {},
      revisions,
    };
  }

  const service = {
    /** Every frame pushed by this model, each `{ userId, frame }`. */
    pushed: [],
    /** Other models' listeners of each new top-level message, each `(community, placeId, message)`. */
    postHandlers: [],
    /** What the socket does with message sends: "store", "drop" or "fail" (a send-failed frame). */
    socketSends: "store",
    /** Text the model adds to every edited body (the service's copy then differs from the page's). */
    editSuffix: "",
    /** The reports members sent, each `{ communityId, placeId, messageId, userId, reason }`. */
    reports: [],
    /** Whether reaction requests fail with 500. */
    failReactions: false,
    /** Adds a channel as `userId` made it, told to nobody (a list the test starts from). */
    add(communityId, userId, fields = {}) {
      const c = groups.communities.get(communityId);
      const s = of(c);
      const channel = {
        id: fields.id ?? id("ch"),
        kind: fields.kind ?? "text",
        name: fields.name ?? "general",
        purpose: fields.purpose ?? "",
        coach_brief: fields.coach_brief ?? "",
        section_id: fields.section_id ?? "main",
        visibility: fields.visibility ?? "public",
        member_ids: fields.member_ids ?? [],
        created_by: userId,
        requested_by: null,
        content: fields.content ?? {},
      };
      s.channels.push(channel);
      s.places.set(channel.id, { messages: [], revision: 1, reads: new Map() });
      return channel;
    },
    /** A section after the others. */
    section(communityId, name) {
      const s = of(groups.communities.get(communityId));
      const section = { id: id("sec"), name, position: s.sections.length };
      s.sections.push(section);
      return section;
    },
    /** A message in a place, pushed to every member who sees it. */
    post(communityId, placeId, userId, body) {
      return post(groups.communities.get(communityId), placeId, userId, body);
    },
    /** A thread reply, pushed to every member who sees the place. */
    reply(communityId, placeId, parentId, userId, body) {
      return (
        reply(
          groups.communities.get(communityId),
          placeId,
          parentId,
          userId,
          body,
        )?.message ?? null
      );
    },
    /** `n` messages "Message 1" … from `userId`, oldest first, told to nobody. */
    fill(communityId, placeId, userId, n) {
      const c = groups.communities.get(communityId);
      const made = [];
      for (let i = 1; i <= n; i++)
        made.push(store(c, placeId, userId, { body: `Message ${i}` }));
      return made;
    },
    /** The stored messages of a place (thread replies too), oldest first. */
    messages(communityId, placeId) {
      return place(groups.communities.get(communityId), placeId).messages;
    },
    /** A place's revision (what the channel list reports). */
    revision(communityId, placeId) {
      return place(groups.communities.get(communityId), placeId).revision;
    },
    /** The notification settings a user sent for a channel. */
    notifySettings(communityId, channelId, userId) {
      return (
        of(groups.communities.get(communityId)).notify.get(
          `${userId}:${channelId}`,
        ) ?? null
      );
    },
  };

  /** A route under C/{id}: signed in and an active member, else 401 or 404. */
  const route = (method, tail, handler) =>
    memberRoute(fake, { tokens, groups }, method, tail, handler);

  /** A route for both kinds of place: `/chat/…` and `/channels/{ch}/…`. */
  function placeRoute(method, tail, handler) {
    route(method, `/chat${tail}`, (req, userId, c, rest) =>
      handler(req, userId, c, CHAT, rest),
    );
    route(
      method,
      `/channels/((?!sections|arrangement|refs)[^/]+)${tail}`,
      (req, userId, c, [placeId, ...rest]) => {
        const channel = of(c).channels.find((x) => x.id === placeId);
        if (!channel || !canSee(channel, userId))
          return json(404, { detail: "Channel not found" });
        return handler(req, userId, c, placeId, rest);
      },
    );
  }

  const forbid = (text = "Only the group's admins can do that") =>
    json(403, { detail: text });
  const tellList = (c, channelId = null) => {
    for (const userId of active(c))
      send(userId, {
        type: "community.channels.updated",
        community_id: c.id,
        channel_id: channelId,
        scope: "list",
      });
  };

  // --- the channel list ------------------------------------------------------------------------

  route("GET", "/channels", (req, userId, c) => json(200, listFor(c, userId)));

  route("POST", "/channels", (req, userId, c) => {
    if (!managerOf(c, userId)) return forbid();
    const {
      kind = "text",
      name,
      section_id = "main",
      visibility = "public",
      member_ids = [],
      content = {},
    } = req.json ?? {};
    if (typeof name !== "string" || !name.trim())
      return json(422, { detail: "Give the channel a name." });
    if (!["text", "canvas", "web"].includes(kind))
      return json(422, { detail: "Unknown kind" });
    const channel = service.add(c.id, userId, {
      kind,
      name: name.trim(),
      section_id: of(c).sections.some((x) => x.id === section_id)
        ? section_id
        : "main",
      visibility: visibility === "private" ? "private" : "public",
      member_ids: Array.isArray(member_ids) ? member_ids : [],
      content,
    });
    tellList(c, channel.id);
    return json(200, channel);
  });

  route(
    "PATCH",
    "/channels/((?!sections|arrangement)[^/]+)",
    (req, userId, c, [channelId]) => {
      const channel = of(c).channels.find((x) => x.id === channelId);
      const body = req.json ?? {};
      // Any member may put a reading in front of a reading channel; the rest is for managers.
      const readingOnly =
        channel?.kind === "web" && Object.keys(body).join() === "content";
      if (!readingOnly && !managerOf(c, userId)) return forbid();
      if (!channel) return json(404, { detail: "Channel not found" });
      if (readingOnly) {
        channel.content = body.content ?? null;
        tellList(c, channel.id);
        return json(200, channel);
      }
      if (
        "name" in body &&
        (typeof body.name !== "string" || !body.name.trim())
      )
        return json(422, { detail: "Give the channel a name." });
      for (const key of [
        "name",
        "purpose",
        "coach_brief",
        "visibility",
        "member_ids",
      ])
        if (key in body) channel[key] = body[key];
      tellList(c, channel.id);
      return json(200, channel);
    },
  );

  route(
    "DELETE",
    "/channels/((?!sections|arrangement)[^/]+)",
    (req, userId, c, [channelId]) => {
      if (!managerOf(c, userId)) return forbid();
      const s = of(c);
      const at = s.channels.findIndex((x) => x.id === channelId);
      if (at < 0) return json(404, { detail: "Channel not found" });
      s.channels.splice(at, 1);
      s.places.delete(channelId);
      tellList(c, channelId);
      return json(204);
    },
  );

  route("PUT", "/channels/([^/]+)/notify", (req, userId, c, [channelId]) => {
    const { level = "all", muted = false, muted_until = null } = req.json ?? {};
    if (!["all", "mentions", "none"].includes(level))
      return json(422, { detail: "Unknown level" });
    of(c).notify.set(`${userId}:${channelId}`, {
      level,
      muted: muted === true,
      muted_until,
    });
    return json(204);
  });

  route("POST", "/channels/sections", (req, userId, c) => {
    if (!managerOf(c, userId)) return forbid();
    const name = req.json?.name;
    if (typeof name !== "string" || !name.trim() || name.length > 60)
      return json(422, {
        detail: "A section needs a name of at most 60 characters",
      });
    const section = service.section(c.id, name.trim());
    tellList(c);
    return json(200, section);
  });

  route(
    "DELETE",
    "/channels/sections/([^/]+)",
    (req, userId, c, [sectionId]) => {
      if (!managerOf(c, userId)) return forbid();
      const s = of(c);
      const ordered = [...s.sections].sort((a, b) => a.position - b.position);
      const at = ordered.findIndex((x) => x.id === sectionId);
      if (at <= 0)
        return json(at === 0 ? 422 : 404, {
          detail: at === 0 ? "Main stays" : "Section not found",
        });
      // Its channels go to the end of the section above, in their order.
      const above = ordered[at - 1];
      const moving = s.channels.filter((ch) => ch.section_id === sectionId);
      for (const ch of moving) ch.section_id = above.id;
      s.channels = [
        ...s.channels.filter((ch) => !moving.includes(ch)),
        ...moving,
      ];
      s.sections = s.sections.filter((x) => x.id !== sectionId);
      tellList(c);
      return json(204);
    },
  );

  route(
    "PATCH",
    "/channels/sections/([^/]+)",
    (req, userId, c, [sectionId]) => {
      if (!managerOf(c, userId)) return forbid();
      const section = of(c).sections.find((x) => x.id === sectionId);
      if (!section) return json(404, { detail: "Section not found" });
      const name = req.json?.name;
      if (typeof name !== "string" || !name.trim() || name.length > 60)
        return json(422, {
          detail: "A section needs a name of at most 60 characters",
        });
      section.name = name.trim();
      tellList(c);
      return json(204);
    },
  );

  // The order of the sections after "Main", or one channel put at a position of a section (the
  // channel list's order is the order within each section).
  route("PUT", "/channels/arrangement", (req, userId, c) => {
    if (!managerOf(c, userId)) return forbid();
    const s = of(c);
    const body = req.json ?? {};
    if (Array.isArray(body.section_order)) {
      const others = s.sections.filter((x) => x.id !== "main");
      if (
        body.section_order.length !== others.length ||
        !others.every((x) => body.section_order.includes(x.id))
      )
        return json(422, { detail: "The order must name every section" });
      for (const x of others) x.position = body.section_order.indexOf(x.id) + 1;
    } else {
      const { channel_id, section_id, position } = body;
      const at = s.channels.findIndex((x) => x.id === channel_id);
      if (at < 0) return json(404, { detail: "Channel not found" });
      if (!s.sections.some((x) => x.id === section_id))
        return json(422, { detail: "Section not found" });
      if (!Number.isInteger(position) || position < 0)
        return json(422, { detail: "A position is a whole number" });
      const [channel] = s.channels.splice(at, 1);
      channel.section_id = section_id;
      const mates = s.channels.filter((x) => x.section_id === section_id);
      const before = mates[Math.min(position, mates.length)];
      s.channels.splice(
        before ? s.channels.indexOf(before) : s.channels.length,
        0,
        channel,
      );
    }
    tellList(c);
    return json(204);
  });

  // A copy of a channel (with its messages) in another group the user manages; `move` removes
  // it from this one.
  route("POST", "/channels/([^/]+)/transfer", (req, userId, c, [channelId]) => {
    if (!managerOf(c, userId)) return forbid();
    const channel = of(c).channels.find((x) => x.id === channelId);
    if (!channel) return json(404, { detail: "Channel not found" });
    const target = groups.communities.get(req.json?.target_community_id);
    if (!target || target.id === c.id || !managerOf(target, userId))
      return forbid("You can only copy a channel to a group you run");
    const { id: _id, section_id: _s, ...fields } = channel;
    const made = service.add(target.id, userId, {
      ...structuredClone(fields),
    });
    place(target, made.id).messages.push(
      ...place(c, channelId).messages.map((m) => ({
        ...structuredClone(m),
        community_id: target.id,
        channel_id: made.id,
      })),
    );
    if (req.json?.move === true) {
      const s = of(c);
      s.channels = s.channels.filter((x) => x.id !== channelId);
      s.places.delete(channelId);
      tellList(c, channelId);
    }
    tellList(target, made.id);
    return json(200, { id: made.id });
  });

  // --- messages of a place ---------------------------------------------------------------------

  placeRoute("GET", "/messages", (req, userId, c, placeId) => {
    const p = place(c, placeId);
    const q = req.query;
    if (
      q.since_revision !== undefined &&
      Number(q.since_revision) === p.revision
    )
      return json(200, { unchanged: true, revision: p.revision });
    const limit = Math.min(Number(q.limit ?? 50) || 50, PAGE_LIMIT);
    const top = p.messages.filter((m) => !m.parent_message_id && !m.deleted_at);
    let from = Math.max(0, top.length - limit);
    let to = top.length;
    const at = (mid) => top.findIndex((m) => m.id === mid);
    if (q.before_message_id) {
      to = Math.max(0, at(q.before_message_id));
      from = Math.max(0, to - limit);
    } else if (q.after_message_id) {
      from = at(q.after_message_id) + 1;
      to = Math.min(top.length, from + limit);
    } else if (q.around_message_id) {
      const middle = at(q.around_message_id);
      if (middle < 0) return json(404, { detail: "No such message" });
      from = Math.max(0, middle - Math.floor(limit / 2));
      to = Math.min(top.length, from + limit);
    }
    const page = top.slice(from, to).map((m) => messageView(m, userId));
    const body = { messages: page, revision: p.revision, has_older: from > 0 };
    if (q.compact === "true") {
      body.read_receipts = [];
      for (const m of body.messages) m.read_receipt_indices = [];
    }
    return json(200, body);
  });

  placeRoute("POST", "/messages", (req, userId, c, placeId) => {
    const { body, client_message_id = null } = req.json ?? {};
    if (typeof body !== "string" || !body.trim())
      return json(422, { detail: "A message needs a body" });
    return json(
      200,
      messageView(post(c, placeId, userId, body, client_message_id), userId),
    );
  });

  // Files sent with messages, by attachment id: `{ communityId, placeId, data, type }`.
  const files = new Map();
  placeRoute("POST", "/messages/media", (req, userId, c, placeId) => {
    if (!req.form) return json(422, { detail: "Expected multipart/form-data" });
    const sent = formFiles(req.form, "files");
    if (sent.length === 0) return json(422, { detail: "No files" });
    const attachments = sent.map((f) => {
      const fileId = id("att");
      files.set(fileId, {
        communityId: c.id,
        placeId,
        data: f.data,
        type: f.type ?? "",
      });
      const type = f.type ?? "";
      return {
        id: fileId,
        filename: f.filename,
        media_type: type.startsWith("image/")
          ? "image"
          : type.startsWith("video/")
            ? "video"
            : "file",
        size_bytes: f.data.length,
      };
    });
    const message = post(
      c,
      placeId,
      userId,
      formField(req.form, "body") ?? "",
      formField(req.form, "client_message_id") ?? null,
      attachments,
    );
    return json(200, messageView(message, userId));
  });

  placeRoute(
    "GET",
    "/attachments/([^/]+)/content",
    (req, userId, c, placeId, [fileId]) => {
      const f = files.get(fileId);
      if (!f || f.communityId !== c.id || f.placeId !== placeId)
        return json(404, { detail: "No such file" });
      return {
        status: 200,
        body: f.data,
        headers: { "content-type": f.type || "application/octet-stream" },
      };
    },
  );

  const findMessage = (c, placeId, messageId) =>
    place(c, placeId).messages.find((m) => m.id === messageId && !m.deleted_at);

  placeRoute(
    "GET",
    "/messages/([^/]+)",
    (req, userId, c, placeId, [messageId]) => {
      const m = findMessage(c, placeId, messageId);
      return m
        ? json(200, messageView(m, userId))
        : json(404, { detail: "No such message" });
    },
  );

  placeRoute(
    "PATCH",
    "/messages/([^/]+)",
    (req, userId, c, placeId, [messageId]) => {
      const m = findMessage(c, placeId, messageId);
      if (!m) return json(404, { detail: "No such message" });
      if (m.sender_id !== userId)
        return forbid("Only the sender edits a message");
      const body = req.json?.body;
      if (typeof body !== "string" || !body.trim())
        return json(422, { detail: "A message needs a body" });
      m.body = service.editSuffix ? body + service.editSuffix : body;
      m.edited_at = m.updated_at = now();
      updated(c, placeId, m);
      return json(200, messageView(m, userId));
    },
  );

  placeRoute(
    "DELETE",
    "/messages/([^/]+)",
    (req, userId, c, placeId, [messageId]) => {
      const p = place(c, placeId);
      const m = findMessage(c, placeId, messageId);
      if (!m) return json(404, { detail: "No such message" });
      if (m.sender_id !== userId && !managerOf(c, userId)) return forbid();
      const at = now();
      m.deleted_at = at;
      for (const r of p.messages)
        if (r.parent_message_id === m.id) r.deleted_at = at;
      const parent = m.parent_message_id
        ? p.messages.find((x) => x.id === m.parent_message_id)
        : null;
      if (parent) parent.reply_count = Math.max(0, parent.reply_count - 1);
      p.revision += 1;
      tell(c, placeId, () => ({
        type: `${prefix(placeId)}message.deleted`,
        community_id: c.id,
        channel_id: channelIdOf(placeId),
        message_id: m.id,
        parent_message_id: m.parent_message_id,
      }));
      return json(204);
    },
  );

  placeRoute(
    "PUT",
    "/messages/([^/]+)/reactions",
    (req, userId, c, placeId, [messageId]) => {
      if (service.failReactions)
        return json(500, { detail: "Reactions are down" });
      const m = findMessage(c, placeId, messageId);
      const emoji = req.json?.emoji;
      if (!m) return json(404, { detail: "No such message" });
      if (typeof emoji !== "string" || !emoji)
        return json(422, { detail: "An emoji is needed" });
      let r = m.reactions.find((x) => x.emoji === emoji);
      if (!r) m.reactions.push((r = { emoji, by: [] }));
      if (!r.by.includes(userId)) r.by.push(userId);
      updated(c, placeId, m);
      return json(200, { message: messageView(m, userId) });
    },
  );

  placeRoute(
    "DELETE",
    "/messages/([^/]+)/reactions",
    (req, userId, c, placeId, [messageId]) => {
      if (service.failReactions)
        return json(500, { detail: "Reactions are down" });
      const m = findMessage(c, placeId, messageId);
      if (!m) return json(404, { detail: "No such message" });
      const r = m.reactions.find((x) => x.emoji === req.query.emoji);
      if (r) r.by = r.by.filter((u) => u !== userId);
      m.reactions = m.reactions.filter((x) => x.by.length > 0);
      updated(c, placeId, m);
      return json(200, { message: messageView(m, userId) });
    },
  );

  placeRoute(
    "GET",
    "/messages/([^/]+)/replies",
    (req, userId, c, placeId, [messageId]) => {
      const all = place(c, placeId).messages.filter(
        (m) => m.parent_message_id === messageId && !m.deleted_at,
      );
      const limit = Math.min(Number(req.query.limit ?? 50) || 50, PAGE_LIMIT);
      let to = all.length;
      if (req.query.before_message_id)
        to = Math.max(
          0,
          all.findIndex((m) => m.id === req.query.before_message_id),
        );
      const from = Math.max(0, to - limit);
      return json(200, {
        replies: all.slice(from, to).map((m) => messageView(m, userId)),
        has_older: from > 0,
      });
    },
  );

  placeRoute(
    "POST",
    "/messages/([^/]+)/replies",
    (req, userId, c, placeId, [messageId]) => {
      const { body, client_message_id = null } = req.json ?? {};
      if (typeof body !== "string" || !body.trim())
        return json(422, { detail: "A reply needs a body" });
      const made = reply(
        c,
        placeId,
        messageId,
        userId,
        body,
        client_message_id,
      );
      if (!made) return json(404, { detail: "No such message" });
      return json(200, {
        message: messageView(made.message, userId),
        parent_message: messageView(made.parent, userId),
      });
    },
  );

  placeRoute(
    "PUT",
    "/messages/([^/]+)/pin",
    (req, userId, c, placeId, [messageId]) => {
      if (!managerOf(c, userId)) return forbid();
      const m = findMessage(c, placeId, messageId);
      if (!m) return json(404, { detail: "No such message" });
      m.pinned = req.json?.pinned === true;
      m.updated_at = now();
      updated(c, placeId, m);
      return json(204);
    },
  );

  placeRoute(
    "POST",
    "/messages/([^/]+)/report",
    (req, userId, c, placeId, [messageId]) => {
      const m = findMessage(c, placeId, messageId);
      if (!m) return json(404, { detail: "No such message" });
      if (m.sender_id === userId)
        return json(422, { detail: "You can't report your own message" });
      const reason = req.json?.reason;
      if (typeof reason !== "string" || !reason)
        return json(422, { detail: "A report needs a reason" });
      service.reports.push({
        communityId: c.id,
        placeId,
        messageId,
        userId,
        reason,
      });
      return json(204);
    },
  );

  // A message and its thread go to another text channel the user sees: the sender, owners and
  // admins may.
  placeRoute(
    "POST",
    "/messages/([^/]+)/move",
    (req, userId, c, placeId, [messageId]) => {
      const m = findMessage(c, placeId, messageId);
      if (!m || m.parent_message_id)
        return json(404, { detail: "No such message" });
      if (m.sender_id !== userId && !managerOf(c, userId)) return forbid();
      const targetId = req.json?.channel_id;
      const target = of(c).channels.find((x) => x.id === targetId);
      if (
        !target ||
        target.kind !== "text" ||
        targetId === placeId ||
        !canSee(target, userId)
      )
        return json(422, { detail: "There's no such text channel" });
      const from = place(c, placeId);
      const to = place(c, targetId);
      const moving = from.messages.filter(
        (x) => x.id === m.id || x.parent_message_id === m.id,
      );
      from.messages.splice(
        0,
        from.messages.length,
        ...from.messages.filter((x) => !moving.includes(x)),
      );
      const at = now();
      for (const x of moving) {
        x.channel_id = targetId;
        x.moved_at = at;
      }
      to.messages.push(...moving);
      to.messages.sort((a, b) => a.created_at.localeCompare(b.created_at));
      from.revision += 1;
      to.revision += 1;
      tell(c, placeId, () => ({
        type: `${prefix(placeId)}message.deleted`,
        community_id: c.id,
        channel_id: channelIdOf(placeId),
        message_id: m.id,
        parent_message_id: null,
      }));
      tell(c, targetId, (u) => ({
        type: "community.channel.message.created",
        community_id: c.id,
        channel_id: targetId,
        message: messageView(m, u),
      }));
      return json(204);
    },
  );

  placeRoute("GET", "/pins", (req, userId, c, placeId) =>
    json(200, {
      messages: place(c, placeId)
        .messages.filter((m) => m.pinned && !m.deleted_at)
        .map((m) => messageView(m, userId)),
    }),
  );

  placeRoute("POST", "/read", (req, userId, c, placeId) => {
    const p = place(c, placeId);
    const m = p.messages.find((x) => x.id === req.json?.last_read_message_id);
    if (!m) return json(404, { detail: "No such message" });
    const before = p.reads.get(userId);
    const readAt = !before || m.created_at > before ? m.created_at : before;
    p.reads.set(userId, readAt);
    if (placeId === CHAT) {
      const member = c.members.get(userId);
      if (!member.last_read_at || readAt > member.last_read_at)
        member.last_read_at = readAt;
    }
    send(userId, {
      type: `${prefix(placeId)}read`,
      community_id: c.id,
      channel_id: channelIdOf(placeId),
      reader_id: userId,
      read_at: readAt,
      community_unread: unreadFor(c, placeId, userId),
    });
    return json(204);
  });

  // --- the socket's sends and typing -------------------------------------------------------------

  dms.frameHandlers.push((userId, frame, conn) => {
    if (
      typeof frame.type !== "string" ||
      !frame.type.startsWith("community.channel.")
    )
      return;
    const c = groups.communities.get(frame.community_id);
    if (!c || c.members.get(userId)?.status !== "active") return;
    const placeId =
      frame.channel_id === null || frame.channel_id === CHAT
        ? CHAT
        : frame.channel_id;
    const p = place(c, placeId);
    if (!p) return;
    switch (frame.type) {
      case "community.channel.typing.started":
      case "community.channel.typing.stopped": {
        const kind = frame.type.endsWith("started")
          ? "typing.started"
          : "typing.stopped";
        for (const other of audience(c, placeId))
          if (other !== userId)
            send(other, {
              type: `${prefix(placeId)}${kind}`,
              community_id: c.id,
              channel_id: channelIdOf(placeId),
              user_id: userId,
              user: userView(userId),
            });
        break;
      }
      case "community.channel.message.send":
      case "community.channel.thread.reply.send": {
        const isReply = frame.type.includes("thread");
        if (typeof frame.body !== "string" || service.socketSends === "drop")
          break;
        if (service.socketSends === "fail") {
          conn.send({
            type: `${prefix(placeId)}${isReply ? "thread.reply" : "message"}.send.failed`,
            client_message_id: frame.client_message_id,
            detail: "Failed on purpose",
          });
          break;
        }
        if (isReply)
          reply(
            c,
            placeId,
            frame.parent_message_id,
            userId,
            frame.body,
            frame.client_message_id ?? null,
          );
        else
          post(c, placeId, userId, frame.body, frame.client_message_id ?? null);
        break;
      }
      default:
        break;
    }
  });

  return service;
}
