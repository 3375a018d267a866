// The main road of the web interface inside the product's own engine: a signed-in person opens
// the main window, lands in the chat with Pelloch, types a question through the X server and
// reads the streamed answer, rendered as Markdown with a code block and a reference link; then
// asks for the answer again (Retry) and changes the question (ArrowUp, edit, Return).
import assert from "node:assert/strict";
import { test } from "node:test";
import { installChatService } from "./chat-service.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "road", "81c4aa"].join("-");
const USER = {
  id: "u1",
  name: "Rhea Example",
  email: "rhea@example.com",
  has_app_access: true,
};

test("a question typed in the main window gets its streamed answer", async (t) => {
  const session = await startSession({ name: "chat-road" });
  t.after(() => session.stop());
  const service = installChatService(session.fake, { token: TOKEN, user: USER });

  const page = await session.launchSignedIn(TOKEN);

  // Home opens the general conversation.
  await page.waitFor(
    () =>
      location.pathname === "/chat/general" &&
      !!document.querySelector('[data-component="AssistantComposer"] textarea'),
  );
  // Keys typed before the click's focus reaches the page would be lost.
  await page.clickToFocus('[data-component="AssistantComposer"] textarea');
  await session.x11.type("What is a monad?");
  await page.waitFor(
    () =>
      document.querySelector('[data-component="AssistantComposer"] textarea')
        ?.value === "What is a monad?",
  );
  await session.x11.key("Return");

  const turn = await service.nextTurn();
  assert.equal(turn.body.conversation_id, "general");
  for (const content of [
    "A **monad** wraps a value; see [[ref:pursuit:p1|your trip]].\n\n",
    "```python\nprint('hi')\n```\n",
  ]) {
    turn.send({ type: "text", content });
    await new Promise((r) => setTimeout(r, 100));
  }
  turn.storeReply();
  turn.done();

  const shown = await page.waitFor(() => {
    const reply = [
      ...document.querySelectorAll(
        '[data-component="PellochMessage"][data-role="assistant"]',
      ),
    ].at(-1);
    const code = reply?.querySelector(
      '[data-component="CodeSnippet"] code',
    )?.textContent;
    const link = reply?.querySelector('a[data-component="MarkdownReference"]');
    return code && link
      ? {
          bold: reply.querySelector("strong")?.textContent,
          code: code.includes("print('hi')"),
          href: link.getAttribute("href"),
        }
      : null;
  });
  assert.deepEqual(shown, { bold: "monad", code: true, href: "/pursuits/p1" });
  const stored = service.messages
    .get("general")
    .filter((m) => m.role === "user")
    .map((m) => m.content);
  assert.deepEqual(stored, ["What is a monad?"]);
  await waitUntil(
    () => !!session.fake.requests("GET", "/api/events").length || undefined,
    "the event stream",
    { timeoutMs: 5_000 },
  );

  const lastReplyHas = (text) =>
    page.waitFor(
      (t) =>
        [
          ...document.querySelectorAll(
            '[data-component="PellochMessage"][data-role="assistant"]',
          ),
        ]
          .at(-1)
          ?.textContent?.includes(t),
      { args: [text], what: `the last reply to read "${text}"` },
    );

  // Retry: the reply is rewound on the service and the question asked again.
  await page.waitFor(
    () => !!document.querySelector('[data-affordance-id="pelloch.message.retry"]'),
  );
  await page.click('[data-affordance-id="pelloch.message.retry"]');
  const again = await service.nextTurn();
  assert.equal(again.body.messages[0].content, "What is a monad?");
  again.send({ type: "text", content: "Second answer." });
  again.storeReply();
  again.done();
  await lastReplyHas("Second answer.");
  assert.equal(
    session.fake.requests(
      "POST",
      "/api/pelloch/conversations/general/rewind",
    ).length,
    1,
  );

  // ArrowUp in the empty composer edits the question; Return sends the new text in its place.
  await page.clickToFocus('[data-component="AssistantComposer"] textarea');
  await session.x11.key("Up");
  await page.waitFor(
    () => !!document.querySelector('textarea[aria-label="Edit message"]'),
  );
  await session.x11.key("ctrl+a");
  await session.x11.type("What is a functor?");
  await page.waitFor(
    () =>
      document.querySelector('textarea[aria-label="Edit message"]')?.value ===
      "What is a functor?",
  );
  await session.x11.key("Return");
  const edited = await service.nextTurn();
  assert.equal(edited.body.messages[0].content, "What is a functor?");
  edited.send({ type: "text", content: "A functor maps." });
  edited.storeReply();
  edited.done();
  await lastReplyHas("A functor maps.");
  assert.deepEqual(
    service.messages
      .get("general")
      .filter((m) => m.role === "user")
      .map((m) => m.content),
    ["What is a functor?"],
  );
});
