// The bookmark road in the real product: a screen saved from the island with the agent shortcut
// arrives at the service as a picture upload and an image bookmark, and the main window's
// bookmarks screen then lists it, drawn by WebKitGTK from the service's stored picture.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";
import { installCaptures } from "../fake-service/captures.mjs";

const TOKEN = ["tok", "bookmarks", "road"].join("-");
const USER = {
  id: "u-road",
  name: "Road",
  email: "road@example.test",
  has_app_access: true,
};

test("a screen bookmarked from the island shows up on the bookmarks screen", async (t) => {
  const session = await startSession({
    name: "captures-road",
    compositor: true,
  });
  t.after(() => session.stop());
  const { fake } = session;
  fake.signIn({ token: TOKEN, user: USER });
  const model = installCaptures(fake);

  const main = await session.launchSignedIn(TOKEN);
  assert.equal(await main.invoke("enable_agent", { userId: USER.id }), null);

  const program = join(session.config.buildDir, "tests/x11-context/context_fixture");
  const fixture = session.track(
    new ChildProcess("context fixture", program, ["entry", "Harbour notes", "0", "7"], { env: session.programEnv() }),
  );
  await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");
  await session.x11.key("super+shift+space");

  const island = await session.page("/island.html");
  // The bookmark button opens once the screenshot has come.
  await island.waitFor(
    () => document.querySelector('[data-affordance-id="agent-island-quick-capture"]')?.disabled === false,
    {
      timeoutMs: 20_000,
    },
  );
  await island.hoverClick('[data-affordance-id="agent-island-quick-capture"]');
  await island.waitFor(() => !!document.querySelector('[data-affordance-id="agent-island-context-bookmark"]'), {
    timeoutMs: 20_000,
  });
  await island.hoverClick('[data-affordance-id="agent-island-context-bookmark"]');

  await waitUntil(() => model.created.length === 1, "the bookmark to reach the service", { timeoutMs: 20_000 });
  const [saved] = model.all();
  assert.equal(fake.requests("POST", "/api/captures/images")[0]?.headers.authorization, `Bearer ${TOKEN}`);

  await main.evaluate(() => {
    window.history.pushState({}, "", "/captures");
    window.dispatchEvent(new PopStateEvent("popstate"));
  });
  const row = await main.waitFor((id) => document.querySelector(`[data-capture-id="${id}"]`)?.textContent, {
    args: [saved.id],
    timeoutMs: 20_000,
  });
  assert.match(row, /Image|Link|Note/);
  if (saved.image_url) {
    const painted = await main.waitFor(
      (id) => {
        const img = document.querySelector(`[data-capture-id="${id}"] img`);
        return img && img.complete && img.naturalWidth > 0 ? img.naturalWidth : 0;
      },
      { args: [saved.id], timeoutMs: 20_000 },
    );
    assert.ok(painted > 0, "the stored picture is drawn");
  }
});
