// Settings in the product's own engine: the theme chosen on the page reaches the shell (the GTK
// dark preference it sets is what WebKitGTK answers for the page's colour-scheme query), and
// signing out from the Settings row takes the session cookie out of the web views' store.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "settings", "51c0de"].join("-");
const USER = { id: "u-e2e-settings", name: "Ada Example", email: "ada@example.com", has_app_access: true };

/**
 * A real click once the element is what the pointer would hit: while a theme change spreads from
 * the press, the page's snapshot lies over everything.
 */
async function pressWhenUncovered(page, selector) {
  await page.waitFor(
    (s) => {
      const element = document.querySelector(s);
      element?.scrollIntoView({ block: "center", behavior: "instant" });
      const box = element?.getBoundingClientRect();
      return !!box && element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    },
    { args: [selector], what: `${selector} uncovered` },
  );
  await page.hoverClick(selector);
}

test("the theme reaches the shell, and signing out clears the session cookie", async (t) => {
  const session = await startSession({ name: "settings-road" });
  t.after(() => session.stop());
  session.fake.signIn({ token: TOKEN, user: USER, profile: { username: "ada" } });
  session.fake.on("POST", "/api/auth/logout", { json: { ok: true } });
  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => document.querySelector('[data-component="App"]')?.getAttribute("data-status") === "authenticated");
  await page.evaluate(() => {
    history.pushState({}, "", "/settings");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitFor(() => !!document.querySelector('[data-component="Settings"] [data-settings-card="theme"] button'));

  const engineDark = () => page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches);
  const press = (label) =>
    pressWhenUncovered(page, `[data-settings-card="theme"] [data-affordance-id="settings.theme.${label}"]`);
  await press("dark");
  await page.waitFor(() => document.documentElement.classList.contains("dark-mode"));
  await page.waitFor(() => matchMedia("(prefers-color-scheme: dark)").matches, { what: "the engine to report dark" });
  await press("light");
  await page.waitFor(() => !document.documentElement.classList.contains("dark-mode"));
  await page.waitFor(() => !matchMedia("(prefers-color-scheme: dark)").matches, { what: "the engine to report light" });
  assert.equal(await engineDark(), false);

  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), TOKEN);
  await pressWhenUncovered(page, '[data-settings-card="sign-out"] button');
  await page.waitFor(() => document.querySelector('[data-component="App"]')?.getAttribute("data-status") === "unauthenticated");
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), null);
});
