// The island's road in the real product: the agent shortcut over another application with text
// selected opens the island page, which shows the selection, waits for the screenshot, and sends
// the question typed through the X server with both to the service, then shows the answer.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";

const PNG_SIGNATURE = "iVBORw0KGgo";

test("a question from the island goes out with the selection and the screenshot", async (t) => {
  const session = await startSession({ name: "island", compositor: true });
  t.after(() => session.stop());
  const { fake } = session;
  fake.on("POST", "/api/conversations/", { json: { id: "c-island" } });
  fake.on("POST", "/api/conversations/c-island/messages", { json: { id: "m1" } });
  fake.on("POST", "/api/chat", {
    headers: { "Content-Type": "text/event-stream" },
    body:
      'data: {"type":"text","content":"Those are "}\n\n' +
      'data: {"type":"text","content":"**two words**."}\n\n' +
      'data: {"done":true}\n\n',
  });

  await session.launch();
  const main = await session.page();
  await main.invoke("store_session_token", { url: session.backendUrl, token: "tok-island" });
  assert.equal(await main.invoke("enable_agent", { userId: "u-island" }), null);

  const program = join(session.config.buildDir, "tests/x11-context/context_fixture");
  const fixture = session.track(
    new ChildProcess("context fixture", program, ["entry", "Selected words and the rest", "0", "14"], {
      env: session.programEnv(),
    }),
  );
  await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");
  await session.x11.key("super+shift+space");

  const island = await session.page("/island.html");
  const preview = await island.waitFor(() => document.querySelector(".island-selected-text")?.textContent, {
    timeoutMs: 20_000,
  });
  assert.equal(preview, "Selected words");
  // The send button opens once the screenshot has come and the input has the focus.
  await island.waitFor(
    () => {
      const send = document.querySelector('[data-affordance-id="agent-island-send-message"]');
      const input = document.querySelector('[data-affordance-id="agent-island-input"]');
      return send && input && document.activeElement === input && document.hasFocus();
    },
    { timeoutMs: 20_000 },
  );
  await session.x11.type("What is this");
  await island.waitFor(() => document.querySelector("textarea")?.value === "What is this");
  await session.x11.key("Return");

  await waitUntil(() => fake.requests("POST", "/api/chat").length === 1, "the chat request");
  const [request] = fake.requests("POST", "/api/chat");
  const body = JSON.parse(request.body);
  assert.equal(request.headers.authorization, "Bearer tok-island");
  assert.deepEqual(body.messages, [{ role: "user", content: "What is this" }]);
  assert.equal(body.conversation_id, "c-island");
  assert.ok(body.screenshot_base64.startsWith(PNG_SIGNATURE), "a PNG screenshot");
  assert.match(body.context, /^The user highlighted the following text:\n\n"Selected words"\n\n/);
  assert.match(body.context, /A fresh screenshot of the user's screen is attached as an image\./);
  assert.deepEqual(JSON.parse(fake.requests("POST", "/api/conversations/")[0].body), { title: "What is this" });

  const answer = await island.waitFor(
    () => document.querySelector('.island-message[data-role="assistant"]')?.textContent,
    { timeoutMs: 20_000 },
  );
  assert.equal(answer, "Those are two words.");
  assert.equal(await island.text('.island-message[data-role="assistant"] strong'), "two words");
});
