// Frame times of the Markdown view in Chromium: a 100-message conversation with code blocks
// rendered at once, then a reply streamed into it at 100 tokens per second. Prints the longest
// frame of each phase (goal: none over 32 ms on this machine). Run by hand:
//
//   node bench/web/markdown-frames.mjs [--messages 100] [--tokens 400] [--no-warm-up-wait] [--cpu]
//
// The page first lets the Markdown view's idle-time warm-up finish, as a page that has been open
// for a moment has; `--no-warm-up-wait` renders straight after the page loaded instead.
//
// Frame lengths are wall-clock time and grow when other work loads the machine. `--cpu` also
// traces the page and reports the main thread's CPU time per frame (the work between two
// rendering updates), which such load leaves alone.
//
// It builds the browser tests' fixture pages, serves them from the fake service on loopback and
// drives Debian's Chromium through playwright-core; nothing leaves the machine.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { startFakeService } from "../../tests/fake-service/server.mjs";
import { frameSummary, watchFramesInPage } from "./frames.mjs";

const frontend = resolve(import.meta.dirname, "../../frontend");
const require = createRequire(resolve(frontend, "package.json"));
const { build } = await import(require.resolve("vite"));
const { chromium } = require("playwright-core");

const { values } = parseArgs({
  options: {
    messages: { type: "string", default: "100" },
    tokens: { type: "string", default: "400" },
    "plain-code": { type: "boolean", default: false },
    transition: { type: "boolean", default: false },
    "no-warm-up-wait": { type: "boolean", default: false },
    cpu: { type: "boolean", default: false },
  },
});
const MESSAGES = Number(values.messages);
const TOKENS = Number(values.tokens);

function conversation(n, salt = "") {
  const items = [];
  for (let i = 0; i < n; i++) {
    if (i % 2 === 0) {
      items.push({
        text: `Question ${i}${salt}: how do I sum the numbers in a list and print the total?`,
      });
      continue;
    }
    items.push({
      text: [
        `Here is **answer ${i}${salt}**, with a short function and a note on \`sum\`:`,
        "",
        "```python",
        `def total_${i}(values):`,
        "    result = 0",
        "    for value in values:",
        "        result += value",
        "    return result",
        "",
        `print(total_${i}([1, 2, 3]))`,
        "```",
        "",
        `- It runs in $O(n)$ time for $n$ values.`,
        `- See [the docs](https://docs.python.org/3/library/functions.html#sum) for more.`,
      ].join("\n"),
      highlight: !values["plain-code"],
    });
  }
  return items;
}

function reply(tokens) {
  const words = [];
  for (let i = 0; words.length < tokens; i++) {
    if (i % 40 === 20)
      words.push(
        "\n\n```js\nconst x = [1, 2, 3].reduce((a, b) => a + b, 0);\nconsole.log(x);\n```\n\n",
      );
    else words.push(i % 9 === 0 ? "**word** " : `token${i} `);
  }
  return words;
}

const chromiumPath = execFileSync("which", ["chromium"], {
  encoding: "utf8",
}).trim();
await build({
  configFile: resolve(frontend, "vite.e2e.config.ts"),
  logLevel: "warn",
});
const fake = await startFakeService({
  roots: { "/__e2e/": resolve(frontend, "node_modules/.orr-e2e") },
});
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ["--disable-gpu", "--no-first-run"],
});
try {
  const context = await browser.newContext();
  await context.route("**/*", (route) =>
    new URL(route.request().url()).hostname === "127.0.0.1"
      ? route.continue()
      : route.abort(),
  );
  const page = await context.newPage();
  await page.goto(`${fake.origin}/__e2e/markdown.html`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
  if (!values["no-warm-up-wait"])
    await page.evaluate(() => window.__orr.markdown.warmUpMarkdown());

  // Frame lengths between animation frames while a phase runs.
  const watch = () => page.evaluate(watchFramesInPage);
  const stop = () => page.evaluate(() => window.__stopWatch());

  // The renderer main thread's CPU time per frame: its tasks' thread time, cut at each rendering
  // update (the task that runs the frame's lifecycle ends its frame).
  const traceFile = resolve(frontend, "node_modules/.orr-bench-trace.json");
  const startCpu = () =>
    values.cpu
      ? browser.startTracing(page, {
          path: traceFile,
          categories: ["disabled-by-default-devtools.timeline"],
        })
      : null;
  const stopCpu = async () => {
    if (!values.cpu) return undefined;
    const { traceEvents } = JSON.parse(
      (await browser.stopTracing()).toString(),
    );
    const main = traceEvents.find(
      (e) =>
        e.ph === "M" &&
        e.name === "thread_name" &&
        e.args.name === "CrRendererMain",
    );
    const onMain = traceEvents
      .filter((e) => e.ph === "X" && e.pid === main.pid && e.tid === main.tid)
      .sort((a, b) => a.ts - b.ts);
    const frames = [];
    let cpu = 0;
    for (const task of onMain.filter((e) => e.name === "RunTask")) {
      cpu += (task.tdur ?? 0) / 1000;
      const updates = onMain.some(
        (e) =>
          e.name === "WebFrameWidgetImpl::UpdateLifecycle" &&
          e.ts >= task.ts &&
          e.ts < task.ts + task.dur,
      );
      if (updates) {
        frames.push(cpu);
        cpu = 0;
      }
    }
    const sorted = [...frames].sort((a, b) => a - b);
    return {
      frames: frames.length,
      longest_cpu_ms: +(sorted.at(-1) ?? 0).toFixed(1),
      over_32ms: frames.filter((f) => f > 32).length,
    };
  };

  await startCpu();
  await watch();
  const items = conversation(MESSAGES);
  await page.evaluate(
    ([list, transition]) => window.__orr.render(list, { transition }),
    [items, values.transition],
  );
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll(
        '[data-testid^="item-"] [data-component="Markdown"]:not([data-pending])',
      ).length === n,
    items.length,
  );
  await page.waitForTimeout(300);
  const renderFrames = await stop();
  const renderCpu = await stopCpu();

  // The same size of conversation again with other texts: the code and styles are warm now.
  await page.evaluate(() => window.__orr.render([]));
  await startCpu();
  await watch();
  const other = conversation(MESSAGES, "b");
  await page.evaluate(
    ([list, transition]) => window.__orr.render(list, { transition }),
    [other, values.transition],
  );
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll(
        '[data-testid^="item-"] [data-component="Markdown"]:not([data-pending])',
      ).length === n,
    other.length,
  );
  await page.waitForTimeout(300);
  const warmFrames = await stop();
  const warmCpu = await stopCpu();

  await startCpu();
  await watch();
  await page.evaluate(
    (tokens) => window.__orr.stream(tokens, 10),
    reply(TOKENS),
  );
  const streamFrames = await stop();
  const streamCpu = await stopCpu();

  const summary = frameSummary;
  console.log(
    JSON.stringify(
      {
        messages: MESSAGES,
        warm_up_waited: !values["no-warm-up-wait"],
        render_first: summary(renderFrames),
        render_first_cpu: renderCpu,
        render_warm: summary(warmFrames),
        render_warm_cpu: warmCpu,
        stream: { tokens: TOKENS, per_second: 100, ...summary(streamFrames) },
        stream_cpu: streamCpu,
      },
      null,
      2,
    ),
  );
} finally {
  await browser.close();
  await fake.close();
}
