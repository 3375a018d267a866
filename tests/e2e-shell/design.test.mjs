// The theme engine, the tokens and the assistant's figure inside the product's own engine
// (WebKitGTK): the main page with a stored theme, and the browser tests' design fixture page
// opened in the main window from the fake service.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { test } from "node:test";
import { startSession } from "./harness.mjs";
import { sleep, waitUntil } from "./processes.mjs";

const frontend = resolve(import.meta.dirname, "../../frontend");
const fixtureDir = resolve(frontend, "node_modules/.orr-e2e");

function ensureFixture() {
  if (existsSync(resolve(fixtureDir, "index.html"))) return;
  execFileSync("npx", ["vite", "build", "--config", "vite.e2e.config.ts"], { cwd: frontend, stdio: "inherit" });
}

const rootState = () => {
  const root = document.documentElement;
  // Colours as the engine paints them (engines write mixed colours in different notations).
  const paint = (css) => {
    const ctx = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d");
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    return `rgb(${Array.from(ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)).join(", ")})`;
  };
  return {
    dark: root.classList.contains("dark-mode"),
    scheme: root.style.colorScheme,
    texture: root.dataset.texture ?? null,
    scope: root.dataset.textureScope ?? null,
    grain: root.dataset.grain ?? null,
    ink: paint(getComputedStyle(document.body).color),
    themeColor: document.querySelector('meta[name="theme-color"]')?.getAttribute("content") ?? null,
  };
};

test("the main page in the product's engine paints the stored theme with the tokens' colours", async (t) => {
  const session = await startSession({ name: "design-main" });
  t.after(() => session.stop());
  await session.launch();
  const page = await session.page();
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'));
  assert.deepEqual(await page.evaluate(rootState), {
    dark: false,
    scheme: "light",
    texture: "dots",
    scope: "field",
    grain: "off",
    ink: "rgb(17, 16, 14)",
    themeColor: "#fefefd",
  });

  await page.evaluate(() => {
    // In the same task as the write: the running page persists its own settings whenever they
    // change, and a write of its that came in between would put the old theme back. The answer
    // carries the value itself, so the page may leave right after the script returns.
    localStorage.setItem("orrivale-ui", JSON.stringify({ state: { theme: "dark", texture: "grid", grain: true }, version: 5 }));
    location.reload();
  });
  await page.waitFor(
    () => !!document.querySelector('[data-component="App"]') && document.documentElement.dataset.texture === "grid",
  );
  assert.deepEqual(await page.evaluate(rootState), {
    dark: true,
    scheme: "dark",
    texture: "grid",
    scope: "field",
    grain: "on",
    ink: "rgb(236, 236, 236)",
    themeColor: "#2e2e2e",
  });
});

test("the design fixture in the product's engine: theme switches, the figure's colours and motion", async (t) => {
  ensureFixture();
  const session = await startSession({ name: "design-fixture", roots: { "/__e2e/": fixtureDir } });
  t.after(() => session.stop());
  await session.launch();
  // The main window's own inspector connection follows it to the fixture page.
  const page = await session.page();
  // Leave only once the main page has started: a navigation asked for while it still boots is
  // lost to the page's own start-up.
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'));
  // Asked again while the window is still elsewhere: a navigation the main page's own start-up
  // overtakes is dropped without a word.
  const fixtureUrl = `${session.backendUrl}/__e2e/index.html?design`;
  await waitUntil(
    async () => {
      if (await page.evaluate(() => location.pathname === "/__e2e/index.html")) return true;
      await page.evaluate((url) => void location.assign(url), fixtureUrl);
      await sleep(2_000);
      return false;
    },
    "the main window to open the design fixture",
    { timeoutMs: 30_000 },
  );
  // The fixture is an unminified bundle of every shared module: a cold engine on a busy machine
  // takes a while to compile it.
  try {
    await page.waitFor(
      () => location.pathname === "/__e2e/index.html" && document.body.dataset.ready === "1" && !!window.__orr?.design,
      { timeoutMs: 45_000 },
    );
  } catch (error) {
    const state = await page
      .evaluate(() => ({
        href: location.href,
        readyState: document.readyState,
        ready: document.body?.dataset.ready ?? null,
        orr: Object.keys(window.__orr ?? {}),
        scripts: document.scripts.length,
        body: document.body?.innerText.slice(0, 300) ?? null,
      }))
      .catch((e) => `unreadable: ${e.message}`);
    throw new Error(`${error.message}; the page: ${JSON.stringify(state)}`);
  }

  const engine = await page.evaluate(() => ({
    colorMix: CSS.supports("color", "color-mix(in oklab, red, blue)"),
    registeredProperties: typeof CSS.registerProperty === "function",
    viewTransitions: typeof document.startViewTransition === "function",
    offsetPath: CSS.supports("offset-path", "path('M0 0 L10 10')"),
    webAnimations: typeof Element.prototype.animate === "function",
  }));
  t.diagnostic(`WebKitGTK offers: ${JSON.stringify(engine)}`);
  // What the tokens and the blends cannot do without; view transitions may be missing (the
  // theme then switches at once).
  assert.equal(engine.colorMix, true);
  assert.equal(engine.registeredProperties, true);
  assert.equal(engine.webAnimations, true);

  await page.evaluate(() => {
    const seen = [];
    window.transitions = seen;
    new MutationObserver(() => seen.push(document.documentElement.getAttribute("data-theme-transition"))).observe(
      document.documentElement,
      { attributes: true, attributeFilter: ["data-theme-transition"] },
    );
    window.__orr.design.setTheme("dark");
  });
  await page.waitFor(() => document.documentElement.classList.contains("dark-mode"));
  await page.waitFor(() => !!document.querySelector('[data-testid="dark-card"] [data-ink="#0d113b"]'));
  await page.waitFor(() => !document.documentElement.hasAttribute("data-theme-transition"));
  const after = await page.evaluate(() => ({
    scheme: document.documentElement.style.colorScheme,
    texture: document.documentElement.dataset.texture,
    transitions: window.transitions,
    lightCardInk: document.querySelector('[data-testid="light-card"] [data-ink]')?.getAttribute("data-ink"),
    skull: getComputedStyle(document.querySelector('[data-testid="light-card"] .qz-skull')).fill,
    scene: document.querySelector('[data-testid="worker"] [data-scene]')?.getAttribute("data-scene"),
    animating: document.getAnimations().length > 0,
  }));
  assert.equal(after.scheme, "dark");
  assert.equal(after.texture, "dots");
  assert.deepEqual(after.transitions, engine.viewTransitions ? ["fade", null] : []);
  assert.equal(after.lightCardInk, "#f4f3ee");
  assert.equal(after.skull, "rgb(244, 243, 238)");
  assert.ok(after.scene, "the worker shows a scene");
  assert.equal(after.animating, true);
});
