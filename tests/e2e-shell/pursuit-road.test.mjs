// A pursuit started in the product's own engine: a signed-in person opens the start page, types
// what they want to make happen through the X server, and the conversation's reply makes the
// pursuit; its workspace opens, and a waypoint the service pushes appears on the route map.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installPursuits } from "../fake-service/pursuits.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "pursuit", "7d41a2"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

test("a pursuit started from the conversation opens its workspace and a pushed waypoint appears", async (t) => {
  const session = await startSession({ name: "pursuit-road" });
  t.after(() => session.stop());
  const chats = installChatService(session.fake, { token: TOKEN, user: USER });
  const pursuits = installPursuits(session.fake);
  session.fake.on("GET", /^\/api\/pursuits\/[^/]+\/browser-research$/, { json: { available: true, jobs: [] } });

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => !!document.querySelector('[data-component="AssistantComposer"] textarea'));
  await page.evaluate(() => {
    history.pushState({}, "", "/pursuits/new");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitFor(() => document.querySelector('[data-mode="new"]')?.textContent?.includes("What would you like to understand or make happen?"));
  const composer = '[data-mode="new"] [data-component="AssistantComposer"] textarea';
  await page.clickToFocus(composer);
  await session.x11.type("build a canoe");
  await page.waitFor((selector) => document.querySelector(selector)?.value === "build a canoe", { args: [composer] });
  await session.x11.key("Return");

  const turn = await chats.nextTurn();
  assert.equal(turn.body.surface.kind, "pursuit_new");
  const id = pursuits.seed({ title: "Build a canoe" });
  turn.send({ type: "tool_status", tool: "create_pursuit", status: "completed", data: { pursuit_id: id } });
  turn.storeReply("Let's chart it.");
  turn.done();

  await page.waitFor((want) => location.pathname === want, { args: [`/pursuits/${id}`] });
  await waitUntil(() => pursuits.openStreams(id) === 1 || undefined, "the pursuit's event stream", { timeoutMs: 10_000 });
  pursuits.route(id, [{ id: "w1", title: "Draw the plans", state: "in_motion" }]);
  await page.waitFor(() => !!document.querySelector('[data-waypoint-id="w1"]'));
  pursuits.route(id, [
    { id: "w1", title: "Draw the plans", state: "reached" },
    { id: "w2", title: "Steam the ribs", state: "ahead" },
  ]);
  const states = await page.waitFor(() => {
    const nodes = [...document.querySelectorAll('[data-component="RouteNode"]')];
    return nodes.length === 2 ? nodes.map((n) => `${n.getAttribute("data-waypoint-id")}:${n.getAttribute("data-state")}`) : null;
  });
  assert.deepEqual(states, ["w1:reached", "w2:ready"]);
});
