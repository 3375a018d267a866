// A signed-in main page keeps its live links to the service from inside the product's own web
// engine: the user event stream opened with the session's token from the shell's origin, events
// pushed by the service arriving as the page's window events, and the activity ping.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "live", "5d21b0"].join("-");
const USER = { id: "u-live-1", name: "Lin Example", email: "lin@example.com", has_app_access: true };

test("the signed-in main page streams the user's events and reports activity", async (t) => {
  const session = await startSession({ name: "live-links" });
  t.after(() => session.stop());
  session.fake.signIn({ token: TOKEN, user: USER });
  session.fake.on("POST", "/api/notifications/activity", { status: 204 });
  const events = session.fake.eventStream("/api/events");

  // The second start takes the token from the shell and opens signed in.
  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(
    () => document.querySelector('[data-component="App"]')?.getAttribute("data-status") === "authenticated",
  );

  await waitUntil(() => events.streams.length === 1 || undefined, "the page to open its event stream", { timeoutMs: 10_000 });
  const opened = session.fake.requests("GET", "/api/events").at(-1);
  assert.equal(opened.headers.authorization, `Bearer ${TOKEN}`);
  assert.match(opened.headers.accept, /text\/event-stream/);
  assert.equal(opened.headers.origin, "orrivale://localhost");

  await page.evaluate(() => {
    window.__got = [];
    for (const name of ["sse:pelloch:turn", "pelloch:turn", "sse:connected"]) {
      window.addEventListener(name, (e) => window.__got.push([name, e.detail ?? null]));
    }
  });
  events.push({ type: "pelloch:turn", conversation_id: "c1" });
  events.push({ type: "resync" });
  const got = await page.waitFor(() => (window.__got.length >= 3 ? window.__got : null));
  assert.deepEqual(got, [
    ["sse:pelloch:turn", { type: "pelloch:turn", conversation_id: "c1" }],
    ["pelloch:turn", { type: "pelloch:turn", conversation_id: "c1" }],
    ["sse:connected", null],
  ]);

  await waitUntil(
    () => session.fake.requests("POST", "/api/notifications/activity").length >= 1 || undefined,
    "the activity ping",
    { timeoutMs: 10_000 },
  );
  const ping = session.fake.requests("POST", "/api/notifications/activity")[0];
  assert.equal(ping.headers.authorization, `Bearer ${TOKEN}`);
});
