// The direct-message side of the fake service as a model: users signed in by bearer token,
// conversations between two of them, their messages (a POST stores, a later GET and the other
// member's socket see it), read marks, single-use socket tickets and the realtime socket at
// /api/dms/ws with its snapshot, pings, typing, quiet asks and message sends.
//
//   const dms = installDms(fake, { accounts: [{ token, user }, { token: t2, user: u2 }] });
//   const c = dms.conversation("u1", "u2");
//   dms.socketSends = "unconfirmed";     // store socket sends but never echo them to the sender
//   dms.idempotent = false;              // a repeated client_message_id stores a second message
//   dms.closeSockets("u1", 1006);        // or 1008: the ticket or session is no longer good
//   dms.push("u1", { type: "community.unread", community_id: "g1", unread: 2 });
//   dms.seed(c.id, "u2", 100);          // 100 messages from u2, oldest first
//   dms.blocks / dms.reports / dms.commonGround.set("u2", card)
// Replies, reactions, edits, deletes, blocks and reports are kept too: a blocked sender's message
// is refused, and every change is told to both members' sockets.
import { randomUUID } from "node:crypto";
import { formField, formFiles } from "./multipart.mjs";

const json = (status, value) => ({ status, json: value });
const unauthorised = () => json(401, { detail: "Not authenticated" });

export function installDms(fake, { accounts = [], idempotent = true } = {}) {
  const users = new Map(accounts.map((a) => [a.user.id, a.user]));
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const conversations = new Map();
  const tickets = new Map();
  const sockets = new Map();
  let clock = Date.UTC(2026, 0, 5, 9, 0, 0);
  let nextId = 1;

  // One fixed ISO form, strictly increasing, so stored times always order as they were made.
  const now = () => new Date((clock = Math.max(clock + 1, Date.now()))).toISOString();

  const service = {
    idempotent,
    /**
     * What the socket does with `dm.message.send` and `dm.thread.reply.send`: "store" (store and
     * tell both members), "unconfirmed" (store and tell only the other member), "drop" (ignore),
     * or "fail" (answer the matching `.send.failed`).
     */
    socketSends: "store",
    /** The quiet ask's answer (the `id` is added), or null to leave asks unanswered. */
    quietAnswer: { quiet: true },
    /** Every ticket issued, with whether it was used and by which socket (in order). */
    issuedTickets: [],
    /** Frames received over the socket, each `{ userId, frame, at }`. */
    received: [],
    /** Socket connections opened, each `{ userId, ticket, leadMs, at }` (refused ones with `refused`). */
    connections: [],
    /** Blocks as `blocker:blocked` texts. */
    blocks: new Set(),
    /** Reports received, each `{ userId, messageId, reason, details }`. */
    reports: [],
    /** The common-ground card of a person, by user id. */
    commonGround: new Map(),
    /** Custom emoji of direct messages. */
    emojis: [],
    /** Other models' handlers of frames this model does not know, each `(userId, frame, conn)`. */
    frameHandlers: [],
    /** The `Range` header of every read of a signed video address (null for a whole read). */
    streamRanges: [],

    /** Stores `n` text messages from `senderId`, without telling any socket. */
    seed(conversationId, senderId, n) {
      const made = [];
      for (let i = 1; i <= n; i++) made.push(service.store(conversationId, senderId, { body: `Message ${i}` }, "*"));
      return made;
    },
    user(id) {
      return users.get(id);
    },
    conversation(a, b, fields = {}) {
      const existing = [...conversations.values()].find((c) => c.members.has(a) && c.members.has(b));
      if (existing) return existing;
      const at = now();
      const c = {
        id: fields.id ?? `c${nextId++}`,
        members: new Map([a, b].map((id) => [id, { user_id: id, last_read_at: null, read_receipts_enabled: true }])),
        messages: [],
        created_at: at,
        updated_at: at,
      };
      conversations.set(c.id, c);
      return c;
    },
    messages(conversationId) {
      return conversations.get(conversationId)?.messages ?? [];
    },
    setReceipts(userId, enabled) {
      for (const c of conversations.values()) {
        const member = c.members.get(userId);
        if (member) member.read_receipts_enabled = enabled;
      }
    },
    /** Stores a message as the service does and tells the members' sockets (all, or all but `quietTo`). */
    store(
      conversationId,
      senderId,
      { body = "", client_message_id = null, reply_to_message_id = null, attachments = [] } = {},
      quietTo = null,
    ) {
      const c = conversations.get(conversationId);
      if (service.idempotent && client_message_id) {
        const known = c.messages.find((m) => m.sender_id === senderId && m.client_message_id === client_message_id);
        if (known) return known;
      }
      const message = {
        ...messageFrom(c, senderId, { body, client_message_id, attachments }),
        reply_to_message_id,
        reply_to: quoteOf(c, reply_to_message_id),
      };
      const at = message.created_at;
      c.messages.push(message);
      c.updated_at = at;
      for (const memberId of c.members.keys()) {
        if (memberId === quietTo || quietTo === "*") continue;
        service.push(memberId, {
          type: "dm.message.created",
          conversation_id: c.id,
          message,
          conversation: view(c, memberId),
        });
      }
      return message;
    },
    /** Stores a thread reply and tells both members. */
    reply(conversationId, parentId, senderId, { body = "", client_message_id = null, attachments = [] } = {}) {
      const c = conversations.get(conversationId);
      const parent = c.messages.find((m) => m.id === parentId && !m.deleted_at);
      if (!parent) return null;
      c.replies ??= new Map();
      const list = c.replies.get(parentId) ?? [];
      if (service.idempotent && client_message_id) {
        const known = list.find((m) => m.sender_id === senderId && m.client_message_id === client_message_id);
        if (known) return { message: known, parent_message: parent };
      }
      const message = {
        ...messageFrom(c, senderId, { body, client_message_id, attachments }),
        parent_message_id: parentId,
      };
      list.push(message);
      c.replies.set(parentId, list);
      parent.reply_count = list.filter((m) => !m.deleted_at).length;
      for (const memberId of c.members.keys())
        service.push(memberId, {
          type: "dm.thread.reply.created",
          conversation_id: c.id,
          parent_message_id: parentId,
          parent_message: parent,
          message,
          conversation: view(c, memberId),
        });
      return { message, parent_message: parent };
    },
    /** Sends a frame to every open socket of a user. */
    push(userId, frame) {
      for (const conn of sockets.get(userId) ?? []) conn.send(frame);
    },
    openSockets(userId) {
      return (sockets.get(userId) ?? []).length;
    },
    closeSockets(userId, code) {
      for (const conn of [...(sockets.get(userId) ?? [])]) conn.close(code);
    },
    /** Ends the user's sockets without a close frame (the page sees 1006). */
    dropSockets(userId) {
      for (const conn of [...(sockets.get(userId) ?? [])]) conn.drop();
    },
  };

  function rememberFile(c, f) {
    const id = `a${nextId++}`;
    files.set(id, { id, conversation: c, data: f.data, type: f.type ?? "" });
    return id;
  }

  /** A new message of `senderId` in one fixed form, stamped now. */
  function messageFrom(c, senderId, { body, client_message_id, attachments }) {
    const at = now();
    const sender = users.get(senderId) ?? {};
    return {
      id: `m${nextId++}`,
      conversation_id: c.id,
      parent_message_id: null,
      sender_id: senderId,
      sender: { display_name: sender.display_name ?? null, username: sender.username ?? null, avatar_url: null },
      body,
      client_message_id,
      created_at: at,
      updated_at: at,
      edited_at: null,
      deleted_at: null,
      reply_count: 0,
      reactions: [],
      attachments,
      reply_to_message_id: null,
    };
  }

  const blocked = (a, b) => service.blocks.has(`${a}:${b}`) || service.blocks.has(`${b}:${a}`);
  const peerOf = (c, userId) => [...c.members.keys()].find((id) => id !== userId) ?? userId;
  const tellBoth = (c, frame) => {
    for (const memberId of c.members.keys()) service.push(memberId, frame);
  };
  /** A message as the viewer sees it: reactions counted, with whether the viewer reacted. */
  const shown = (m, userId) => ({
    ...m,
    reactions: (m.reactions ?? []).map((r) => ({
      emoji: r.emoji,
      count: r.by.length,
      reacted_by_me: r.by.includes(userId),
    })),
  });
  const findMessage = (c, id) =>
    c.messages.find((m) => m.id === id) ?? [...(c.replies?.values() ?? [])].flat().find((m) => m.id === id);
  const quoteOf = (c, id) => {
    const m = id ? c.messages.find((x) => x.id === id) : null;
    if (!m) return null;
    return {
      id: m.id,
      sender_id: m.sender_id,
      sender: m.sender,
      excerpt: m.deleted_at ? "" : (m.body ?? "").replace(/\s+/g, " ").trim(),
      has_attachments: (m.attachments ?? []).length > 0,
      deleted: !!m.deleted_at,
    };
  };

  function userOf(req) {
    const header = req.headers.authorization ?? "";
    return header.startsWith("Bearer ") ? tokens.get(header.slice(7)) : undefined;
  }

  function unread(c, userId) {
    const member = c.members.get(userId);
    return c.messages.filter(
      (m) => m.sender_id !== userId && !m.deleted_at && (!member.last_read_at || m.created_at > member.last_read_at),
    ).length;
  }

  function view(c, userId) {
    const peerId = [...c.members.keys()].find((id) => id !== userId) ?? userId;
    const peer = users.get(peerId) ?? { id: peerId };
    const last = c.messages.at(-1) ?? null;
    return {
      id: c.id,
      peer: {
        id: peer.id,
        display_name: peer.display_name ?? null,
        username: peer.username ?? null,
        avatar_url: null,
      },
      members: [...c.members.values()].map((m) => ({ ...m })),
      last_message: last,
      last_message_id: last?.id ?? null,
      last_message_at: last?.created_at ?? null,
      unread_count: unread(c, userId),
      updated_at: c.updated_at,
      created_at: c.created_at,
    };
  }

  // Every route checks the bearer token and that the user is a member of the conversation.
  const route = (method, pattern, handler) =>
    fake.on(method, pattern, (req) => {
      const userId = userOf(req);
      if (!userId) return unauthorised();
      const groups = pattern.exec(req.path)?.slice(1).map(decodeURIComponent) ?? [];
      const inConversation = req.path.startsWith("/api/dms/conversations/") && groups[0] !== undefined;
      const c = inConversation ? conversations.get(groups[0]) : undefined;
      if (inConversation && (!c || !c.members.has(userId))) return json(404, { detail: "Conversation not found" });
      return handler(req, userId, c, groups);
    });

  route("POST", /^\/api\/dms\/realtime-token$/, (req, userId) => {
    const ticket = randomUUID();
    tickets.set(ticket, userId);
    service.issuedTickets.push({ ticket, userId, used: false });
    return json(200, { token: ticket });
  });

  route("GET", /^\/api\/dms\/conversations$/, (req, userId) => {
    const limit = Number(req.query.limit ?? 50);
    const offset = Number(req.query.offset ?? 0);
    const mine = [...conversations.values()]
      .filter((c) => c.members.has(userId))
      .sort((a, b) => (a.updated_at < b.updated_at ? 1 : -1))
      .slice(offset, offset + limit);
    return json(
      200,
      mine.map((c) => view(c, userId)),
    );
  });

  route("POST", /^\/api\/dms\/conversations$/, (req, userId) => {
    const { recipient_id, recipient_username } = req.json ?? {};
    const recipient = recipient_id
      ? users.get(recipient_id)
      : [...users.values()].find((u) => u.username && u.username === recipient_username);
    if (!recipient || recipient.id === userId) return json(404, { detail: "User not found" });
    const known = [...conversations.values()].some((c) => c.members.has(userId) && c.members.has(recipient.id));
    const c = service.conversation(userId, recipient.id);
    if (!known)
      service.push(recipient.id, {
        type: "dm.conversation.created",
        recipient_conversation: view(c, recipient.id),
      });
    return json(200, view(c, userId));
  });

  route("GET", /^\/api\/dms\/conversations\/([^/]+)$/, (req, userId, c) => json(200, view(c, userId)));

  route("GET", /^\/api\/dms\/conversations\/([^/]+)\/messages$/, (req, userId, c) => {
    const limit = Number(req.query.limit ?? 50);
    let list = c.messages.filter((m) => !m.deleted_at);
    if (req.query.before_message_id) {
      const at = list.findIndex((m) => m.id === req.query.before_message_id);
      list = at === -1 ? [] : list.slice(0, at);
    }
    return json(
      200,
      list.slice(-limit).map((m) => shown({ ...m, reply_to: quoteOf(c, m.reply_to_message_id) }, userId)),
    );
  });

  route("POST", /^\/api\/dms\/conversations\/([^/]+)\/messages$/, (req, userId, c) => {
    const { body, client_message_id, reply_to_message_id } = req.json ?? {};
    if (typeof body !== "string" || !body.trim()) return json(422, { detail: "A message needs a body" });
    if (blocked(userId, peerOf(c, userId))) return json(403, { detail: "You can't message this person" });
    const stored = service.store(c.id, userId, {
      body,
      client_message_id,
      reply_to_message_id,
    });
    return json(200, {
      ...stored,
      reply_to: quoteOf(c, stored.reply_to_message_id),
    });
  });

  route("POST", /^\/api\/dms\/conversations\/([^/]+)\/messages\/media$/, (req, userId, c) => {
    if (!req.form) return json(422, { detail: "Expected multipart/form-data" });
    const attachments = mediaFiles(req, c);
    if (attachments.length === 0) return json(422, { detail: "No files" });
    if (blocked(userId, peerOf(c, userId))) return json(403, { detail: "You can't message this person" });
    return json(
      200,
      service.store(c.id, userId, {
        body: formField(req.form, "body") ?? "",
        client_message_id: formField(req.form, "client_message_id") ?? null,
        reply_to_message_id: formField(req.form, "reply_to_message_id") ?? null,
        attachments,
      }),
    );
  });

  /** Uploaded files by attachment id, with the conversation they were sent in. */
  const files = new Map();
  const mediaFiles = (req, c) =>
    formFiles(req.form, "files").map((f) => ({
      id: rememberFile(c, f),
      filename: f.filename,
      media_type: (f.type ?? "").startsWith("video/")
        ? "video"
        : (f.type ?? "").startsWith("image/")
          ? "image"
          : "file",
      size_bytes: f.data.length,
      width: null,
      height: null,
    }));

  route("GET", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)$/, (req, userId, c, [, mid]) => {
    const m = findMessage(c, mid);
    return m && !m.deleted_at ? json(200, shown(m, userId)) : json(404, { detail: "Message not found" });
  });

  route("PATCH", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)$/, (req, userId, c, [, mid]) => {
    const m = findMessage(c, mid);
    if (!m || m.deleted_at) return json(404, { detail: "Message not found" });
    if (m.sender_id !== userId) return json(403, { detail: "You can only edit your own messages" });
    const body = req.json?.body;
    if (typeof body !== "string" || !body.trim()) return json(422, { detail: "A message needs a body" });
    m.body = body;
    m.edited_at = m.updated_at = now();
    tellBoth(c, {
      type: "dm.message.updated",
      conversation_id: c.id,
      message: m,
    });
    return json(200, shown(m, userId));
  });

  route("DELETE", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)$/, (req, userId, c, [, mid]) => {
    const m = findMessage(c, mid);
    if (!m || m.deleted_at) return json(404, { detail: "Message not found" });
    if (m.sender_id !== userId) return json(403, { detail: "You can only delete your own messages" });
    m.deleted_at = m.updated_at = now();
    if (m.parent_message_id) {
      const parent = c.messages.find((x) => x.id === m.parent_message_id);
      if (parent) parent.reply_count = (c.replies.get(parent.id) ?? []).filter((x) => !x.deleted_at).length;
    }
    for (const memberId of c.members.keys())
      service.push(memberId, {
        type: "dm.message.deleted",
        conversation_id: c.id,
        message_id: m.id,
        parent_message_id: m.parent_message_id,
        conversation: view(c, memberId),
      });
    return json(200, shown(m, userId));
  });

  const react = (req, userId, c, mid, emoji, add) => {
    const m = findMessage(c, mid);
    if (!m || m.deleted_at) return json(404, { detail: "Message not found" });
    if (typeof emoji !== "string" || !emoji) return json(422, { detail: "An emoji is needed" });
    m.reactions ??= [];
    let r = m.reactions.find((x) => x.emoji === emoji);
    if (add) {
      if (!r) m.reactions.push((r = { emoji, by: [] }));
      if (!r.by.includes(userId)) r.by.push(userId);
    } else if (r) {
      r.by = r.by.filter((id) => id !== userId);
      if (r.by.length === 0) m.reactions = m.reactions.filter((x) => x !== r);
    }
    m.updated_at = now();
    for (const memberId of c.members.keys())
      service.push(memberId, {
        type: "dm.message.updated",
        conversation_id: c.id,
        message: shown(m, memberId),
      });
    return json(200, { message: shown(m, userId) });
  };
  route("PUT", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)\/reactions$/, (req, userId, c, [, mid]) =>
    react(req, userId, c, mid, req.json?.emoji, true),
  );
  route("DELETE", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)\/reactions$/, (req, userId, c, [, mid]) =>
    react(req, userId, c, mid, req.query.emoji, false),
  );

  route("GET", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)\/replies$/, (req, userId, c, [, mid]) => {
    const limit = Number(req.query.limit ?? 50);
    let list = (c.replies?.get(mid) ?? []).filter((m) => !m.deleted_at);
    if (req.query.before_message_id) {
      const at = list.findIndex((m) => m.id === req.query.before_message_id);
      list = at === -1 ? [] : list.slice(0, at);
    }
    return json(
      200,
      list.slice(-limit).map((m) => shown(m, userId)),
    );
  });

  route("POST", /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)\/replies$/, (req, userId, c, [, mid]) => {
    const { body, client_message_id } = req.json ?? {};
    if (typeof body !== "string" || !body.trim()) return json(422, { detail: "A message needs a body" });
    if (blocked(userId, peerOf(c, userId))) return json(403, { detail: "You can't message this person" });
    const answer = service.reply(c.id, mid, userId, {
      body,
      client_message_id: client_message_id ?? null,
    });
    return answer ? json(200, answer) : json(404, { detail: "Message not found" });
  });

  route(
    "POST",
    /^\/api\/dms\/conversations\/([^/]+)\/messages\/([^/]+)\/replies\/media$/,
    (req, userId, c, [, mid]) => {
      if (!req.form) return json(422, { detail: "Expected multipart/form-data" });
      const attachments = mediaFiles(req, c);
      if (attachments.length === 0) return json(422, { detail: "No files" });
      const answer = service.reply(c.id, mid, userId, {
        body: formField(req.form, "body") ?? "",
        client_message_id: formField(req.form, "client_message_id") ?? null,
        attachments,
      });
      return answer ? json(200, answer) : json(404, { detail: "Message not found" });
    },
  );

  route("GET", /^\/api\/dms\/blocks$/, (req, userId) =>
    json(
      200,
      [...service.blocks]
        .filter((b) => b.startsWith(`${userId}:`))
        .map((b) => ({ blocked_user_id: b.slice(userId.length + 1) })),
    ),
  );
  route("POST", /^\/api\/dms\/blocks\/([^/]+)$/, (req, userId) => {
    const other = decodeURIComponent(req.path.split("/").at(-1));
    if (!users.has(other) || other === userId) return json(404, { detail: "User not found" });
    service.blocks.add(`${userId}:${other}`);
    return json(200, {
      blocked_user_id: other,
      reason: req.json?.reason ?? null,
    });
  });
  route("DELETE", /^\/api\/dms\/blocks\/([^/]+)$/, (req, userId) => {
    service.blocks.delete(`${userId}:${decodeURIComponent(req.path.split("/").at(-1))}`);
    return json(200, { success: true });
  });

  route("POST", /^\/api\/dms\/messages\/([^/]+)\/report$/, (req, userId) => {
    const messageId = decodeURIComponent(req.path.split("/").at(-2));
    const mine = [...conversations.values()].filter((c) => c.members.has(userId));
    const m = mine.map((c) => findMessage(c, messageId)).find(Boolean);
    if (!m) return json(404, { detail: "Message not found" });
    if (m.sender_id === userId) return json(422, { detail: "You can't report your own message" });
    service.reports.push({
      userId,
      messageId,
      reason: req.json?.reason ?? null,
      details: req.json?.details ?? null,
    });
    return json(200, { success: true });
  });

  route("GET", /^\/api\/dms\/recipients$/, (req, userId) => {
    const q = String(req.query.q ?? "")
      .replace(/^@/, "")
      .toLowerCase();
    const limit = Number(req.query.limit ?? 8);
    const results = [...users.values()]
      .filter((u) => u.id !== userId)
      .filter(
        (u) => !q || (u.username ?? "").toLowerCase().includes(q) || (u.display_name ?? "").toLowerCase().includes(q),
      )
      .slice(0, limit)
      .map((u) => ({
        id: u.id,
        username: u.username ?? null,
        display_name: u.display_name ?? null,
        avatar_url: null,
      }));
    return json(200, { results });
  });

  route("GET", /^\/api\/dms\/users\/([^/]+)\/common-ground$/, (req) => {
    const other = decodeURIComponent(req.path.split("/").at(-2));
    return json(
      200,
      service.commonGround.get(other) ?? {
        user_id: other,
        shared_groups: [],
        shared_interests: [],
      },
    );
  });

  route("GET", /^\/api\/dms\/attachments\/([^/]+)\/content$/, (req, userId) => {
    const file = files.get(decodeURIComponent(req.path.split("/").at(-2)));
    if (!file || !file.conversation.members.has(userId)) return json(404, { detail: "Attachment not found" });
    return { status: 200, body: file.data, headers: { "Content-Type": file.type || "application/octet-stream" } };
  });

  // A video plays from a signed address (the element sends no bearer token), good for one file
  // and served in byte ranges as a media element asks for them.
  const streams = new Map();
  route("GET", /^\/api\/dms\/attachments\/([^/]+)\/stream$/, (req, userId, c, [id]) => {
    const file = files.get(id);
    if (!file || !file.conversation.members.has(userId)) return json(404, { detail: "Attachment not found" });
    const signature = randomUUID();
    streams.set(signature, file);
    return json(200, { url: `${fake.origin}/api/dms/media/${encodeURIComponent(id)}?sig=${signature}` });
  });
  fake.on("GET", /^\/api\/dms\/media\/([^/]+)$/, (req) => {
    const file = streams.get(req.query.sig ?? "");
    if (!file || file.id !== decodeURIComponent(req.path.split("/").at(-1))) return { status: 403, body: "" };
    service.streamRanges.push(req.headers.range ?? null);
    return byteRange(file.data, file.type, req.headers.range);
  });

  route("GET", /^\/api\/dms\/emojis$/, () => json(200, service.emojis));

  route("POST", /^\/api\/dms\/conversations\/([^/]+)\/read$/, (req, userId, c) => {
    const markId = req.json?.last_read_message_id ?? null;
    const mark = markId === null ? c.messages.at(-1) : c.messages.find((m) => m.id === markId);
    if (markId !== null && !mark) return json(404, { detail: "Message not found" });
    const member = c.members.get(userId);
    const at = mark ? mark.created_at : now();
    if (!member.last_read_at || at > member.last_read_at) member.last_read_at = at;
    for (const memberId of c.members.keys()) {
      service.push(memberId, {
        type: "dm.thread.read",
        conversation_id: c.id,
        reader_id: userId,
        last_read_message_id: mark?.id ?? null,
        last_read_at: member.last_read_at,
      });
    }
    return json(200, { success: true });
  });

  fake.webSocket("/api/dms/ws", (conn) => {
    const query = new URL(conn.url, "http://fake").searchParams;
    const ticket = query.get("ticket") ?? "";
    const userId = tickets.get(ticket);
    const leadMs = query.has("lead_ms") ? Number(query.get("lead_ms")) : null;
    // Single use: a ticket is gone once a socket presented it.
    tickets.delete(ticket);
    const issued = service.issuedTickets.find((t) => t.ticket === ticket);
    if (issued) issued.used = true;
    if (!userId) {
      service.connections.push({
        userId: null,
        ticket,
        leadMs,
        at: Date.now(),
        refused: true,
      });
      conn.close(1008);
      return;
    }
    service.connections.push({ userId, ticket, leadMs, at: Date.now() });
    const mine = sockets.get(userId) ?? [];
    mine.push(conn);
    sockets.set(userId, mine);
    conn.on("close", () => {
      const list = sockets.get(userId) ?? [];
      const at = list.indexOf(conn);
      if (at >= 0) list.splice(at, 1);
    });
    conn.send({
      type: "dm.presence.snapshot",
      online_user_ids: [...sockets.keys()].filter((id) => sockets.get(id).length > 0),
      away_user_ids: [],
      quiet: false,
    });
    conn.on("message", (text) => {
      let frame;
      try {
        frame = JSON.parse(text);
      } catch {
        return;
      }
      service.received.push({ userId, frame, at: Date.now() });
      const c = frame.conversation_id !== undefined ? conversations.get(frame.conversation_id) : undefined;
      const member = c?.members.has(userId);
      switch (frame.type) {
        case "dm.quiet.ask":
          if (service.quietAnswer)
            conn.send({
              type: "dm.quiet.answer",
              id: frame.id,
              ...service.quietAnswer,
            });
          break;
        case "dm.typing.started":
        case "dm.typing.stopped":
          if (!member) break;
          for (const other of c.members.keys())
            if (other !== userId)
              service.push(other, {
                type: frame.type,
                conversation_id: c.id,
                user_id: userId,
              });
          break;
        case "dm.message.send": {
          if (!member || typeof frame.body !== "string" || service.socketSends === "drop") break;
          if (service.socketSends === "fail" || blocked(userId, peerOf(c, userId))) {
            conn.send({
              type: "dm.message.send.failed",
              client_message_id: frame.client_message_id,
              detail: "Failed on purpose",
            });
            break;
          }
          service.store(
            c.id,
            userId,
            {
              body: frame.body,
              client_message_id: frame.client_message_id ?? null,
            },
            service.socketSends === "unconfirmed" ? userId : null,
          );
          break;
        }
        case "dm.thread.reply.send": {
          if (!member || typeof frame.body !== "string" || service.socketSends === "drop") break;
          if (service.socketSends === "fail" || blocked(userId, peerOf(c, userId))) {
            conn.send({
              type: "dm.thread.reply.send.failed",
              client_message_id: frame.client_message_id,
            });
            break;
          }
          service.reply(c.id, frame.parent_message_id, userId, {
            body: frame.body,
            client_message_id: frame.client_message_id ?? null,
          });
          break;
        }
        default:
          for (const handler of service.frameHandlers) handler(userId, frame, conn);
          break;
      }
    });
  });

  return service;
}

/** The answer to a read of `data` with an optional `Range: bytes=a-b` header (206, or 416). */
export function byteRange(data, type, range) {
  const headers = { "Content-Type": type || "application/octet-stream", "Accept-Ranges": "bytes" };
  const asked = /^bytes=(\d*)-(\d*)$/.exec(range ?? "");
  if (!asked) return { status: 200, body: data, headers };
  const size = data.length;
  let start = asked[1] === "" ? size - Number(asked[2]) : Number(asked[1]);
  let end = asked[1] === "" || asked[2] === "" ? size - 1 : Math.min(Number(asked[2]), size - 1);
  if (asked[1] === "" && asked[2] === "") start = size;
  start = Math.max(0, start);
  if (start >= size || end < start)
    return { status: 416, body: "", headers: { ...headers, "Content-Range": `bytes */${size}` } };
  return {
    status: 206,
    body: data.subarray(start, end + 1),
    headers: { ...headers, "Content-Range": `bytes ${start}-${end}/${size}` },
  };
}
