// The assistant's conversation endpoints for the fake service: conversations and their stored
// messages kept as the service keeps them (the default message page is the newest ones, oldest
// first), the turn state, and the turn stream, which each test plays by hand.
//
//   const service = installConversations(fake);
//   ... the page sends a message ...
//   const turn = await service.nextTurn();
//   turn.send({ type: "text", content: "A monad is " });
//   turn.hold();                      // later writes wait ...
//   turn.release();                   // ... and go out together
//   turn.storeReply();                // the service stores the reply (the text sent so far)
//   turn.dropMidEvent({ type: "text", content: "lost" });   // half an event, then a dead socket
//   turn.close();                     // or an ordinary end of stream
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const isoAt = (n) => new Date(Date.UTC(2025, 0, 1, 0, 0, n)).toISOString();

class Turn {
  constructor(service, request, res) {
    this.service = service;
    this.request = request;
    this.body = request.json ?? {};
    this.conversationId = this.body.conversation_id;
    this.sourceUserMessageId = this.body.source_user_message_id;
    this.res = res;
    this.text = "";
    this.running = true;
    this.held = null;
    this.ended = false;
    this.reply = null;
    res.on("close", () => {
      this.ended = true;
    });
  }
  write(text) {
    if (this.ended) return;
    if (this.held) this.held.push(text);
    else this.res.write(text);
  }
  raw(text) {
    this.write(text);
  }
  send(event) {
    if (event && event.type === "text" && typeof event.content === "string") this.text += event.content;
    this.write(`data: ${JSON.stringify(event)}\n\n`);
  }
  /** Writes wait until `release`. */
  hold() {
    this.held ??= [];
  }
  release() {
    const held = this.held ?? [];
    this.held = null;
    for (const text of held) this.write(text);
  }
  /** The service stores the reply (by default the text sent so far) and its turn ends. */
  storeReply(content = this.text, fields = {}) {
    this.reply = this.service.addMessage(this.conversationId, "assistant", content, fields);
    this.running = false;
    return this.reply;
  }
  /** The service gives up without a reply. */
  finish() {
    this.running = false;
  }
  /** Sends `done` for the stored reply and closes. */
  done() {
    this.send({ done: true, message_id: this.reply?.id ?? null });
    this.close();
  }
  /** Writes half of an event, then breaks the connection. */
  dropMidEvent(event = { type: "text", content: "never arrives" }) {
    this.release();
    const text = `data: ${JSON.stringify(event)}\n\n`;
    if (!this.ended) this.res.write(text.slice(0, Math.floor(text.length / 2)));
    this.ended = true;
    setTimeout(() => this.res.socket?.destroy(), 50);
  }
  close() {
    this.release();
    if (this.ended) return;
    this.ended = true;
    this.res.end();
  }
}

export function installConversations(fake, options = {}) {
  const userId = options.userId ?? "u1";
  const conversations = new Map();
  const messages = new Map();
  const turns = [];
  const waiting = [];
  let taken = 0;
  let clock = 0;
  let ids = 0;

  const service = {
    conversations,
    messages,
    turns,
    /** The turn state reported; null lets the model answer. */
    turnState: null,
    /** The answer to title generation. */
    titleAnswer: () => ({ updated: false, retry: false }),

    addConversation(fields) {
      const at = isoAt(++clock);
      const conversation = { title: fields.id, memory_private: false, user_id: userId, created_at: at, updated_at: at, ...fields };
      conversations.set(conversation.id, conversation);
      if (!messages.has(conversation.id)) messages.set(conversation.id, []);
      return conversation;
    },
    addMessage(conversationId, role, content, fields = {}) {
      const message = {
        id: `m${++ids}`,
        conversation_id: conversationId,
        role,
        content,
        created_at: isoAt(++clock),
        tool_calls: null,
        attachments: null,
        ...fields,
      };
      if (!messages.has(conversationId)) messages.set(conversationId, []);
      messages.get(conversationId).push(message);
      const conversation = conversations.get(conversationId);
      if (conversation) conversation.updated_at = message.created_at;
      return message;
    },
    /** The next turn the page asks for, once it arrived. */
    nextTurn() {
      const index = taken++;
      if (turns[index]) return Promise.resolve(turns[index]);
      return new Promise((resolve) => waiting.push({ index, resolve }));
    },
    runningTurn(conversationId) {
      return turns.find((t) => t.conversationId === conversationId && t.running);
    },
  };

  function modelTurnState(conversationId, source) {
    const running = service.runningTurn(conversationId);
    if (source) {
      const reply = turns.find((t) => t.sourceUserMessageId === source && t.reply)?.reply;
      return { active: !!running, message_id: reply ? reply.id : null };
    }
    const list = messages.get(conversationId) ?? [];
    return {
      active: !!running,
      unanswered: !running && list.at(-1)?.role === "user",
      job_id: running ? `job-${turns.indexOf(running) + 1}` : null,
      progress: running ? { content: running.text, tools: [], intent: null } : null,
    };
  }

  const missing = { status: 404, json: { detail: "Not Found" } };
  const idOf = (path, pattern) => decodeURIComponent(path.match(pattern)[1]);

  fake.on("POST", "/api/conversations/", (req) => {
    const body = req.json ?? {};
    const id = `c${conversations.size + 1}`;
    return { json: service.addConversation({ id, title: body.title, memory_private: body.memory_private === true }) };
  });
  fake.on("GET", "/api/conversations/", (req) => {
    const offset = Number(req.query.offset ?? 0);
    const limit = Number(req.query.limit ?? 50);
    const q = (req.query.q ?? "").toLowerCase();
    const all = [...conversations.values()]
      .filter((c) => !q || c.title.toLowerCase().includes(q))
      .sort((a, b) => b.updated_at.localeCompare(a.updated_at));
    return { json: all.slice(offset, offset + limit) };
  });
  fake.on("*", /^\/api\/conversations\/[^/]+$/, (req) => {
    const id = idOf(req.path, /^\/api\/conversations\/([^/]+)$/);
    const conversation = conversations.get(id);
    if (!conversation) return missing;
    if (req.method === "DELETE") {
      conversations.delete(id);
      messages.delete(id);
      return { status: 204 };
    }
    return { json: conversation };
  });
  // Added after the one-conversation route, so it is matched first.
  fake.on("GET", "/api/conversations/general", () => {
    const general = [...conversations.values()].find((c) => c.kind === "general");
    return { json: general ?? service.addConversation({ id: "general", kind: "general", title: "Pelloch" }) };
  });
  fake.on("*", /^\/api\/conversations\/[^/]+\/messages$/, (req) => {
    const id = idOf(req.path, /^\/api\/conversations\/([^/]+)\/messages$/);
    if (!conversations.has(id)) return missing;
    if (req.method === "POST") {
      const body = req.json ?? {};
      return { json: service.addMessage(id, body.role, body.content, { attachments: body.attachments ?? null }) };
    }
    let list = messages.get(id) ?? [];
    if (req.query.before) {
      const at = list.findIndex((m) => m.id === req.query.before);
      list = at >= 0 ? list.slice(0, at) : [];
    }
    const limit = req.query.limit ? Number(req.query.limit) : list.length;
    return { json: list.slice(Math.max(0, list.length - limit)) };
  });
  fake.on("PUT", /^\/api\/conversations\/[^/]+\/title$/, (req) => {
    const conversation = conversations.get(idOf(req.path, /^\/api\/conversations\/([^/]+)\/title$/));
    if (!conversation) return missing;
    conversation.title = req.query.title ?? conversation.title;
    return { json: { ok: true } };
  });
  fake.on("POST", /^\/api\/conversations\/[^/]+\/title\/generate$/, (req) => {
    const id = idOf(req.path, /^\/api\/conversations\/([^/]+)\/title\/generate$/);
    const answer = service.titleAnswer(req);
    if (answer.updated && conversations.has(id)) conversations.get(id).title = answer.title;
    return { json: answer };
  });
  fake.on("PUT", /^\/api\/conversations\/[^/]+\/memory-private$/, (req) => {
    const conversation = conversations.get(idOf(req.path, /^\/api\/conversations\/([^/]+)\/memory-private$/));
    if (!conversation) return missing;
    conversation.memory_private = req.json?.private === true;
    return { json: { memory_private: conversation.memory_private } };
  });
  fake.on("POST", /^\/api\/conversations\/[^/]+\/fork$/, (req) => {
    const id = `c${conversations.size + 1}`;
    return { json: service.addConversation({ id, title: (req.json?.quote ?? "").slice(0, 50) || "Fork" }) };
  });
  fake.on("GET", /^\/api\/pelloch\/conversations\/[^/]+\/turn$/, (req) => {
    const id = idOf(req.path, /^\/api\/pelloch\/conversations\/([^/]+)\/turn$/);
    if (!conversations.has(id)) return missing;
    const source = req.query.source_user_message_id;
    const scripted = service.turnState?.(id, source, req);
    return scripted && ("status" in scripted || "json" in scripted) ? scripted : { json: scripted ?? modelTurnState(id, source) };
  });
  fake.on("POST", /^\/api\/pelloch\/conversations\/[^/]+\/stop$/, (req) => {
    service.runningTurn(idOf(req.path, /^\/api\/pelloch\/conversations\/([^/]+)\/stop$/))?.finish();
    return { status: 204 };
  });
  fake.on("POST", /^\/api\/pelloch\/conversations\/[^/]+\/rewind$/, (req) => {
    const id = idOf(req.path, /^\/api\/pelloch\/conversations\/([^/]+)\/rewind$/);
    const list = messages.get(id) ?? [];
    const at = list.findIndex((m) => m.id === req.json?.message_id);
    if (at < 0) return { status: 404, json: { detail: "Message not found" } };
    messages.set(id, list.slice(0, at));
    return { status: 204 };
  });
  fake.on("GET", /^\/api\/(pelloch\/conversations|pursuits)\/[^/]+\/background$/, () => ({ json: { updates: [] } }));
  fake.on("POST", /^\/api\/(pelloch\/conversations|pursuits)\/[^/]+\/background\/seen$/, () => ({ status: 204 }));
  fake.on("POST", "/api/pelloch/chat", (req) => ({
    respond(_incoming, res) {
      res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store", Connection: "keep-alive" });
      res.flushHeaders();
      const turn = new Turn(service, req, res);
      turns.push(turn);
      const at = waiting.findIndex((w) => w.index === turns.length - 1);
      if (at >= 0) waiting.splice(at, 1)[0].resolve(turn);
    },
  }));

  return service;
}
