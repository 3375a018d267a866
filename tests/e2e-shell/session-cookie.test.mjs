// The session token handed from the pages to the shell: kept as the backend's session cookie in
// the web views' persistent store, answered after a restart, and taken up again by the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "session", "7f3a9c"].join("-");
const USER = { id: "u-e2e-1", name: "Ada Example", email: "ada@example.com", has_app_access: true };

const sessionNote = (page) =>
  page.waitFor(() => {
    const summary = document.querySelector('[data-component="App"]');
    const status = summary?.getAttribute("data-status");
    return status && status !== "loading" ? { status, user: summary.getAttribute("data-user-id") } : null;
  });

test("a token stored through the bridge survives a restart, is answered for the backend only, and signs the page in", async (t) => {
  const session = await startSession({ name: "session-cookie" });
  t.after(() => session.stop());
  session.fake.signIn({ token: TOKEN, user: USER });

  await session.launch();
  let page = await session.page();
  assert.deepEqual(await sessionNote(page), { status: "unauthenticated", user: "" });
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), null);
  assert.equal(await page.invoke("store_session_token", { url: session.backendUrl, token: TOKEN }), null);
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), TOKEN);

  await session.kill("SIGTERM");
  const before = session.fake.requests("GET", "/api/auth/me").length;
  await session.launch();
  page = await session.page();

  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), TOKEN);
  assert.equal(await page.invoke("get_session_token", { url: `${session.backendUrl}/` }), TOKEN);
  // The cookie belongs to the backend's origin, not to the production service's.
  assert.equal(await page.invoke("get_session_token", { url: "https://api.orrivale.com" }), null);

  // The restarted page had no token of its own: it took the shell's and the service knew it.
  assert.deepEqual(await sessionNote(page), { status: "authenticated", user: USER.id });
  const asked = session.fake.requests("GET", "/api/auth/me").slice(before);
  assert.ok(
    asked.some((r) => r.headers.authorization === `Bearer ${TOKEN}`),
    `no read of /api/auth/me carried the token: ${JSON.stringify(asked.map((r) => r.headers.authorization ?? null))}`,
  );
});
