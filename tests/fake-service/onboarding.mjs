// The onboarding session for the fake service: sessions made before the account exists, the
// identity saved on them, the intro chat streamed a reply at a time (the test scripts each reply
// and how the stream ends), the intro call's answer, the claim by the signed-in account, the plan
// (drafting until the test marks it ready) and the finish.
//
// The calendar step keeps its own state in `onboarding.calendar`: whether a calendar is connected,
// the preview it offers, the scheduling answers in order, and the availability and invites posted
// (an invite without an address, while the account has none, answers 400 "email_required").
//
//   const onboarding = installOnboarding(fake);
//   onboarding.replies.push({ text: "Welding is a great goal.", intro_complete: true });
//   ... onboarding.sessions.get(id).identity, onboarding.readyPlan(id, plan) ...

export function installOnboarding(fake) {
  let made = 0;
  const sessions = new Map();
  const replies = [];
  const model = {
    sessions,
    replies,
    introCall: null,
    transcript: "I weld at home",
    finalizeAnswer: { into_space: false },
    calendar: {
      connected: false,
      available: true,
      preview: { slots: [], title: "Work on your orrivale", per_week: 1, minutes: 60, weeks: 1 },
      previews: 0,
      schedules: [],
      availability: [],
      invites: [],
      email: null,
    },
  };

  const view = (s) => ({
    session_id: s.session_id,
    stage: s.stage,
    messages: s.messages,
    placeholder: s.placeholder,
    show_auth: false,
    plan: s.plan,
    plan_status: s.plan_status,
    user_name: s.identity?.name ?? "",
    orrivale: s.orrivale,
  });
  const find = (req) =>
    sessions.get(decodeURIComponent(req.path.split("/")[4] ?? ""));
  const missing = {
    status: 404,
    json: { detail: "No such onboarding session" },
  };

  fake.on("POST", "/api/onboarding/sessions", () => {
    made += 1;
    const s = {
      session_id: `onb-${made}`,
      stage: "landing",
      messages: [],
      placeholder: "My name is...",
      plan: null,
      plan_status: "none",
      identity: null,
      orrivale: "",
      claimedBy: null,
      finalized: false,
      callOutcome: null,
      observed: [],
      transcribed: 0,
    };
    sessions.set(s.session_id, s);
    return { json: view(s) };
  });
  fake.on("GET", /^\/api\/onboarding\/sessions\/[^/]+$/, (req) => {
    const s = find(req);
    return s ? { json: view(s) } : missing;
  });
  fake.on("PUT", /^\/api\/onboarding\/sessions\/[^/]+\/identity$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    const { name, username } = req.json ?? {};
    if (typeof name !== "string" || typeof username !== "string")
      return {
        status: 422,
        json: { detail: "name and username are required" },
      };
    s.identity = req.json;
    return { status: 204 };
  });
  // One turn of the intro chat: the next scripted reply, streamed in two pieces, then its end.
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/intro-chat$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    const reply = replies.shift() ?? { text: "Tell me more." };
    const said =
      req.json?.messages?.filter((m) => m.role === "user").at(-1)?.text ?? "";
    s.messages.push({ id: s.messages.length + 1, role: "user", text: said });
    s.messages.push({
      id: s.messages.length + 1,
      role: "pelloch",
      text: reply.text,
    });
    if (reply.intro_complete) {
      s.orrivale = said;
      s.plan_status = "generating";
    }
    return {
      respond(_req, res) {
        res.writeHead(200, {
          "Content-Type": "text/event-stream",
          "Cache-Control": "no-store",
        });
        const half = Math.ceil(reply.text.length / 2);
        if (reply.error)
          res.write(`data: ${JSON.stringify({ error: reply.error })}\n\n`);
        else {
          res.write(
            `data: ${JSON.stringify({ type: "text", content: reply.text.slice(0, half) })}\n\n`,
          );
          res.write(
            `data: ${JSON.stringify({ type: "text", content: reply.text.slice(half) })}\n\n`,
          );
        }
        res.end(
          `data: ${JSON.stringify({ done: true, intro_complete: !!reply.intro_complete, call_requested: !!reply.call_requested })}\n\n`,
        );
      },
    };
  });
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/intro-call$/, (req) =>
    find(req)
      ? (model.introCall ?? { status: 503, json: { detail: "No voice today" } })
      : missing,
  );
  // The call's outcome collects the intro as the chat's last turn does; what the caller said on the
  // way is kept as observed, and dictation is transcribed to the test's scripted text.
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/intro-call\/complete$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    s.callOutcome = req.json;
    s.orrivale = String(req.json?.orrivale ?? "");
    s.plan_status = "generating";
    return { status: 204 };
  });
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/profile-seed\/observe$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    s.observed.push(String(req.json?.said ?? ""));
    return { status: 204 };
  });
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/transcribe$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    s.transcribed += 1;
    return { json: { text: model.transcript } };
  });
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/claim$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    // The account is the bearer token's (the shell) or the session cookie's (a browser).
    const bearer = (req.headers.authorization ?? "").replace(/^Bearer /, "");
    const cookie =
      /(?:^|;\s*)orrivale_session=([^;]+)/.exec(
        req.headers.cookie ?? "",
      )?.[1] ?? "";
    const account = bearer || cookie;
    if (!account) return { status: 401, json: { detail: "Not authenticated" } };
    s.stage = "claimed";
    s.claimedBy = account;
    return { status: 204 };
  });
  fake.on(
    "POST",
    /^\/api\/onboarding\/sessions\/[^/]+\/(messages|review-messages)$/,
    (req) => {
      const s = find(req);
      if (!s) return missing;
      s.messages.push({
        id: s.messages.length + 1,
        role: "user",
        text: String(req.json?.text ?? ""),
      });
      s.messages.push({
        id: s.messages.length + 1,
        role: "pelloch",
        text: "Noted - I'll fold that in.",
      });
      return { json: view(s) };
    },
  );
  fake.on("POST", /^\/api\/onboarding\/sessions\/[^/]+\/finalize$/, (req) => {
    const s = find(req);
    if (!s) return missing;
    if (s.stage !== "claimed")
      return { status: 409, json: { detail: "Sign in first" } };
    s.finalized = true;
    return { json: model.finalizeAnswer };
  });

  const calendar = model.calendar;
  const calendarSession = (req) => decodeURIComponent(req.path.split("/")[4] ?? "");
  fake.on("GET", "/api/onboarding/calendar/status", () => ({
    json: { connected: calendar.connected, available: calendar.available },
  }));
  fake.on("POST", "/api/onboarding/calendar/authorize", () => ({
    json: { url: "https://calendar.example/authorize" },
  }));
  fake.on("POST", /^\/api\/onboarding\/calendar\/[^/]+\/disconnect$/, () => {
    calendar.connected = false;
    return { status: 204 };
  });
  fake.on("POST", /^\/api\/onboarding\/calendar\/[^/]+\/preview$/, () => {
    calendar.previews += 1;
    return { json: calendar.preview };
  });
  fake.on("POST", /^\/api\/onboarding\/calendar\/[^/]+\/schedule$/, () => {
    const next = calendar.schedules.shift() ?? {
      created: calendar.preview.slots.length,
      missed: 0,
    };
    return {
      json: { ...next, slots: calendar.preview.slots.slice(0, next.created), title: calendar.preview.title },
    };
  });
  fake.on("POST", /^\/api\/onboarding\/calendar\/[^/]+\/availability$/, (req) => {
    calendar.availability.push({ session: calendarSession(req), ...req.json });
    return { status: 204 };
  });
  fake.on("POST", /^\/api\/onboarding\/calendar\/[^/]+\/invites$/, (req) => {
    const email = req.json?.email ?? calendar.email;
    if (!email) return { status: 400, json: { detail: "email_required" } };
    calendar.invites.push({ session: calendarSession(req), ...req.json });
    return { json: { email } };
  });

  return Object.assign(model, {
    /** The drafted plan is done: the next read of the session shows it ready. */
    readyPlan(id, plan) {
      const s = sessions.get(id);
      s.plan = plan;
      s.plan_status = "ready";
    },
  });
}
