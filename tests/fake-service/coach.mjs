// The group's assistant ("the coach") as a model, with what members lend it and the members' own
// assistant inside a group: the coach's profile, schedule and status, its rules, offers, lend
// calls, lends and lend moments, each member's own lends under /api/me/lends (narrowing only),
// the private "@pelloch" lanes, and the live composer's events. A request changes what a later GET
// reads; the frames reach the members' one socket through the direct-message model, and the live
// events the sockets send are heard through its `frameHandlers`.
//
//   const coach = installCoach(fake, { accounts, groups, channels, dms });
//   coach.enable(g.id, { name: "Coach" });                  // the group gets its assistant
//   coach.lend(g.id, "u1", { app: "gcal", tools: ["list", "create"] });
//   coach.finish(g.id, messageId);                            // the coach is done with a message
//
// A chat message that mentions "@coach" (or "@" and the coach's name) puts its id in the coach's
// `working` list and tells every member; a member's "community.live.say" frame is stamped with
// `who` and `at` and pushed to every member as "community.live.event".
import { randomUUID } from "node:crypto";
import { memberRoute } from "./channels.mjs";

const json = (status, value) => ({ status, json: value });
const FRAMES = {
  rules: "community.coach_rules.updated",
  offers: "community.coach_offers.updated",
  banners: "community.coach_banners.updated",
  lendCalls: "community.coach_lend_calls.updated",
  moments: "community.coach_lends.updated",
};

export function installCoach(fake, { accounts = [], groups, channels, dms }) {
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const names = new Map(
    accounts.map((a) => [
      a.user.id,
      a.user.display_name ?? a.user.name ?? a.user.id,
    ]),
  );
  const coaches = new Map(); // community id → the coach's state
  const ownLends = new Map(); // user id → lends
  let nextId = 1;
  let clock = Date.UTC(2026, 0, 5, 11, 0, 0);
  const now = () =>
    new Date((clock = Math.max(clock + 1000, Date.now()))).toISOString();

  const active = (c) =>
    [...c.members.values()]
      .filter((m) => m.status === "active")
      .map((m) => m.user_id);
  const tellAll = (c, frame) => {
    for (const userId of active(c)) dms.push(userId, frame);
    service.pushed.push(frame);
  };

  function of(communityId) {
    let s = coaches.get(communityId);
    if (!s) {
      s = {
        profile: { name: "Coach", avatar_url: null, line: "" },
        schedule: [],
        status: { working: [], queued: [], busy: false },
        rules: [],
        offers: [],
        banners: [],
        lendCalls: [],
        moments: [],
        live: [],
        lanes: new Map(), // user id → messages of their lanes
        requests: new Map(), // request id → the answer given
      };
      coaches.set(communityId, s);
    }
    return s;
  }

  const service = {
    /** Every frame this model pushed (to all members). */
    pushed: [],
    /** Every POST to the personal assistant, each `{ userId, json }`, failed ones too. */
    pellochPosts: [],
    /** Fail the next `n` personal-assistant sends with 503. */
    failPelloch: 0,
    /** Hold every personal-assistant page read this long (ms). */
    laneDelayMs: 0,
    /** The personal assistant's reply to a request. */
    pellochReply: (body) => `Here is what I found for “${body}”.`,

    /** Switches the group's assistant on, with its name and any other profile fields. */
    enable(communityId, profile = {}) {
      const c = groups.communities.get(communityId);
      c.coach_id = "coach";
      Object.assign(of(communityId).profile, profile);
      return of(communityId);
    },
    state: (communityId) => of(communityId),
    /** Adds a lend of `userId` to the group (the coach can use it then). */
    lend(communityId, userId, fields) {
      const lend = {
        community_id: communityId,
        app: fields.app,
        app_name: fields.app_name ?? fields.app,
        logo: fields.logo ?? null,
        tools: fields.tools ?? ["run"],
        places: fields.places ?? [],
        inputs: fields.inputs ?? {},
        for_whom: fields.for_whom ?? "group",
        until: fields.until ?? null,
        jobs: fields.jobs ?? [],
      };
      ownLends.set(userId, [
        ...(ownLends.get(userId) ?? []).filter(
          (l) => !(l.community_id === communityId && l.app === lend.app),
        ),
        lend,
      ]);
      return lend;
    },
    lendsOf: (userId) => ownLends.get(userId) ?? [],
    /** The coach has answered `messageId`: out of its status, and every member is told. */
    finish(communityId, messageId) {
      const s = of(communityId);
      s.status.working = s.status.working.filter((id) => id !== messageId);
      s.status.queued = s.status.queued.filter((id) => id !== messageId);
      tellStatus(groups.communities.get(communityId));
    },
    /**
     * Adds an item to one of the coach's lists ("rules", "offers", "banners", "lendCalls",
     * "moments") and tells every member, as the coach does when it makes one.
     */
    add(communityId, list, fields) {
      const item = { id: `${list}-${nextId++}`, ...fields };
      of(communityId)[list].push(item);
      tellAll(groups.communities.get(communityId), {
        type: FRAMES[list],
        community_id: communityId,
      });
      return item;
    },
    /** Fail the next `n` decisions on the coach's lists with 503. */
    failDecisions: 0,
    /** The messages of a user's lanes in a group. */
    lane: (communityId, userId) => of(communityId).lanes.get(userId) ?? [],
  };

  function tellStatus(c) {
    const st = of(c.id).status;
    tellAll(c, { type: "community.coach.status", community_id: c.id, ...st });
  }

  const coachMentioned = (c, text) => {
    const name = of(c.id)
      .profile.name.toLowerCase()
      .replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    return new RegExp(`(^|\\s)@(coach|${name})\\b`, "i").test(text);
  };
  const pellochMentioned = (text) => /(^|\s)@pelloch\b/i.test(text);

  channels.postHandlers.push((c, placeId, message) => {
    if (!c.coach_id || typeof message.body !== "string") return;
    if (!coachMentioned(c, message.body)) return;
    const st = of(c.id).status;
    (st.working.length > 0 ? st.queued : st.working).push(message.id);
    tellStatus(c);
  });

  const route = (method, tail, handler) =>
    memberRoute(fake, { tokens, groups }, method, tail, handler);

  // --- the coach ---------------------------------------------------------------------------------
  route("GET", "/coach/profile", (_req, _u, c) => json(200, of(c.id).profile));
  route("PUT", "/coach/profile", (req, _u, c) => {
    const { name, line, avatar_url } = req.json ?? {};
    const p = of(c.id).profile;
    if (name !== undefined) {
      if (typeof name !== "string" || !name.trim())
        return json(422, { detail: "Give it a name." });
      p.name = name.trim();
    }
    if (typeof line === "string") p.line = line;
    if (avatar_url !== undefined) p.avatar_url = avatar_url;
    tellAll(c, { type: "community.coach_profile.updated", community_id: c.id });
    return json(200, p);
  });
  route("GET", "/schedule", (_req, _u, c) => json(200, of(c.id).schedule));
  route("GET", "/coach/status", (_req, _u, c) => json(200, of(c.id).status));
  route("DELETE", "/coach/status/([^/]+)", (_req, _u, c, [messageId]) => {
    service.finish(c.id, messageId);
    return json(204);
  });
  route("GET", "/coach/rules", (_req, _u, c) => json(200, of(c.id).rules));
  route("POST", "/coach/rules/([^/]+)/undo", (_req, _u, c, [ruleId]) => {
    const rule = of(c.id).rules.find((r) => r.id === ruleId);
    if (!rule) return json(404, { detail: "No such rule" });
    if (!rule.can_undo)
      return json(409, { detail: "This one can't be undone." });
    rule.undone = true;
    tellAll(c, { type: "community.coach_rules.updated", community_id: c.id });
    return json(200, of(c.id).rules);
  });
  route("GET", "/coach/offers", (_req, _u, c) => json(200, of(c.id).offers));
  route("POST", "/coach/offers/([^/]+)/answer", (req, _u, c, [offerId]) => {
    const offer = of(c.id).offers.find((o) => o.id === offerId);
    if (!offer) return json(404, { detail: "No such offer" });
    if (service.failDecisions > 0) {
      service.failDecisions -= 1;
      return json(503, { detail: "The coach is busy. Try again." });
    }
    if (offer.status !== "open")
      return json(409, { detail: "This offer was already answered." });
    if (req.json?.yes) {
      const made = channels.add(c.id, "coach", {
        name: offer.makes ?? "new-channel",
      });
      offer.status = "made";
      offer.channel_id = made.id;
      offer.channel_name = made.name;
    } else offer.status = "declined";
    tellAll(c, { type: "community.coach_offers.updated", community_id: c.id });
    return json(200, offer);
  });
  route("POST", "/coach/offers/([^/]+)/undo", (_req, _u, c, [offerId]) => {
    const offer = of(c.id).offers.find((o) => o.id === offerId);
    if (!offer) return json(404, { detail: "No such offer" });
    delete offer.channel_id;
    delete offer.channel_name;
    offer.status = "open";
    tellAll(c, { type: "community.coach_offers.updated", community_id: c.id });
    return json(200, offer);
  });
  route("GET", "/coach/banners", (_req, _u, c) => json(200, of(c.id).banners));
  const banner = (c, id) => of(c.id).banners.find((b) => b.id === id);
  route("POST", "/coach/banners/([^/]+)/pick", (req, _u, c, [bannerId]) => {
    const b = banner(c, bannerId);
    if (!b) return json(404, { detail: "No such banner" });
    const option = (b.options ?? []).find(
      (o) => (typeof o === "string" ? o : o.id) === req.json?.option,
    );
    if (!option) return json(422, { detail: "That isn't one of the options." });
    b.status = "picked";
    b.picked = typeof option === "string" ? option : option.id;
    tellAll(c, { type: "community.coach_banners.updated", community_id: c.id });
    return json(200, b);
  });
  route("POST", "/coach/banners/([^/]+)/retry", (_req, _u, c, [bannerId]) => {
    const b = banner(c, bannerId);
    if (!b) return json(404, { detail: "No such banner" });
    b.status = "making";
    tellAll(c, { type: "community.coach_banners.updated", community_id: c.id });
    return json(200, b);
  });
  route("GET", "/coach/lend-calls", (_req, userId, c) =>
    json(
      200,
      of(c.id).lendCalls.map((call) => ({
        ...call,
        lender_name: names.get(call.lender_id) ?? call.lender_id,
        yours: call.lender_id === userId,
      })),
    ),
  );
  route("POST", "/coach/lend-calls/([^/]+)", (req, userId, c, [callId]) => {
    const call = of(c.id).lendCalls.find((x) => x.id === callId);
    if (!call) return json(404, { detail: "No such call" });
    if (call.lender_id !== userId)
      return json(403, { detail: "Only the lender decides." });
    const decision = req.json?.decision;
    if (decision !== "approve" && decision !== "decline")
      return json(422, { detail: "Approve or decline." });
    call.status = decision === "approve" ? "approved" : "declined";
    tellAll(c, {
      type: "community.coach_lend_calls.updated",
      community_id: c.id,
    });
    return json(200, {
      ...call,
      lender_name: names.get(call.lender_id) ?? call.lender_id,
      yours: true,
    });
  });
  route("GET", "/coach/lend-moments", (_req, _u, c) =>
    json(200, of(c.id).moments),
  );
  route("GET", "/coach/lends", (_req, userId, c) => {
    const byApp = new Map();
    for (const [lenderId, lends] of ownLends)
      for (const l of lends) {
        if (l.community_id !== c.id) continue;
        const entry = byApp.get(l.app) ?? {
          app: l.app,
          appName: l.app_name,
          logo: l.logo,
          lenders: [],
          lender_ids: [],
        };
        entry.lenders.push({
          id: lenderId,
          name: names.get(lenderId) ?? lenderId,
        });
        entry.lender_ids.push(lenderId);
        byApp.set(l.app, entry);
      }
    return json(
      200,
      [...byApp.values()].map((e) => ({
        ...e,
        yours: e.lender_ids.includes(userId),
      })),
    );
  });

  // --- the coach's sign-ins (owners and admins only; passwords kept apart, never answered) -------
  const canManage = (c, userId) =>
    ["owner", "admin"].includes(c.members.get(userId)?.role);
  const signInsOf = (c) =>
    (of(c.id).signIns ??= { entries: [], secrets: new Map() });
  service.coachSignIns = (communityId) =>
    signInsOf(groups.communities.get(communityId));
  route("GET", "/coach/sign-ins", (_req, userId, c) =>
    json(200, {
      available: canManage(c, userId),
      entries: canManage(c, userId) ? signInsOf(c).entries : [],
    }),
  );
  route("PUT", "/coach/sign-ins", (req, userId, c) => {
    if (!canManage(c, userId))
      return json(403, { detail: "Only owners and admins change these." });
    const body = req.json ?? {};
    let host = null;
    try {
      host = new URL(
        /^[a-z]+:\/\//i.test(body.website ?? "")
          ? body.website
          : `https://${body.website}`,
      ).hostname;
    } catch {
      host = null;
    }
    if (!host || !body.login || !body.password)
      return json(422, { detail: "Website, login and password are needed." });
    const store = signInsOf(c);
    const entry = {
      host: host.replace(/^www\./, ""),
      label: host.replace(/^www\./, ""),
      login: body.login,
      status: null,
      code_method:
        body.code_method === "authenticator" ? "authenticator" : "text",
      last_used_at: null,
      last_result: null,
    };
    store.entries = [
      ...store.entries.filter((e) => e.host !== entry.host),
      entry,
    ];
    store.secrets.set(entry.host, body.password);
    return json(200, entry);
  });
  route("DELETE", "/coach/sign-ins/([^/]+)", (_req, userId, c, [host]) => {
    if (!canManage(c, userId))
      return json(403, { detail: "Only owners and admins change these." });
    const store = signInsOf(c);
    store.entries = store.entries.filter((e) => e.host !== host);
    store.secrets.delete(host);
    return json(204);
  });

  // --- the viewer's own lends ------------------------------------------------------------------
  const viewer = (req) => {
    const header = req.headers.authorization ?? "";
    return header.startsWith("Bearer ")
      ? tokens.get(header.slice(7))
      : undefined;
  };
  fake.on("GET", "/api/me/lends", (req) => {
    const userId = viewer(req);
    if (!userId) return json(401, { detail: "Not authenticated" });
    return json(200, ownLends.get(userId) ?? []);
  });
  const lendPattern = /^\/api\/me\/lends\/([^/]+)\/([^/]+)$/;
  const findLend = (req) => {
    const userId = viewer(req);
    if (!userId) return { error: json(401, { detail: "Not authenticated" }) };
    const [communityId, app] = lendPattern
      .exec(req.path)
      .slice(1)
      .map(decodeURIComponent);
    const lends = ownLends.get(userId) ?? [];
    const lend = lends.find(
      (l) => l.community_id === communityId && l.app === app,
    );
    if (!lend) return { error: json(404, { detail: "No such lend" }) };
    return { userId, lend, lends, communityId };
  };
  const subset = (values, of) =>
    Array.isArray(values) && values.every((v) => of.includes(v));
  fake.on("PATCH", lendPattern, (req) => {
    const found = findLend(req);
    if (found.error) return found.error;
    const { lend, userId, communityId } = found;
    const edit = req.json ?? {};
    const next = { ...lend };
    // The service only narrows: anything that would widen a lend is refused whole.
    if ("tools" in edit) {
      if (!subset(edit.tools, lend.tools) || edit.tools.length === 0)
        return json(422, { detail: "Only narrower tools." });
      next.tools = edit.tools;
    }
    if ("places" in edit) {
      const ids = lend.places.map((p) => p.id);
      if (!subset(edit.places, ids) || edit.places.length === 0)
        return json(422, { detail: "Only narrower places." });
      next.places = lend.places.filter((p) => edit.places.includes(p.id));
    }
    if ("inputs" in edit) {
      for (const [name, values] of Object.entries(edit.inputs ?? {}))
        if (
          !lend.inputs[name] ||
          !subset(values, lend.inputs[name]) ||
          values.length === 0
        )
          return json(422, { detail: "Only narrower inputs." });
      next.inputs = { ...lend.inputs, ...edit.inputs };
    }
    if ("for_whom" in edit) {
      if (edit.for_whom !== "lender")
        return json(422, { detail: "Only narrower." });
      next.for_whom = "lender";
    }
    if ("until" in edit) {
      const t = Date.parse(edit.until);
      if (
        Number.isNaN(t) ||
        t < Date.now() ||
        (lend.until && t > Date.parse(lend.until))
      )
        return json(422, { detail: "Only an earlier end." });
      next.until = edit.until;
    }
    if ("drop_jobs" in edit)
      next.jobs = lend.jobs.filter((j) => !edit.drop_jobs.includes(j.id));
    ownLends.set(
      userId,
      found.lends.map((l) => (l === lend ? next : l)),
    );
    const c = groups.communities.get(communityId);
    if (c)
      tellAll(c, {
        type: "community.coach_lends.updated",
        community_id: communityId,
      });
    return json(200, ownLends.get(userId));
  });
  fake.on("DELETE", lendPattern, (req) => {
    const found = findLend(req);
    if (found.error) return found.error;
    ownLends.set(
      found.userId,
      found.lends.filter((l) => l !== found.lend),
    );
    const c = groups.communities.get(found.communityId);
    if (c)
      tellAll(c, {
        type: "community.coach_lends.updated",
        community_id: found.communityId,
      });
    return json(200, ownLends.get(found.userId));
  });

  // --- the member's own assistant in the group ---------------------------------------------------
  const laneOf = (m) =>
    m.parent_message_id ?? `channel:${m.channel_id ?? "chat"}`;
  route("GET", "/pelloch/messages", async (req, userId, c) => {
    if (service.laneDelayMs)
      await new Promise((r) => setTimeout(r, service.laneDelayMs));
    const q = req.query;
    const key = q.parent_message_id ?? `channel:${q.channel_id ?? "chat"}`;
    const mine = (of(c.id).lanes.get(userId) ?? []).filter(
      (m) => laneOf(m) === key,
    );
    const before = q.before === undefined ? Infinity : Number(q.before);
    const older = mine.filter((m) => m.sequence < before);
    const page = older.slice(-50);
    return json(200, {
      messages: page,
      roots: [],
      shared_messages: [],
      has_older: older.length > page.length,
    });
  });
  route("POST", "/pelloch", (req, userId, c) => {
    const body = req.json ?? {};
    service.pellochPosts.push({ userId, json: body });
    if (typeof body.body !== "string" || !body.body.trim())
      return json(422, { detail: "Write a request." });
    if (typeof body.request_id !== "string" || !body.request_id)
      return json(422, { detail: "A request id is needed." });
    const s = of(c.id);
    const known = s.requests.get(body.request_id);
    if (known) return json(200, known);
    if (service.failPelloch > 0) {
      service.failPelloch -= 1;
      return json(503, { detail: "The assistant is busy. Try again." });
    }
    const lane = s.lanes.get(userId) ?? [];
    const exchangeId = body.exchange_id ?? `ex${nextId++}`;
    const sequence = lane.length + 1;
    const base = {
      exchange_id: exchangeId,
      user_id: userId,
      conversation_id: `gp-${c.id}-${userId}`,
      parent_message_id: body.parent_message_id ?? null,
      channel_id: body.parent_message_id ? null : (body.channel_id ?? null),
      public_message_id: null,
      tool_calls: [],
    };
    const request = {
      ...base,
      id: `gp${nextId++}`,
      sequence,
      role: "user",
      body: body.body,
      status: "complete",
      created_at: now(),
    };
    const reply = {
      ...base,
      id: `gp${nextId++}`,
      sequence: sequence + 1,
      role: "assistant",
      body: service.pellochReply(body.body),
      status: "complete",
      created_at: now(),
    };
    lane.push(request, reply);
    s.lanes.set(userId, lane);
    const answer = { messages: [request, reply], public_messages: [] };
    s.requests.set(body.request_id, answer);
    return json(200, answer);
  });
  route(
    "POST",
    "/pelloch/messages/([^/]+)/share",
    (req, userId, c, [messageId]) => {
      const lane = of(c.id).lanes.get(userId) ?? [];
      const message = lane.find((m) => m.id === messageId);
      if (!message) return json(404, { detail: "No such message" });
      const scope = req.json?.scope === "exchange" ? "exchange" : "message";
      const shared =
        scope === "exchange"
          ? lane.filter(
              (m) =>
                m.exchange_id === message.exchange_id &&
                m.sequence <= message.sequence,
            )
          : [message];
      const text = shared
        .map((m) =>
          m.role === "user"
            ? `${names.get(userId) ?? userId}: ${m.body}`
            : m.body,
        )
        .join("\n\n");
      const place = message.parent_message_id
        ? null
        : (message.channel_id ?? "chat");
      const publicMessage = channels.post(c.id, place ?? "chat", userId, text);
      for (const m of shared) m.public_message_id = publicMessage.id;
      return json(200, { messages: shared, public_messages: [publicMessage] });
    },
  );

  // --- a channel's assistant: one running request a channel, answered when the test finishes it ---
  const assists = new Map(); // community id + ":" + channel id → the running request
  service.assistRequests = [];
  /** Fail the next `n` channel-assistant requests with 503. */
  service.failAssist = 0;
  /** The running request of a channel: its brief and every text added to it. */
  service.runningAssist = (communityId, channelId) =>
    assists.get(`${communityId}:${channelId}`) ?? null;
  /** The assistant answers the channel's running request. */
  service.finishAssist = (communityId, channelId) => {
    const running = assists.get(`${communityId}:${channelId}`);
    assists.delete(`${communityId}:${channelId}`);
    running?.answer({
      id: running.id,
      status: "done",
      reply: `For this channel: ${running.texts.join(" / ")}`,
    });
  };
  route("POST", "/channels/([^/]+)/assist/stop", (_req, _u, c, [channelId]) => {
    const key = `${c.id}:${channelId}`;
    const running = assists.get(key);
    assists.delete(key);
    running?.answer({ id: running.id, status: "stopped", reply: "" });
    return json(200, { stopped: !!running });
  });
  route("POST", "/channels/([^/]+)/assist", (req, userId, c, [channelId]) => {
    const body = req.json ?? {};
    service.assistRequests.push({ userId, channelId, json: body });
    if (service.failAssist > 0) {
      service.failAssist -= 1;
      return json(503, { detail: "unavailable" });
    }
    const key = `${c.id}:${channelId}`;
    if (body.add_to_running) {
      const running = assists.get(key);
      if (!running) return json(409, { detail: "Nothing is running." });
      running.texts.push(body.text);
      return json(200, { id: running.id, status: "added", reply: "" });
    }
    if (assists.has(key)) return json(409, { detail: "Already working." });
    return new Promise((resolve) => {
      assists.set(key, {
        id: `assist-${nextId++}`,
        brief: body.brief ?? "",
        texts: [body.text],
        answer: (value) => resolve(json(200, value)),
      });
    });
  });

  // --- the live composer ---------------------------------------------------------------------------
  const LIVE_KINDS = new Set([
    "open",
    "leave",
    "type",
    "erase",
    "say",
    "react",
    "honk",
  ]);
  route("GET", "/live", (_req, _u, c) =>
    json(200, { events: of(c.id).live.slice(-200) }),
  );
  dms.frameHandlers.push((userId, frame) => {
    if (frame.type !== "community.live.say") return;
    const c = groups.communities.get(frame.community_id);
    if (
      !c ||
      c.members.get(userId)?.status !== "active" ||
      !LIVE_KINDS.has(frame.kind)
    )
      return;
    const { type: _t, community_id: _c, kind, ...payload } = frame;
    const event = { ...payload, id: randomUUID(), kind, at: Date.now() };
    if (kind === "honk") event.from = userId;
    else event.who = userId;
    const s = of(c.id);
    s.live.push(event);
    if (s.live.length > 500) s.live.splice(0, s.live.length - 500);
    tellAll(c, { type: "community.live.event", community_id: c.id, event });
  });

  return service;
}
