// The desktop agent's card on the Settings screen, in the real product: the agent the main page
// switched on at launch is switched off from the card (the island cannot be summoned any more),
// and on again, which opens the island over the main window without hiding it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "agent", "card", "5d21"].join("-");
const USER = { id: "u-card", name: "Ada Example", email: "ada@example.com", has_app_access: true };

test("the Settings card switches the agent off and on, opening the island over the main window", async (t) => {
  const session = await startSession({ name: "agent-card", compositor: true });
  t.after(() => session.stop());
  session.fake.signIn({ token: TOKEN, user: USER });
  session.fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  session.fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });

  const main = await session.launchSignedIn(TOKEN);

  // Signed in and not opted out: the main page switched the agent on by itself, with no island.
  await main.waitFor(() => document.querySelector('[data-component="App"]')?.getAttribute("data-user-id") === "u-card");
  const permissions = await main.invoke("check_macos_permissions");
  assert.equal(permissions.accessibility && permissions.screen_recording, true, JSON.stringify(permissions));
  await waitUntil(async () => (await main.invoke("check_agent_status")) === true, "the agent switched on at launch");
  await main.waitFor(() => location.pathname.startsWith("/chat/"));

  // To the Settings screen the way the companion sends the user back.
  for (let tries = 0; tries < 20; tries += 1) {
    await main.invoke("plugin:event|emit", { event: "pelloch-return-to", payload: "/settings" });
    if (await main.evaluate(() => new Promise((r) => setTimeout(() => r(location.pathname === "/settings"), 250))))
      break;
  }
  await main.waitFor(() => !!document.querySelector('[data-component="PellochOnTheGoCard"] button[aria-expanded]'));
  await main.click('[data-component="PellochOnTheGoCard"] button[aria-expanded]');
  const toggle = '[data-affordance-id="settings.pelloch-on-the-go.enabled"]';
  await main.waitFor((s) => document.querySelector(s)?.getAttribute("aria-checked") === "true", { args: [toggle] });

  await main.click(toggle);
  await main.waitFor((s) => document.querySelector(s)?.getAttribute("aria-checked") === "false", { args: [toggle] });
  assert.equal(await main.invoke("check_agent_status"), false);
  assert.equal(await main.evaluate(() => localStorage.getItem("orrivale.agent.enabledPref")), "0");

  await main.click(toggle);
  const island = await session.page("/island.html");
  await island.waitFor(() => !!document.querySelector('[data-component="IslandPage"]'), { timeoutMs: 20_000 });
  await main.waitFor((s) => document.querySelector(s)?.getAttribute("aria-checked") === "true", { args: [toggle] });
  assert.equal(await main.invoke("check_agent_status"), true);
  assert.equal(await main.evaluate(() => localStorage.getItem("orrivale.agent.enabledPref")), "1");
  // The main window stays on screen under the island.
  assert.ok(await session.mainWindow(), "the main window is still mapped");
});
