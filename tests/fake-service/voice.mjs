// Voice sessions for the fake service as a model: a session is read, gives a short-lived token
// whose address is this fake's own stand-in for the realtime voice service, runs the assistant's
// tools and takes the end-of-call report, which ends it (a later GET reads the stored transcript).
//
//   const voice = installVoice(fake);
//   voice.put("v1")                        // a session that has not been talked in
//   voice.tool("lookup", "Three results")  // what /api/pelloch/voice-tools answers for that tool
//   voice.offers   ... { sdp, authorization, contentType, model } per offer the stand-in received
//   voice.reports  ... the end bodies; voice.toolCalls ... the tool bodies
//   voice.failOffer(503, "busy")           // the next offer is refused with that status and body
//
// The stand-in answers any offer carrying the token's secret with a fixed SDP answer; the peer
// connection itself is the page's (a test gives the page its own stand-in). Only /api/ paths take
// routes in this fake, so the stand-in lives under /api/fake-voice/.

const SECRET = ["ek", "fake", "5c1d9e"].join("_");
const ANSWER_SDP = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=fake answer\r\n";

export function installVoice(fake) {
  const sessions = new Map();
  const tools = new Map();
  const offerFailures = [];
  const model = {
    secret: SECRET,
    offers: [],
    reports: [],
    toolCalls: [],
    put(id, session = {}) {
      sessions.set(id, { ended: false, transcript: "", ...session });
    },
    get: (id) => sessions.get(id),
    tool(name, output) {
      tools.set(name, output);
    },
    failOffer(status, body) {
      offerFailures.push({ status, body });
    },
  };
  const SESSION = /^\/api\/pelloch\/voice-sessions\/([^/]+)$/;
  const TOKEN = /^\/api\/pelloch\/voice-sessions\/([^/]+)\/token$/;
  const END = /^\/api\/pelloch\/voice-sessions\/([^/]+)\/end$/;
  const missing = { status: 404, json: { detail: "Voice session not found" } };

  fake.on("GET", SESSION, (req) => {
    const session = sessions.get(decodeURIComponent(SESSION.exec(req.path)[1]));
    return session ? { json: session } : missing;
  });
  fake.on("POST", TOKEN, (req) => {
    const session = sessions.get(decodeURIComponent(TOKEN.exec(req.path)[1]));
    if (!session) return missing;
    if (session.ended) return { status: 409, json: { detail: "This call has ended." } };
    return { json: { webrtc_url: `${fake.origin}/api/fake-voice/realtime`, model: "voice-mini", client_secret: SECRET } };
  });
  fake.on("POST", "/api/fake-voice/realtime", (req) => {
    model.offers.push({
      sdp: req.body,
      authorization: req.headers.authorization ?? "",
      contentType: req.headers["content-type"] ?? "",
      model: req.query.model ?? "",
    });
    const failure = offerFailures.shift();
    if (failure) return { status: failure.status, headers: { "Content-Type": "text/plain" }, body: failure.body };
    if (req.headers.authorization !== `Bearer ${SECRET}`)
      return { status: 401, headers: { "Content-Type": "text/plain" }, body: "bad secret" };
    return { status: 201, headers: { "Content-Type": "application/sdp" }, body: ANSWER_SDP };
  });
  fake.on("POST", "/api/pelloch/voice-tools", (req) => {
    model.toolCalls.push(req.json ?? {});
    const name = req.json?.name;
    if (!tools.has(name)) return { status: 404, json: { detail: "No such tool" } };
    return { json: { output: tools.get(name) } };
  });
  fake.on("POST", END, (req) => {
    const session = sessions.get(decodeURIComponent(END.exec(req.path)[1]));
    if (!session) return missing;
    model.reports.push(req.json ?? {});
    Object.assign(session, { ended: true, transcript: req.json?.transcript ?? "" });
    return { json: {} };
  });
  return model;
}
