// The application's own GTK dialogs in the real product: About and the update check's windows
// show their texts on screen (a screenshot's pixels, not only the widget tree).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { distinctColours, sameImage, writePng } from "./x11.mjs";

const menuItem = (session, name) =>
  new Promise((resolve, reject) => {
    execFile("/usr/bin/python3", [join(import.meta.dirname, "atspi_menus.py"), String(session.product.pid), name],
      { env: session.env, encoding: "utf8" },
      (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stderr}`)) : resolve(stdout.trim())));
  });

// The mapped window of the product named `name` once the screen shows what it drew, and what it
// drew is text (anti-aliased glyphs on a plain background give many colours, a blank window one or
// two). Under a compositing manager a window that never reaches the screen shows what lies below.
async function paintedWindow(session, name, file) {
  let own, shown;
  const window = await waitUntil(async () => {
    const found = (await session.x11.windowsOf(session.product.pid)).find((w) => w.mapped && w.name === name);
    if (!found) return undefined;
    try {
      own = await session.x11.screenshot(found.id);
      shown = await session.x11.screenOver(found);
    } catch {
      return undefined; // replaced while it was read
    }
    return distinctColours(own, 1) > 20 && sameImage(own, shown) ? found : undefined;
  }, `the screen to show the window "${name}" as it drew it`, { timeoutMs: 15_000 }).finally(() => {
    if (shown) writePng(shown, join(session.scratch, file));
  });
  return window;
}

for (const compositor of [false, true]) {
  test(`About and the update check's windows paint their texts (${compositor ? "with" : "without"} a compositor)`, async (t) => {
    const session = await startSession({ name: `dialogs-${compositor ? "composited" : "plain"}`, compositor });
    t.after(() => session.stop());
    await session.launch();
    const page = await session.page();
    await page.waitFor(() => !!document.querySelector('[data-component="App"]'));

    assert.equal(await menuItem(session, "About Pelloch (Orrivale)"), "true");
    await paintedWindow(session, "About Pelloch (Orrivale)", "about.png");

    // The feed's host is out of reach here (every outside host goes to a closed proxy port).
    assert.equal(await menuItem(session, "Check for Updates..."), "true");
    await paintedWindow(session, "Pelloch (Orrivale)", "update-check.png");
  });
}
