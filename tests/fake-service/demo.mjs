// The fake service as a place to use the product by hand (scripts/run.sh --demo): one demo
// account, a few conversations, a group, and an assistant that answers every message with a short text.
// It is a way to run the product of the test configuration, not part of any test or of the
// shipped executable.
//
//   node tests/fake-service/demo.mjs --port 21234
//
// Prints one JSON line ({"origin": ...}) once it listens, then serves until it is stopped.
import { randomBytes } from "node:crypto";
import { parseArgs } from "node:util";
import { installCaptures } from "./captures.mjs";
import { installCommunities } from "./communities.mjs";
import { installConversations } from "./conversations.mjs";
import { installSkillTree } from "./skill-tree.mjs";
import { startFakeService } from "./server.mjs";

/** How to sign in on the landing's "Log in" (also in the README). */
export const DEMO_LOGIN = { email: "demo@example.com", password: "demo" };

const USER = { id: "u-demo", name: "Demo User", email: DEMO_LOGIN.email, has_app_access: true };

/** Conversations and their messages, oldest first. */
const CONVERSATIONS = [
  {
    id: "general",
    kind: "general",
    title: "Pelloch",
    messages: [
      ["user", "What can you do on this desktop?"],
      ["assistant", "I can read what is on your screen when you summon me, answer questions and keep notes. Try asking me something."],
    ],
  },
  {
    id: "trip",
    title: "Weekend trip to the coast",
    messages: [
      ["user", "Plan a two-day trip to the coast with one long walk."],
      ["assistant", "Day one: the cliff path from the harbour to the lighthouse (12 km).\n\nDay two: the market in the morning, the beach after lunch."],
    ],
  },
  {
    id: "code",
    title: "A bug in the parser",
    messages: [
      ["user", "Why does `split(',')` leave an empty last field?"],
      ["assistant", "Because the text ends with a comma: the field after it is empty.\n\n```python\n'a,b,'.split(',')  # ['a', 'b', '']\n```"],
    ],
  },
];

/** The fake keeps every request for tests; a long session by hand keeps only the latest. */
const KEPT_REQUESTS = 2000;

export async function startDemoService({ port }) {
  const fake = await startFakeService({ port });
  // A fresh token for each run: nothing that signs in here is known before it starts.
  const token = ["demo", randomBytes(12).toString("hex")].join("-");
  fake.signIn({ token, user: USER });
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
  fake.on("POST", "/api/auth/email/login", (req) =>
    req.json?.email === DEMO_LOGIN.email && req.json?.password === DEMO_LOGIN.password
      ? { json: { id: USER.id, email: USER.email, session_token: token, has_app_access: true } }
      : { status: 401, json: { detail: "Invalid login credentials" } },
  );
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });

  const service = installConversations(fake, { userId: USER.id });
  for (const { messages, ...fields } of CONVERSATIONS) {
    service.addConversation(fields);
    for (const [role, content] of messages) service.addMessage(fields.id, role, content);
  }
  void answerEveryTurn(service);
  const userEvents = fake.eventStream("/api/events");
  installCaptures(fake, { events: userEvents });
  installSkillTree(fake, { events: userEvents });
  installCommunities(fake, { accounts: [{ token, user: USER }] }).create(USER.id, { name: "Reading circle" });

  const trim = setInterval(() => {
    if (fake.log.length > KEPT_REQUESTS) fake.log.splice(0, fake.log.length - KEPT_REQUESTS);
  }, 10_000);
  trim.unref();
  return fake;
}

async function answerEveryTurn(service) {
  for (;;) {
    const turn = await service.nextTurn();
    turn.send({ type: "text", content: "This is the demo service: it answers every message with this text. " });
    turn.send({ type: "text", content: "Everything else you do here is kept until the demo ends." });
    turn.storeReply();
    turn.done();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const { values } = parseArgs({ options: { port: { type: "string" } } });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 1024 || port > 65535) {
    console.error("demo service: --port <1024-65535> is required");
    process.exit(2);
  }
  try {
    const fake = await startDemoService({ port });
    console.log(JSON.stringify({ origin: fake.origin }));
    const stop = () => fake.close().then(() => process.exit(0));
    process.on("SIGTERM", stop);
    process.on("SIGINT", stop);
  } catch (error) {
    console.error(`demo service: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
