// Whether Ctrl+C in a text field of the main page still reaches the page when View > Zoom In is
// activated over the accessibility bus while key presses are on their way, run by hand:
//
//   bash scripts/test-e2e.sh        # or build build/loopback's orrivale and e2e fixtures alone
//   node --experimental-websocket --disable-warning=ExperimentalWarning \
//     bench/keys/zoom-copy.mjs [mode] [rounds] [delay seconds] [--busy ms] [--agent] [--compositor]
//
// On a desktop of the end-to-end harness the product's main page gets a text field holding
// "copy me" with the focus, and each round then does, by mode:
//   together  Zoom In activated from a thread of the helper while the same helper presses
//             Ctrl+0 and Ctrl+C through XTEST after `delay` (default 0)
//   xdotool   Zoom In activated by the helper while xdotool presses Ctrl+0 and Ctrl+C
//   walk      a fresh accessibility client walks the tree and activates Zoom In, while
//             xdotool presses Ctrl+0 and Ctrl+C after `delay`
//   settled   Zoom In and Ctrl+0 together, then Ctrl+C once the page is back at its size
//   keys      Ctrl+= and Ctrl+0 and Ctrl+C by keys alone (the road without the bus)
// and waits up to 3 s for the page's keydown of Ctrl+C, then puts the zoom back with Ctrl+0.
// `--busy ms` makes the page's key handler hold its main thread that long on each key, and
// `--agent` switches the desktop agent on (its accessibility observer follows the focus), and
// `--compositor` runs a compositing manager on the desktop.
// Prints each round that lost the press, with every keydown the page saw, and the count.
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { startSession } from "../../tests/e2e-shell/harness.mjs";

const argv = process.argv.slice(2);
const flag = (name) => {
  const at = argv.indexOf(name);
  if (at < 0) return undefined;
  const [, value] = argv.splice(at, 2);
  return value;
};
const option = (name) => (argv.includes(name) ? (argv.splice(argv.indexOf(name), 1), true) : false);
const agent = option("--agent");
const compositor = option("--compositor");
const busy = Number(flag("--busy") ?? 0);
const [mode = "together", roundsText = "25", delayText = "0"] = argv;
const rounds = Number(roundsText);
const delay = Number(delayText);
const modes = ["together", "xdotool", "walk", "settled", "keys"];
if (!modes.includes(mode)) throw new Error(`mode is one of ${modes.join(", ")}`);

const sleep = (seconds) => new Promise((resolve) => setTimeout(resolve, seconds * 1000));
const menus = join(import.meta.dirname, "../../tests/e2e-shell/atspi_menus.py");

const session = await startSession({ name: "zoom-copy-bench", compositor });
let helper;
try {
  await session.launch();
  const page = await session.page();
  await page.waitFor(() => !!document.querySelector('[data-component="App"]') &&
    !document.querySelector('[data-component="FirstScreenCurtain"]'));
  if (agent) await page.invoke("enable_agent", { userId: "u-bench" });
  const width = await page.evaluate(() => innerWidth);
  await page.evaluate((holdMs) => {
    const field = document.createElement("input");
    field.id = "bench-field";
    field.style.cssText = "position:fixed;right:24px;bottom:24px;width:240px;height:32px;z-index:2147483647";
    window.__benchKeys = [];
    field.addEventListener("keydown", (event) => {
      window.__benchKeys.push((event.ctrlKey ? "ctrl+" : "") + event.key);
      const until = performance.now() + holdMs;
      while (performance.now() < until);
    });
    document.body.append(field);
  }, busy);
  await page.type("#bench-field", "copy me");
  await page.waitFor(() => document.querySelector("#bench-field").value === "copy me");

  helper = spawn("/usr/bin/python3", [join(import.meta.dirname, "zoom_copy_driver.py"), String(session.product.pid)],
    { env: session.env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: helper.stdout })[Symbol.asyncIterator]();
  const ask = async (command) => {
    if (command) helper.stdin.write(`${command}\n`);
    const { value, done } = await lines.next();
    if (done) throw new Error("the helper ended");
    return value;
  };
  if ((await ask()) !== "ready") throw new Error("the helper found no Zoom In item");
  const atZoom = (factor) => page.waitFor(
    (w, f) => Math.abs(innerWidth - Math.round(w / f)) <= 1,
    { args: [width, factor], what: `the page at zoom ${factor}` },
  );
  const xdotool = (...keys) => session.x11.run("xdotool", ["key", ...keys]);

  let lost = 0;
  for (let round = 0; round < rounds; round++) {
    await page.evaluate(() => { window.__benchKeys = []; });
    if (mode === "together") {
      await ask(`together ${delay} ctrl+0 ctrl+c`);
    } else if (mode === "xdotool") {
      const answered = ask("activate");
      await xdotool("ctrl+0", "ctrl+c");
      await answered;
    } else if (mode === "walk") {
      const walked = new Promise((resolve) =>
        execFile("/usr/bin/python3", [menus, String(session.product.pid), "Zoom In"], { env: session.env }, resolve));
      await sleep(delay);
      await xdotool("ctrl+0", "ctrl+c");
      await walked;
    } else if (mode === "settled") {
      await ask(`together ${delay} ctrl+0`);
      await atZoom(1.0);
      await xdotool("ctrl+c");
    } else {
      await xdotool("ctrl+equal");
      await atZoom(1.1);
      await xdotool("ctrl+0", "ctrl+c");
    }
    const reached = await page
      .waitFor(() => window.__benchKeys.includes("ctrl+c"), { timeoutMs: 3_000 })
      .then(() => true, () => false);
    if (!reached) {
      lost++;
      console.log(`round ${round} lost Ctrl+C; the page saw ${JSON.stringify(await page.evaluate(() => window.__benchKeys))}`);
    }
    // Zoom In may have landed after Ctrl+0: start each round at the page's own size.
    await xdotool("ctrl+0");
    await atZoom(1.0);
  }
  console.log(`${mode}: Ctrl+C lost in ${lost} of ${rounds} rounds (delay ${delay} s, busy ${busy} ms${agent ? ", agent on" : ""}${compositor ? ", composited" : ""})`);
} finally {
  helper?.kill();
  await session.stop();
}
