// A research job started in the product's own engine: in a pursuit's workspace a person types what
// Pelloch should look into through the X server and starts it; the job shows in the pursuit, and
// as the service moves it on (a part reading a site, then its findings) the pushed changes show.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installPursuits } from "../fake-service/pursuits.mjs";
import { installResearch } from "../fake-service/research.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "research", "52c9f0"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

test("a research job started from a pursuit shows its progress and its findings", async (t) => {
  const session = await startSession({ name: "research-road" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: USER });
  const pursuits = installPursuits(session.fake);
  const research = installResearch(session.fake);
  const id = pursuits.seed({ title: "Build a canoe" });
  pursuits.route(id, [{ id: "w1", title: "Choose the wood", state: "in_motion" }]);

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => !!document.querySelector('[data-component="AssistantComposer"] textarea'));
  await page.evaluate((path) => {
    history.pushState({}, "", path);
    dispatchEvent(new PopStateEvent("popstate"));
  }, `/pursuits/${id}`);
  const objective = '[data-component="StartResearch"] textarea';
  await page.waitFor((selector) => !!document.querySelector(selector), { args: [objective], what: "the research form" });
  await page.clickToFocus(objective);
  await session.x11.type("steam bent ash");
  await page.waitFor((selector) => document.querySelector(selector)?.value === "steam bent ash", { args: [objective] });
  await page.click('[data-component="StartResearch"] button[type="submit"]');

  await waitUntil(() => research.starts.length === 1 || undefined, "the start request", { timeoutMs: 10_000 });
  const [start] = research.starts;
  assert.equal(start.objective, "steam bent ash");
  assert.equal(start.site, "web");
  assert.match(start.request_id, /\S/);
  const card = '[data-component="PursuitResearchJob"][data-job-id="rj1"]';
  const cardText = (want) =>
    page.waitFor((selector, text) => document.querySelector(selector)?.textContent?.includes(text), {
      args: [card, want],
      what: `"${want}" in the job`,
    });
  await cardText("Looking into it…");

  research.update("rj1", {
    status: "running",
    parts: { items: [{ id: "p1", name: "Boat forums", status: "running", host: "forum.example", started_at: new Date().toISOString() }] },
  });
  pursuits.push(id, { type: "pursuit:event", event: { type: "browser_research_changed" } });
  await cardText("Boat forums · forum.example");

  research.update("rj1", {
    status: "completed",
    parts: { items: [] },
    findings: { items: [{ text: "Ash bends well after an hour of steam.", url: "https://forum.example/ash" }], note: "" },
  });
  pursuits.push(id, { type: "pursuit:event", event: { type: "browser_research_changed" } });
  await cardText("Ash bends well after an hour of steam.");
  const source = await page.evaluate(
    (selector) => document.querySelector(`${selector} a[title="Source"]`)?.getAttribute("href") ?? null,
    card,
  );
  assert.equal(source, "https://forum.example/ash");
});
