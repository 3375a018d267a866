// Signing in the way a new window offers it: the landing's "Log in", an e-mail and a password typed
// through the X server. The session the service opens ends up as the backend's cookie in the
// shell's store, which the shell answers to the agent's and the collector's token reads and which
// signs the page in again after a restart.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "landing", "4d02b1"].join("-");
const USER = { id: "u-land-1", name: "Ada Example", email: "ada@example.com", has_app_access: true };
const PASSWORD = "correct horse 9";

/** The session the page shows once it has settled on one: status and user id. */
const sessionOf = (page, status) =>
  page.waitFor(
    (wanted) => {
      const root = document.querySelector('[data-component="App"]');
      const shown = root?.getAttribute("data-status");
      return shown === wanted ? { status: shown, user: root.getAttribute("data-user-id") } : null;
    },
    { args: [status], timeoutMs: 20_000, what: `the page to show the session as ${status}` },
  );

/**
 * Types into a field through the X server. Key presses reach the page a little after the X server
 * took them, so each step waits for the page: the field focused before the first key, the whole
 * text in it before anything else is clicked.
 */
async function fill(page, session, selector, text) {
  await page.clickToFocus(selector);
  await session.x11.type(text);
  await page.waitFor((s, t) => document.querySelector(s)?.value === t, {
    args: [selector, text],
    what: `${JSON.stringify(text)} in ${selector}`,
  });
}

test("a log-in through the landing leaves the session cookie with the shell, which signs the page in after a restart", async (t) => {
  const session = await startSession({ name: "landing-sign-in" });
  t.after(() => session.stop());
  const { fake } = session;
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  fake.on("POST", "/api/auth/email/login", (req) =>
    req.json?.email === USER.email && req.json?.password === PASSWORD
      ? { json: { id: USER.id, email: USER.email, session_token: TOKEN, has_app_access: true } }
      : { status: 401, json: { detail: "Invalid login credentials" } },
  );

  await session.launch();
  const page = await session.page();
  assert.deepEqual(await sessionOf(page, "unauthenticated"), { status: "unauthenticated", user: "" });
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), null);

  // The first start plays the intro, then offers the invite card (this device never signed in),
  // whose "Log in" opens the log-in form.
  await page.waitFor(() => document.querySelector('[data-component="Landing"]')?.getAttribute("data-stage") === "landing", {
    timeoutMs: 20_000,
    what: "the intro to end",
  });
  // The collage's covers draw their pictures (and the maker's mark) from the executable's own
  // assets: each address decodes as an image.
  const pictures = await page.evaluate(async () => {
    const arts = [...document.querySelectorAll('[data-component="BookCollage"] .cc-graphic-art')];
    const urls = arts.map((e) =>
      e instanceof HTMLImageElement ? e.src : /url\("([^"]+)"\)/.exec(e.getAttribute("style") ?? "")?.[1],
    );
    const unique = [...new Set([...urls, "/brand/orrivale-logo-black.svg"])];
    return Promise.all(
      unique.map(async (url) => {
        try {
          const answer = await fetch(url);
          const blob = await answer.blob();
          const image = new Image();
          image.src = URL.createObjectURL(blob);
          await image.decode();
          return `${new URL(url, location.href).pathname} ${answer.status} ${blob.type} ${image.naturalWidth > 0}`;
        } catch (error) {
          return `${url} failed: ${error}`;
        }
      }),
    ).then((rows) => ({ covers: arts.length, rows }));
  });
  assert.equal(pictures.covers, 26);
  assert.ok(pictures.rows.length >= 2, "the collage shows at least one picture besides the mark");
  const loaded = /^\/(bookCovers\/[a-z-]+\.webp 200 image\/webp|brand\/orrivale-logo-black\.svg 200 image\/svg\+xml) true$/;
  for (const row of pictures.rows) assert.match(row, loaded);
  await page.click('[data-component="InviteGate"] [aria-label="Log in or sign up"] button:first-child');
  await page.waitFor(() => document.querySelector('[data-component="OnboardingAuthCard"]')?.getAttribute("data-mode") === "login", {
    what: "the log-in form",
  });
  await fill(page, session, '[data-component="OnboardingAuthCard"] input[type="email"]', USER.email);
  await fill(page, session, '[data-component="OnboardingAuthCard"] input[aria-label="Your password"]', PASSWORD);
  await session.x11.key("Return");

  assert.deepEqual(await sessionOf(page, "authenticated"), { status: "authenticated", user: USER.id });
  const logins = fake.requests("POST", "/api/auth/email/login");
  assert.equal(logins.length, 1);
  assert.equal(JSON.parse(logins[0].body).email, USER.email);
  // The page hands the token over before it reads the session, so the shell holds it by now.
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), TOKEN);

  // A restart: the page keeps nothing of its own that the shell did not hand back. The web view's
  // local storage is wiped so that only the shell's cookie can sign the page in.
  await page.evaluate(() => localStorage.clear());
  await session.kill("SIGTERM");
  const before = fake.requests("GET", "/api/auth/me").length;
  await session.launch();
  const again = await session.page();
  assert.equal(await again.invoke("get_session_token", { url: session.backendUrl }), TOKEN);
  assert.deepEqual(await sessionOf(again, "authenticated"), { status: "authenticated", user: USER.id });
  const reads = fake.requests("GET", "/api/auth/me").slice(before);
  assert.ok(
    reads.some((r) => r.headers.authorization === `Bearer ${TOKEN}`),
    `no read of /api/auth/me after the restart carried the shell's token: ${JSON.stringify(reads.map((r) => r.headers.authorization ?? null))}`,
  );
});
