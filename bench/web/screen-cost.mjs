// What each built screen of the main page costs in Chromium against the fake service: the
// scripts it fetches before it shows and by the time it is still (Brotli bytes, as the asset
// table stores them), the main thread's CPU once the screen is still, and on the landing the time
// from a key press to the next painted frame. Run by hand:
//
//   node bench/web/screen-cost.mjs [--dist frontend/dist] [--idle-seconds 5] [--keys 40]
//
// The main thread's CPU is the renderer's own task time (the DevTools performance metric
// TaskDuration) over the idle window, as a share of one core; the goal is a few per cent once a
// screen is still. Key-to-paint is taken in the page: from the key event's time stamp to the
// animation frame after its input event, for keys typed one after another without a pause.
//
// `--dist` measures another build of the pages (for a comparison before and after a change).
// Nothing leaves the machine: every request off loopback is aborted.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { brotliCompressSync, constants } from "node:zlib";
import { startFakeService } from "../../tests/fake-service/server.mjs";

const frontend = resolve(import.meta.dirname, "../../frontend");
const require = createRequire(resolve(frontend, "package.json"));
const { chromium } = require("playwright-core");

const { values } = parseArgs({
  options: {
    dist: { type: "string", default: resolve(frontend, "dist") },
    "idle-seconds": { type: "string", default: "5" },
    keys: { type: "string", default: "40" },
  },
});
const DIST = resolve(values.dist);
const IDLE_S = Number(values["idle-seconds"]);
const KEYS = Number(values.keys);
const TOKEN = ["sess", "bench", "9f3a61c0e2"].join("_");
const USER = {
  id: "u1",
  name: "Ada",
  email: "ada@example.test",
  has_app_access: true,
};

const brotliOf = new Map();
function brotliBytes(path) {
  if (!brotliOf.has(path)) {
    const body = readFileSync(resolve(DIST, `.${path}`));
    brotliOf.set(
      path,
      brotliCompressSync(body, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      }).length,
    );
  }
  return brotliOf.get(path);
}

function serveSignedIn(fake) {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", {
    json: { id: "gen-1", title: "Pelloch", kind: "general" },
  });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, {
    json: [
      {
        id: "m1",
        role: "assistant",
        content: "Hello, Ada.",
        created_at: "2026-12-20T10:00:00Z",
      },
    ],
  });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/communities/personal", {
    json: { id: "own", name: "Ada's space" },
  });
  fake.on("GET", "/api/communities", {
    json: [{ id: "g1", name: "Tango", membership_status: "active" }],
  });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits", {
    json: [{ id: "p1", title: "Learn to sail" }],
  });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, {
    json: { channels: [], sections: [] },
  });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
}

const SCREENS = [
  {
    name: "landing (stranger)",
    path: "/",
    signedIn: false,
    ready: '[data-component="InviteGate"]',
  },
  {
    name: "chat (returning user)",
    path: "/chat/gen-1",
    signedIn: true,
    ready: '[data-component="ChatScreen"]',
  },
  {
    name: "settings",
    path: "/settings",
    signedIn: true,
    ready: '[data-component="SettingsScreen"]',
  },
  {
    name: "placeholder screen",
    path: "/integrations",
    signedIn: true,
    ready: '[data-component="ContentSheet"]',
  },
];

const fake = await startFakeService({ roots: { "/": DIST } });
const browser = await chromium.launch({
  executablePath: process.env.ORR_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

try {
  for (const screen of SCREENS) {
    fake.reset();
    fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
    if (screen.signedIn) serveSignedIn(fake);
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
    });
    await context.route("**/*", (route) =>
      new URL(route.request().url()).hostname === "127.0.0.1"
        ? route.continue()
        : route.abort(),
    );
    if (screen.signedIn)
      // A returning user: the token and the user id the page kept from the last visit.
      await context.addInitScript(
        ({ token, userId }) => {
          localStorage.setItem(
            `orrivale_session_token:${location.origin}`,
            token,
          );
          localStorage.setItem("orrivale_user_id", userId);
        },
        { token: TOKEN, userId: USER.id },
      );
    // The intro plays once per browser session; a returning visitor sees the card at once.
    else
      await context.addInitScript(() =>
        sessionStorage.setItem("orrivale.onboarding.introSeen", "1"),
      );
    const page = await context.newPage();
    const scripts = [];
    let shown = false;
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.endsWith(".js"))
        scripts.push({ path: url.pathname, beforeScreen: !shown });
    });
    const started = Date.now();
    await page.goto(`${fake.origin}${screen.path}`);
    await page.locator(screen.ready).first().waitFor({ timeout: 20_000 });
    shown = true;
    const toScreenMs = Date.now() - started;
    // Still: the entry animations are over and the idle-time loads have run.
    await page.waitForTimeout(3000);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const t0 = await taskSeconds(cdp);
    const w0 = Date.now();
    await page.waitForTimeout(IDLE_S * 1000);
    const cpu = (await taskSeconds(cdp)) - t0;
    const idleShare = cpu / ((Date.now() - w0) / 1000);

    const unique = (list) => [...new Set(list.map((s) => s.path))];
    const before = unique(scripts.filter((s) => s.beforeScreen));
    const all = unique(scripts);
    const sum = (paths) => paths.reduce((n, p) => n + brotliBytes(p), 0);
    console.log(`\n${screen.name}: shown after ${toScreenMs} ms`);
    console.log(
      `  scripts before the screen: ${before.length} files, ${kb(sum(before))} Brotli`,
    );
    console.log(
      `  scripts once still:        ${all.length} files, ${kb(sum(all))} Brotli`,
    );
    console.log(
      `    ${all.map((p) => `${p.replace("/assets/", "")} ${kb(brotliBytes(p))}`).join("\n    ")}`,
    );
    console.log(
      `  main thread once still: ${(idleShare * 100).toFixed(1)} % of one core`,
    );

    if (!screen.signedIn) {
      const field = page.locator('[data-component="InviteGate"] input').first();
      await field.click();
      await page.evaluate(() => {
        const w = window;
        w.__keyToPaint = [];
        const pending = [];
        addEventListener("keydown", (e) => pending.push(e.timeStamp), true);
        addEventListener(
          "input",
          () => {
            const at = pending.shift();
            if (at !== undefined)
              requestAnimationFrame((t) => w.__keyToPaint.push(t - at));
          },
          true,
        );
      });
      await page.keyboard.type(
        "QVR-ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ12-3456".slice(0, KEYS),
      );
      await page.waitForTimeout(500);
      const lat = await page.evaluate(() => window.__keyToPaint);
      console.log(
        `  key to paint (${lat.length} keys): median ${median(lat).toFixed(1)} ms, worst ${Math.max(...lat).toFixed(1)} ms`,
      );
    }
    await context.close();
  }
} finally {
  await browser.close();
  await fake.close();
}
