// The summon in the real product: the agent shortcut pressed through the X server over another
// application with text selected opens the island above everything, on every workspace, out of
// the taskbar, transparent and focused, and the island page takes the context of that moment
// (the selection, then the screenshot). The screenshot commands answer real pictures. Without a
// compositing manager the island is refused and the product runs on. Over xterm, the selection
// is taken without a key and the terminal's job runs on.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";

const ISLAND = "Orrivale Agent";
const PNG_SIGNATURE = "iVBORw0KGgo";

// A GTK window with a focused entry holding `text`, its first `selected` characters selected.
async function startFixture(session, text, selected) {
  const program = join(session.config.buildDir, "tests/x11-context/context_fixture");
  const fixture = session.track(
    new ChildProcess("context fixture", program, ["entry", text, "0", String(selected)], { env: session.programEnv() }),
  );
  await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");
  return fixture;
}

async function islandOf(session, product) {
  return waitUntil(
    async () => (await session.x11.windowsOf(product.pid)).find((w) => w.mapped && w.name === ISLAND),
    "the island window to be mapped",
  );
}

// Takes the pending context until the complete version (not "pending") has been taken, or until
// the island page itself has taken it: the page takes each version as soon as the shell
// announces it, so the test sees only the versions it happens to reach first. The page's own
// copy shows as the selection it quotes once the background capture has been stored.
async function takeUntilComplete(page, product) {
  const taken = [];
  await waitUntil(async () => {
    const context = await page.invoke("get_agent_init_data");
    if (context) taken.push(context);
    if (context && context.screenshot_status !== "pending") return true;
    if (!/\[Agent\] BG context ready/.test(product.output)) return false;
    const quoted = await page.evaluate(() => document.querySelector(".island-selected-text")?.textContent ?? null);
    return quoted === "Selected words";
  }, "the complete context");
  return taken;
}

test("the shortcut over another application opens the island with what was selected", async (t) => {
  const session = await startSession({ name: "summon", compositor: true });
  t.after(() => session.stop());
  const product = await session.launch();
  const page = await session.page();
  assert.equal(await page.invoke("enable_agent", { userId: "u-summon" }), null);

  const fixture = await startFixture(session, "Selected words and the rest", 14);
  await session.x11.key("super+shift+space");
  const island = await islandOf(session, product);

  assert.deepEqual([island.x, island.y, island.width, island.height], [0, 0, 1920, 1080]);
  const state = await session.x11.run("xprop", ["-id", String(island.id), "_NET_WM_STATE"]);
  for (const atom of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]) {
    assert.ok(state.includes(atom), `${atom} in ${state}`);
  }
  // On every workspace: openbox records a sticky window as on all desktops (0xFFFFFFFF) rather
  // than with _NET_WM_STATE_STICKY.
  const desktop = await session.x11.run("xprop", ["-id", String(island.id), "_NET_WM_DESKTOP"]);
  assert.ok(state.includes("_NET_WM_STATE_STICKY") || /= 4294967295/.test(desktop), `${state}\n${desktop}`);
  assert.match(await session.x11.run("xwininfo", ["-id", String(island.id)]), /Depth: 32/, "an RGBA visual");
  await waitUntil(async () => {
    const active = await session.x11.run("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
    return Number.parseInt(active.split("#")[1], 16) === island.id;
  }, "the island to have the focus");

  // The island page takes the context of the summon: first the quick part, then (after its
  // event) the screenshot; the selection whole in both.
  const islandPage = await session.page("/island.html");
  const taken = await takeUntilComplete(islandPage, product);
  for (const context of taken) {
    assert.equal(context.selected_text, "Selected words");
    assert.equal(context.user_id, "u-summon");
    assert.equal(context.source_url, null, "the fixture is not a browser");
  }
  const complete = taken.at(-1);
  if (complete && complete.screenshot_status !== "pending") {
    assert.equal(complete.screenshot_status, "captured");
    assert.ok(complete.screenshot_base64.startsWith(PNG_SIGNATURE));
  }

  // The summon's lines, with the selection as its length (previews are off by default).
  const output = product.output;
  assert.match(output, /\[Agent\] Hotkey fired - enabled=true, user_id=Some\("u-summon"\)/);
  assert.match(output, /\[Agent\] Captured text: <14 chars>/);
  assert.match(output, /\[Agent\] Front app: Some\("[^"]+"\), source URL: None/);
  assert.match(output, /\[Agent\] Screen logical size: 1920x1080/);
  assert.match(output, /\[Agent\] BG context ready: screenshot=\d+ bytes \(captured\), page_text=\d+ chars/);
  assert.ok(!output.includes("Selected words"), "no selected text on stderr");

  // The screenshot commands answer pictures of the display, the island left out.
  const shot = await islandPage.invoke("recapture_context", { screenshotOnly: true });
  assert.deepEqual(Object.keys(shot).sort(), ["screenshot_base64", "screenshot_status", "selected_text", "source_url"]);
  assert.equal(shot.screenshot_status, "captured");
  assert.ok(shot.screenshot_base64.startsWith(PNG_SIGNATURE));
  assert.equal(shot.selected_text, "");
  assert.equal(shot.source_url, null);
  const all = await islandPage.invoke("capture_screen_only");
  assert.equal(all.screenshot_status, "captured");
  assert.equal(all.screens.length, 1);
  assert.deepEqual([all.screens[0].index, all.screens[0].width, all.screens[0].height, all.screens[0].is_cursor_display], [0, 1920, 1080, true]);
  await assert.rejects(islandPage.invoke("recapture_context", { screenshotOnly: "yes" }));

  // Closing (asked by the main page: the island's own page goes with its window): the window
  // goes; a second close without an island still answers null.
  assert.equal(await page.invoke("close_agent_island"), null);
  await waitUntil(
    async () => !(await session.x11.windowsOf(product.pid)).some((w) => w.mapped && w.name === ISLAND),
    "the island to close",
  );
  assert.equal(await page.invoke("close_agent_island"), null);

  // The main page's own summon, keeping the main window: a fresh island.
  assert.equal(await page.invoke("open_agent_island", { hideMain: false }), null);
  await islandOf(session, product);
  assert.ok(fixture.running);
});

test("without a compositing manager the island is refused and the product runs on", async (t) => {
  const session = await startSession({ name: "summon-no-compositor" });
  t.after(() => session.stop());
  const product = await session.launch();
  const page = await session.page();
  assert.equal(await page.invoke("enable_agent", { userId: "u-plain" }), null);
  await startFixture(session, "nothing much", 7);

  await session.x11.key("super+shift+space");
  await waitUntil(
    () => product.output.includes("[Agent] Hotkey handler error: Failed to create island window: no compositing manager"),
    "the refusal",
  );
  await assert.rejects(page.invoke("open_agent_island", { hideMain: false }), (e) =>
    String(e).includes("Failed to create island window: no compositing manager"),
  );
  assert.ok(!(await session.x11.windowsOf(product.pid)).some((w) => w.name === ISLAND));
  assert.ok(product.running);
  assert.equal(await page.invoke("check_agent_status"), true);
});

// Over a terminal: Control+C there interrupts the program that runs in it. xterm has no copy
// chord, so the summon reads what the user selected with no key sent, and the job goes on.
test("a summon over xterm takes its selection and leaves its job running", async (t) => {
  const session = await startSession({ name: "summon-xterm", compositor: true });
  t.after(() => session.stop());
  const product = await session.launch();
  const page = await session.page();
  assert.equal(await page.invoke("enable_agent", { userId: "u-terminal" }), null);

  const pidFile = join(session.scratch, "job.pid");
  const terminal = session.track(
    new ChildProcess(
      "xterm",
      "xterm",
      ["-geometry", "40x4+0+0", "-fn", "fixed", "-e", "sh", "-c", `echo selectme; echo $$ > '${pidFile}'; exec sleep 1000`],
      { env: session.programEnv() },
    ),
  );
  const job = await waitUntil(
    async () => Number.parseInt(await readFile(pidFile, "utf8").catch(() => ""), 10) || false,
    "the terminal's job to start",
  );
  const [window] = await waitUntil(async () => {
    const shown = (await session.x11.windowsOf(terminal.pid)).filter((w) => w.mapped);
    return shown.length > 0 ? shown : false;
  }, "the terminal window");
  await session.x11.activate(window.id);
  // The user double-clicks the word on the first row (again, until the terminal has shown it).
  await waitUntil(async () => {
    await session.x11.run("xdotool", ["mousemove", "--window", String(window.id), "12", "8", "click", "--repeat", "2", "1"]);
    const primary = await session.x11.run("xclip", ["-selection", "primary", "-o"]).catch(() => "");
    return primary === "selectme";
  }, "the word to be selected");

  await session.x11.key("super+shift+space");
  await islandOf(session, product);
  const islandPage = await session.page("/island.html");
  const context = await waitUntil(async () => {
    const taken = await islandPage.invoke("get_agent_init_data");
    return taken ?? false;
  }, "the island's context");
  assert.equal(context.selected_text, "selectme");
  assert.match(product.output, /\[Agent\] front window XTerm has no copy chord: reading the primary selection/);
  assert.ok(!/\[Agent\] CGEventPost Cmd\+C sent/.test(product.output), "no key was sent");

  // The terminal answers a selection request only after the events sent before it, so any
  // interrupt would have reached its job by now.
  assert.equal(await session.x11.run("xclip", ["-selection", "primary", "-o"]), "selectme");
  assert.doesNotThrow(() => process.kill(job, 0), "sleep still runs");
  assert.ok(terminal.running, "the terminal is still open");
});

// The copy needs only what X11 gives (XTest): a product that cannot reach an accessibility bus
// still summons with the selection and the screenshot.
test("without an accessibility bus a summon still takes the selection and the screenshot", async (t) => {
  const session = await startSession({ name: "summon-no-atspi", compositor: true });
  t.after(() => session.stop());
  const unreachable = `unix:path=${join(session.scratch, "no-accessibility-bus")}`;
  const product = await session.launch({ env: { AT_SPI_BUS_ADDRESS: unreachable, NO_AT_BRIDGE: "1" } });
  const page = await session.page();
  assert.equal(await page.invoke("enable_agent", { userId: "u-no-bus" }), null);

  await startFixture(session, "Selected words and the rest", 14);
  await session.x11.key("super+shift+space");
  await islandOf(session, product);
  const islandPage = await session.page("/island.html");
  const taken = await takeUntilComplete(islandPage, product);
  for (const context of taken) assert.equal(context.selected_text, "Selected words");
  assert.match(product.output, /\[Agent\] AXIsProcessTrusted = true/);
  assert.match(product.output, /\[Agent\] BG context ready: screenshot=\d+ bytes \(captured\)/);
  assert.ok(!product.output.includes("Accessibility NOT granted"));
  // The element search, which does need the bus, says so.
  assert.deepEqual(await page.invoke("find_ax_element", { target: "Export" }), {
    ok: false,
    reason: "accessibility_not_trusted",
  });
});
