// A learning path made in the product's own engine: a signed-in person opens the create page,
// types a goal through the X server and starts the path; the overview shows the planning room,
// forms as the service pushes its outline and lessons, and the docked assistant answers a
// question about the path.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installLearningPaths } from "../fake-service/learning-paths.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "path", "5c2e91"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

test("a path created from the create page forms through pushed events and its assistant answers", async (t) => {
  const session = await startSession({ name: "path-road" });
  t.after(() => session.stop());
  const chats = installChatService(session.fake, { token: TOKEN, user: USER });
  const paths = installLearningPaths(session.fake);

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => !!document.querySelector('[data-component="AssistantComposer"] textarea'));
  await page.evaluate(() => {
    history.pushState({}, "", "/learn/v4/new");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitFor(() => !!document.querySelector('[data-component="PathV4Create"] textarea'));
  await page.clickToFocus('[data-component="PathV4Create"] textarea');
  await session.x11.type("why the sky is dark at night");
  await page.waitFor(
    () => document.querySelector('[data-component="PathV4Create"] textarea')?.value === "why the sky is dark at night",
  );
  await session.x11.key("ctrl+Return");

  const made = await page.waitFor(() => /^\/learn\/v4\/(?!new$)([^/]+)$/.exec(location.pathname)?.[1] ?? null);
  assert.deepEqual(paths.created.map((c) => c.body), [{ goal_text: "why the sky is dark at night", depth: "overview" }]);
  const id = decodeURIComponent(made);
  chats.addConversation({ id: `path-chat-${id}`, kind: "learning_path", title: "Path chat" });
  await page.waitFor(() => !!document.querySelector('[data-component="PathPlanningRoom"]'));

  // Planning, as the service pushes it.
  await waitUntil(() => paths.openStreams(id) === 1 || undefined, "the path's event stream", { timeoutMs: 10_000 });
  paths.outline(id, [{ title: "Olbers' question" }, { title: "A finite age" }]);
  paths.addLessons(id, [
    { title: "The dark sky", kind: "opening" },
    { title: "Starlight", batch_index: 1 },
  ]);
  paths.setStatus(id, "active");
  const steps = await page.waitFor(() => {
    const shown = [...document.querySelectorAll('[data-component="JourneyStep"]')];
    return shown.length === 3 ? shown.map((s) => s.getAttribute("data-state")) : null;
  });
  assert.deepEqual(steps, ["current", "pending", "pending"]);

  // The docked assistant, told where the learner is.
  await page.waitFor(() => !!document.querySelector('[data-component="PathChatDock"] textarea'));
  await page.clickToFocus('[data-component="PathChatDock"] textarea');
  await session.x11.type("Why is the night dark?");
  await page.waitFor(
    () => document.querySelector('[data-component="PathChatDock"] textarea')?.value === "Why is the night dark?",
  );
  await session.x11.key("Return");
  const turn = await chats.nextTurn();
  assert.equal(turn.body.conversation_id, `path-chat-${id}`);
  assert.equal(turn.body.surface.kind, "learning_path_v4");
  assert.equal(turn.body.surface.session_id, id);
  turn.send({ type: "text", content: "Because the universe has an age." });
  turn.storeReply();
  turn.done();
  await page.waitFor(() =>
    document.querySelector('[data-component="PathChatDock"]')?.textContent?.includes("Because the universe has an age."),
  );
});
