// The input tap, the gesture watchers and the cursor companion in the real product: key presses
// and clicks made through the X server reach the pages as the companion's events while guidance
// is on, the Super+Alt chord asks for a summon, a Ctrl+Shift hold opens the companion with the
// pointer's place waiting for it, and the companion window is an overlay that can be closed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { sleep, startSession, waitUntil } from "./harness.mjs";

const hold = async (session, keys, ms) => {
  await session.x11.run("xdotool", ["keydown", keys]);
  await sleep(ms);
  await session.x11.run("xdotool", ["keyup", keys]);
};

test("the tap, the watchers and the companion work in the product", async (t) => {
  const session = await startSession({ name: "gestures", compositor: true });
  t.after(() => session.stop());
  const product = await session.launch();
  const page = await session.page();
  const main = await session.mainWindow();

  // The watchers run from the set-up hook, with the tap: a clean Super+Alt asks for a summon
  // (which, with the agent off, ends at once; a build without the summon flow says so).
  await sleep(500);
  await hold(session, "super+alt", 400);
  const summoned = /\[Agent\] (Hotkey fired - enabled=false|Cmd\+Option chord handler error: )/;
  await waitUntil(() => summoned.test(product.output), "the chord's summon");
  assert.equal(product.output.match(new RegExp(summoned, "g")).length, 1, "one summon for one chord");

  // Guidance on: the companion's events from real presses and clicks.
  await page.evaluate(() => {
    window.__gestures = [];
    const ipc = window.__ORRIVALE_IPC__;
    return Promise.all(
      ["companion-user-action", "companion-advance", "companion-cancel", "coach-stuck"].map((name) =>
        ipc.listen(name, (e) => window.__gestures.push([name, e.payload])),
      ),
    ).then(() => true);
  });
  assert.equal(await page.invoke("set_guidance_active", { active: true }), null);
  await session.x11.key("Escape");
  // The main page hands its next-step key (Super+Right unless the user chose another) to the
  // shell at launch, in place of the native start value.
  await session.x11.key("super+Right");
  await session.x11.key("x");
  await session.x11.run("xdotool", ["mousemove", String(main.x + 40), String(main.y + 30), "click", "3"]);
  const seen = await page.waitFor(() => (window.__gestures.length >= 4 ? window.__gestures : null));
  assert.deepEqual(seen.slice(0, 3), [
    ["companion-cancel", null],
    ["companion-advance", null],
    ["companion-user-action", { kind: "key" }],
  ]);
  assert.deepEqual(seen[3], ["companion-user-action", { kind: "mouse", x: main.x + 40, y: main.y + 30 }]);
  assert.equal(await page.invoke("set_guidance_active", { active: false }), null);

  // A Ctrl+Shift hold: ignored while the agent is off; with it on, the companion opens and finds
  // the pointer's place waiting.
  await hold(session, "ctrl+shift", 400);
  await waitUntil(() => product.output.includes("[Coach] Agent not enabled, ignoring stuck hotkey"), "the hold");
  assert.equal(await page.invoke("enable_agent", { userId: "u-gestures" }), null);
  await session.x11.run("xdotool", ["mousemove", "321", "123"]);
  await hold(session, "ctrl+shift", 400);
  const companion = await waitUntil(
    async () => (await session.x11.windowsOf(product.pid)).find((w) => w.mapped && w.name === "Zizuza Companion"),
    "the companion window",
  );
  assert.deepEqual([companion.x, companion.y, companion.width, companion.height], [0, 0, 1920, 1080]);
  const overlay = await session.x11.run("xwininfo", ["-id", String(companion.id)]);
  assert.match(overlay, /Override Redirect State: yes/);
  // The companion's page takes the waiting place itself when it opens; whichever page asks
  // first gets it, once.
  const stuck = await page.invoke("take_coach_stuck");
  if (stuck !== null) assert.deepEqual(stuck, { x: 321, y: 123 });
  assert.equal(await page.invoke("take_coach_stuck"), null);

  // With the companion open a hold goes to it as an event.
  await hold(session, "ctrl+shift", 400);
  await page.waitFor(() => window.__gestures.some(([name]) => name === "coach-stuck"));

  assert.equal(await page.invoke("open_cursor_companion"), null, "already open: success");
  assert.equal(await page.invoke("close_cursor_companion"), null);
  await waitUntil(
    async () => !(await session.x11.windowsOf(product.pid)).some((w) => w.mapped && w.name === "Zizuza Companion"),
    "the companion to close",
  );
  assert.equal(await page.invoke("focus_main_window"), null);
});

test("without a compositing manager the companion does not open", async (t) => {
  const session = await startSession({ name: "gestures-plain" });
  t.after(() => session.stop());
  await session.launch();
  const page = await session.page();
  await assert.rejects(page.invoke("open_cursor_companion"), (e) =>
    String(e).includes("Failed to create cursor companion window: no compositing manager"),
  );
});
