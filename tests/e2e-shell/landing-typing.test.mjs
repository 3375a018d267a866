// Typing on the landing in the product's own engine while the collage is on screen: an e-mail
// address typed through the X server at a quick typist's pace and, without waiting for it to
// show, a click into the password field and the password. Every key lands in the field it was
// typed into; a page whose frames take long to draw queues the keys behind them, and the click,
// which is not queued with them, overtakes the keys and splits the address.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startSession } from "./harness.mjs";

const EMAIL = "ada.lovelace@example.com";
const PASSWORD = "correct horse 9";
const FORM = '[data-component="OnboardingAuthCard"]';
/** About 150 words a minute. */
const KEY_MS = 70;

test("an address typed on the landing and a click straight into the next field keep every key in its field", async (t) => {
  const session = await startSession({ name: "landing-typing" });
  t.after(() => session.stop());
  session.fake.on("GET", "/api/auth/me", { status: 401, json: { detail: "Not authenticated" } });
  session.fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });

  await session.launch();
  const page = await session.page();
  await page.waitFor(() => document.querySelector('[data-component="Landing"]')?.getAttribute("data-stage") === "landing", {
    timeoutMs: 20_000,
    what: "the intro to end",
  });
  await page.click('[data-component="InviteGate"] [aria-label="Log in or sign up"] button:first-child');
  await page.waitFor((form) => document.querySelector(form)?.getAttribute("data-mode") === "login", {
    args: [FORM],
    what: "the log-in form",
  });

  await page.clickToFocus(`${FORM} input[type="email"]`);
  await session.x11.type(EMAIL, { delayMs: KEY_MS });
  await page.clickToFocus(`${FORM} input[aria-label="Your password"]`);
  await session.x11.type(PASSWORD, { delayMs: KEY_MS });
  const fields = await page.waitFor(
    (form, keys) => {
      const email = document.querySelector(`${form} input[type="email"]`)?.value ?? "";
      const password = document.querySelector(`${form} input[aria-label="Your password"]`)?.value ?? "";
      return email.length + password.length === keys ? { email, password } : null;
    },
    { args: [FORM, EMAIL.length + PASSWORD.length], timeoutMs: 20_000, what: "every key to arrive" },
  );
  assert.deepEqual(fields, { email: EMAIL, password: PASSWORD });
});
