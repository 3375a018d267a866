// The main window's menu bar and its zoom keys in the real product: the bar as the accessibility
// bus shows it, Ctrl+= / Ctrl+- / Ctrl+0 zooming the page as the View menu does, and the Edit keys
// left to the page (its own key handler sees Ctrl+C in a text field).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { startSession } from "./harness.mjs";

function menuBars(session) {
  return new Promise((resolve, reject) => {
    execFile("/usr/bin/python3", [join(import.meta.dirname, "atspi_menus.py"), String(session.product.pid)],
      { env: session.env, encoding: "utf8" },
      (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stderr}`)) : resolve(JSON.parse(stdout))));
  });
}

test("the main window has the menu bar, its zoom keys zoom the page and the Edit keys reach the page", async (t) => {
  const session = await startSession({ name: "menu-zoom" });
  t.after(() => session.stop());
  await session.launch();
  const page = await session.page();
  // The first screen is up (no curtain over the page that would take the pointer).
  await page.waitFor(() => !!document.querySelector('[data-component="App"]') &&
    !document.querySelector('[data-component="FirstScreenCurtain"]'));

  const bars = await menuBars(session);
  assert.deepEqual(bars, [[
    { name: "Pelloch (Orrivale)", items: ["About Pelloch (Orrivale)", "Check for Updates...", "Hide Pelloch (Orrivale)", "Quit Pelloch (Orrivale)"] },
    { name: "File", items: ["Close Window"] },
    { name: "Edit", items: ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All"] },
    { name: "View", items: ["Zoom In", "Zoom Out", "Actual Size"] },
    { name: "Window", items: ["Minimize", "Maximize", "Close Window"] },
  ]]);
  // The bar sits above the web view, inside the 1200 x 800 window.
  const window = await session.mainWindow();
  const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
  assert.equal(width, window.width);
  assert.ok(height < window.height && height > window.height - 60, `the web view is ${height} of ${window.height} high`);

  await page.evaluate(() => {
    const field = document.createElement("input");
    field.id = "e2e-field";
    field.style.cssText = "position:fixed;right:24px;bottom:24px;width:240px;height:32px;z-index:2147483647";
    window.__e2eKeys = [];
    field.addEventListener("keydown", (event) => {
      // Modifier presses reach the page, later than the zoom they belong to; only the keys count.
      if (event.ctrlKey && !["Control", "Shift"].includes(event.key)) window.__e2eKeys.push({ key: event.key, ctrl: event.ctrlKey, trusted: event.isTrusted });
    });
    document.body.append(field);
  });
  await page.type("#e2e-field", "copy me");
  await page.waitFor(() => document.querySelector("#e2e-field").value === "copy me");

  // The zoom level shows in the page's CSS viewport: 1200 / 1.1 wide after one Zoom In.
  const zoomAfter = async (combo, factor) => {
    await session.x11.key(combo);
    return page.waitFor(
      (w, f) => (Math.abs(innerWidth - Math.round(w / f)) <= 1 ? { width: innerWidth, ratio: devicePixelRatio } : null),
      { args: [width, factor], what: `a zoom of ${factor} after ${combo}` },
    );
  };
  await zoomAfter("ctrl+equal", 1.1);
  await zoomAfter("ctrl+equal", 1.25);
  await zoomAfter("ctrl+minus", 1.1);
  await zoomAfter("ctrl+0", 1.0);
  // Ctrl++ (the plus key, Shift with = here) zooms in as Ctrl+= does.
  await zoomAfter("ctrl+plus", 1.1);
  await zoomAfter("ctrl+shift+equal", 1.25);
  await zoomAfter("ctrl+0", 1.0);

  await page.evaluate(() => { window.__e2eKeys = []; });
  await session.x11.key("ctrl+a");
  await session.x11.key("ctrl+c");
  const seen = await page.waitFor(() => (window.__e2eKeys.length >= 2 ? window.__e2eKeys : null));
  assert.deepEqual(seen, [
    { key: "a", ctrl: true, trusted: true },
    { key: "c", ctrl: true, trusted: true },
  ]);
  // The Edit keys reach the page right after a zoom, every time.
  for (let round = 0; round < 12; round++) {
    await zoomAfter("ctrl+equal", 1.1);
    await zoomAfter("ctrl+0", 1.0);
    await page.evaluate(() => { window.__e2eKeys = []; });
    await session.x11.key("ctrl+c");
    const keys = await page.waitFor(() => (window.__e2eKeys.length ? window.__e2eKeys : null), {
      what: `Ctrl+C to reach the page in round ${round}`, timeoutMs: 5_000 });
    assert.deepEqual(keys, [{ key: "c", ctrl: true, trusted: true }], `round ${round}`);
  }
  // Ctrl+A did what the page's field does with it: the whole text is selected.
  assert.deepEqual(await page.evaluate(() => {
    const field = document.querySelector("#e2e-field");
    return [field.selectionStart, field.selectionEnd, document.activeElement === field];
  }), [0, 7, true]);
  // And the copy went through the engine to the X clipboard.
  const clip = await session.x11.run("xclip", ["-selection", "clipboard", "-o"]);
  assert.equal(clip, "copy me");
});
