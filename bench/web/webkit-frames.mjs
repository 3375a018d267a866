// Frame times of the chat in the product's own engine: the real executable (WebKitGTK, on an X
// server of its own, against the fake service) opens a 100-message conversation right after its
// first screen showed ("at launch", before the Markdown view's idle warm-up ran), another one
// once the page has been open for a moment (`--settle-ms`, 2 s), then a reply streams into it at
// 100 tokens per second. Prints the longest frame and the frames over 32 ms of each phase (goal:
// none). Needs a tree of the test configuration (build/loopback, see
// tests/e2e-shell/README.md) and does not run at the same time as its end-to-end tests:
//
//   node --experimental-websocket bench/web/webkit-frames.mjs [--messages 100] [--tokens 400] [--settle-ms 2000]
//
// Frame lengths are wall-clock time between animation frames and grow when other work loads the
// machine. Nothing leaves the machine.
import { parseArgs } from "node:util";
import { installChatService } from "../../tests/e2e-shell/chat-service.mjs";
import { startSession } from "../../tests/e2e-shell/harness.mjs";
import { frameSummary, watchFramesInPage } from "./frames.mjs";

const { values } = parseArgs({
  options: {
    messages: { type: "string", default: "100" },
    tokens: { type: "string", default: "400" },
    "settle-ms": { type: "string", default: "2000" },
  },
});
const MESSAGES = Number(values.messages);
const TOKENS = Number(values.tokens);
const TOKEN = ["bench", "frames", "9e41"].join("-");
const USER = {
  id: "u1",
  name: "Rhea Example",
  email: "rhea@example.com",
  has_app_access: true,
};

const session = await startSession({ name: "bench-webkit-frames" });
try {
  const service = installChatService(session.fake, {
    token: TOKEN,
    user: USER,
  });
  for (const id of ["first", "long"]) {
    service.addConversation({ id, title: id === "long" ? "Sums" : "Totals" });
    for (let i = 0; i < MESSAGES / 2; i++) {
      service.addMessage(
        id,
        "user",
        `Question ${i}: how do I sum the numbers in a list and print the total?`,
      );
      service.addMessage(
        id,
        "assistant",
        [
          `Here is **answer ${i}**, with a short function and a note on \`sum\`:`,
          "",
          "```python",
          `def total_${i}(values):`,
          "    result = 0",
          "    for value in values:",
          "        result += value",
          "    return result",
          "```",
          "",
          `- It runs in $O(n)$ time for $n$ values.`,
          `- See [the docs](https://docs.python.org/3/library/functions.html#sum) for more.`,
        ].join("\n"),
      );
    }
  }

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(
    () =>
      location.pathname === "/chat/general" &&
      !!document.querySelector("textarea"),
    {
      timeoutMs: 30_000,
    },
  );

  // Frame lengths between animation frames while a phase runs.
  const watch = () => page.evaluate(watchFramesInPage);
  const stop = () => page.evaluate(() => window.__stopWatch());
  const summary = frameSummary;

  // Opening: the conversation is chosen in the page (as the navigation does) and rendered.
  const opening = async (id) => {
    await watch();
    await page.evaluate((path) => {
      history.pushState({}, "", path);
      dispatchEvent(new PopStateEvent("popstate"));
      return true;
    }, `/chat/${id}`);
    await page.waitFor(
      (n) =>
        document.querySelectorAll('[data-component="PellochMessage"]').length >=
          Math.min(n, 60) && !document.querySelector("[data-pending]"),
      { args: [MESSAGES], timeoutMs: 30_000 },
    );
    await new Promise((r) => setTimeout(r, 300));
    return summary(await stop());
  };
  const atLaunch = await opening("first");
  await new Promise((r) => setTimeout(r, Number(values["settle-ms"])));
  const open = await opening("long");

  // Streaming: a question, then the reply a token every 10 ms.
  await page.clickToFocus('[data-component="AssistantComposer"] textarea');
  await session.x11.type("Sum it up");
  await page.waitFor(
    () =>
      document.querySelector('[data-component="AssistantComposer"] textarea')
        ?.value === "Sum it up",
  );
  await session.x11.key("Return");
  const turn = await service.nextTurn();
  await watch();
  for (let i = 0; i < TOKENS; i++) {
    turn.send({
      type: "text",
      content:
        i % 40 === 20
          ? "\n\n```js\nconst x = [1, 2, 3].reduce((a, b) => a + b, 0);\n```\n\n"
          : `token${i} `,
    });
    await new Promise((r) => setTimeout(r, 10));
  }
  turn.storeReply();
  turn.done();
  await page.waitFor(
    () =>
      !document.querySelector('[data-affordance-id="pelloch.composer.stop"]'),
  );
  await new Promise((r) => setTimeout(r, 300));
  const stream = summary(await stop());

  console.log(
    JSON.stringify(
      {
        engine: "WebKitGTK",
        messages: MESSAGES,
        open_at_launch: atLaunch,
        open,
        stream: { tokens: TOKENS, per_second: 100, ...stream },
      },
      null,
      2,
    ),
  );
} finally {
  await session.stop();
}
