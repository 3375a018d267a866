// Keystroke to paint in the chat composer of a long conversation, in Chromium: the conversation
// view with 500 messages (the browser tests' chat fixture against the fake service), then keys
// typed into the composer one at a time. It prints the renderer main thread's CPU time per key
// (goal: 16 ms or less) and the time from each key to the end of the first frame that shows it.
//
//   node bench/web/chat-keystroke.mjs [--messages 500] [--keys 40]
//
// Times are wall clock and grow when other work loads the machine. Nothing leaves the machine.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { installConversations } from "../../tests/fake-service/conversations.mjs";
import { startFakeService } from "../../tests/fake-service/server.mjs";

const frontend = resolve(import.meta.dirname, "../../frontend");
const require = createRequire(resolve(frontend, "package.json"));
const { build } = await import(require.resolve("vite"));
const { chromium } = require("playwright-core");

const { values } = parseArgs({
  options: {
    messages: { type: "string", default: "500" },
    keys: { type: "string", default: "40" },
  },
});
const MESSAGES = Number(values.messages);
const KEYS = Number(values.keys);
const TOKEN = ["bench", "keys", "0a1b2c"].join("_");

await build({ configFile: resolve(frontend, "vite.e2e.config.ts"), logLevel: "warn" });
const fake = await startFakeService({ roots: { "/__e2e/": resolve(frontend, "node_modules/.orr-e2e") } });
const service = installConversations(fake);
fake.signIn({ token: TOKEN, user: { id: "u1", name: "Ada Example", email: "ada@example.com", has_app_access: true } });
service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
for (let i = 1; i <= MESSAGES / 2; i++) {
  service.addMessage("general", "user", `Question ${i}: how do I sum a list?`);
  service.addMessage(
    "general",
    "assistant",
    `Answer ${i}: use **sum**.\n\n\`\`\`python\nprint(sum([1, 2, ${i}]))\n\`\`\`\n\n- It runs in $O(n)$ time.`,
  );
}

const browser = await chromium.launch({
  executablePath: execFileSync("which", ["chromium"], { encoding: "utf8" }).trim(),
  headless: true,
  args: ["--disable-gpu", "--no-first-run"],
});
try {
  const context = await browser.newContext();
  await context.route("**/*", (route) =>
    new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
  );
  // The whole conversation in one page, so every message is drawn.
  await context.route("**/api/conversations/general/messages*", (route) => {
    const url = new URL(route.request().url());
    url.searchParams.set("limit", String(MESSAGES));
    return route.continue({ url: url.toString() });
  });
  await context.addInitScript((t) => {
    localStorage.setItem("orrivale_user_id", "u1");
    localStorage.setItem(`orrivale_session_token:${location.origin}`, t);
  }, TOKEN);
  const page = await context.newPage();
  await page.goto(`${fake.origin}/__e2e/chat.html?at=${encodeURIComponent("/host/general")}`);
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll('[data-component="PellochMessage"]').length === n &&
      !document.querySelector("[data-pending]"),
    MESSAGES,
    { timeout: 60_000 },
  );
  const field = page.locator('[data-component="AssistantComposer"] textarea');
  await field.click();
  // The first letter hides what an empty field shows (offers, quick replies); it is not counted.
  await page.keyboard.type("x");
  await page.waitForTimeout(500);

  // Latency: the key event to the end of the first frame that shows it (a task queued from that
  // frame's animation callback runs after its paint), waiting for that frame included.
  await page.evaluate(() => {
    const w = window;
    w.__keys = [];
    document.addEventListener(
      "keydown",
      (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => w.__keys.push(performance.now() - start), 0));
      },
      true,
    );
  });
  // Work: the renderer main thread's CPU time while the keys are typed, a key every 150 ms with
  // nothing else running (a still page does no work), divided by the keys.
  await browser.startTracing(page, { categories: ["disabled-by-default-devtools.timeline"] });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await new Promise((r) => setTimeout(r, 150));
  }
  const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
  const main = traceEvents.find((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
  const cpuMs =
    traceEvents
      .filter((e) => e.ph === "X" && e.name === "RunTask" && e.pid === main.pid && e.tid === main.tid)
      .reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000;
  const keys = await page.evaluate(() => window.__keys);
  const sorted = [...keys].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(
    JSON.stringify(
      {
        messages: MESSAGES,
        keys: keys.length,
        main_thread_cpu_per_key_ms: +(cpuMs / KEYS).toFixed(1),
        key_to_painted_frame: {
          median_ms: +pick(0.5).toFixed(1),
          p95_ms: +pick(0.95).toFixed(1),
          longest_ms: +sorted.at(-1).toFixed(1),
        },
      },
      null,
      2,
    ),
  );
} finally {
  await browser.close();
  await fake.close();
}
