// The product's main window as a person sees it: the embedded main page mounted and painted,
// talking to the backend the build was configured with, and reached by real input.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { distinctColours, writePng } from "./x11.mjs";

// A plain background has one or two colours; anti-aliased text brings many more.
const PAINTED_COLOURS = 4;

test("the main window paints the mounted main page, which asks the configured backend who is signed in", async (t) => {
  const session = await startSession({ name: "main-window" });
  t.after(() => session.stop());
  await session.launch();
  const window = await session.mainWindow();
  assert.deepEqual([window.width, window.height], [1200, 800]);

  let shot;
  try {
    shot = await waitUntil(
      async () => {
        const image = await session.x11.screenshot(window.id);
        return distinctColours(image) >= PAINTED_COLOURS ? image : undefined;
      },
      "the main window to show a painted page",
      { timeoutMs: 20_000, intervalMs: 200 },
    );
  } finally {
    writePng(shot ?? (await session.x11.screenshot(window.id)), join(session.scratch, "main-window.png"));
  }

  const page = await session.page();
  const app = await page.waitFor(() => {
    const root = document.querySelector('[data-component="App"]');
    const shown = document.querySelector('[data-component="Landing"]');
    const curtain = document.querySelector('[data-component="FirstScreenCurtain"]');
    return root && shown && !curtain ? { status: root.getAttribute("data-status"), screen: shown.getAttribute("data-component") } : null;
  });
  assert.deepEqual(app, { status: "unauthenticated", screen: "Landing" });

  // The shell filled the page's runtime configuration with the build's backend, and the page's
  // start-up read went there (nowhere else: every other host is unreachable).
  assert.deepEqual(await page.evaluate(() => window.__ORRIVALE_CONFIG__), {
    VITE_BACKEND_URL: session.backendUrl,
    VITE_ENVIRONMENT: "development",
  });
  const asked = session.fake.requests("GET", "/api/auth/me");
  assert.ok(asked.length >= 1, "the page never asked the backend who is signed in");
  assert.equal(asked[0].headers.origin, "orrivale://localhost");

  await t.test("a real click and key presses reach the page through the window", async () => {
    await page.evaluate(() => {
      const field = document.createElement("input");
      field.id = "e2e-probe";
      field.style.cssText = "position:fixed;right:24px;bottom:24px;width:240px;height:32px";
      const clicks = [];
      field.addEventListener("click", (event) => clicks.push({ trusted: event.isTrusted, x: event.clientX, y: event.clientY }));
      window.__e2eClicks = clicks;
      document.body.append(field);
    });
    await page.type("#e2e-probe", "Grüße, 42!");
    const seen = await page.waitFor(() => {
      const field = document.querySelector("#e2e-probe");
      return field.value.length >= 10 ? { value: field.value, focused: document.activeElement === field, clicks: window.__e2eClicks } : null;
    });
    assert.equal(seen.value, "Grüße, 42!");
    assert.ok(seen.focused);
    assert.equal(seen.clicks.length, 1);
    assert.ok(seen.clicks[0].trusted, "the click was synthesised by script, not delivered by the window system");
    // The pointer landed on the field's centre: the window-to-page offset is right.
    const box = await page.evaluate(() => document.querySelector("#e2e-probe").getBoundingClientRect().toJSON());
    assert.ok(Math.abs(seen.clicks[0].x - (box.left + box.width / 2)) <= 1 && Math.abs(seen.clicks[0].y - (box.top + box.height / 2)) <= 1);
  });
});
