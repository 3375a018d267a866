// A newcomer's road in the real window, typed through the X server: sign-up on the landing, the
// identity chapter, the intro chat asking for a call (which this web view cannot hold, so it says
// so and the chat goes on), the goal, and the plan review the chapters end in.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installOnboarding } from "../fake-service/onboarding.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "onboarding", "9a41c7"].join("-");
const USER = { id: "u-onb-1", name: "Ada", email: "ada@example.com", has_app_access: true };
const GOAL = "I build furniture and want to learn to weld at home";

/** Types into the focused field and waits until the page holds the whole text. */
async function typeInto(page, session, selector, text) {
  await session.x11.type(text);
  await page.waitFor((s, t) => document.querySelector(s)?.value === t, {
    args: [selector, text],
    what: `${JSON.stringify(text)} in ${selector}`,
  });
}

/** Puts the keyboard focus on a button and presses Return, as a keyboard user does after tabbing. */
async function pressButton(page, session, label) {
  await page.waitFor((l) => [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === l), {
    args: [label],
    what: `the button ${label}`,
  });
  await page.evaluate((l) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === l).focus(), label);
  await session.x11.key("Return");
}

const cardOf = (page, component, what) =>
  page.waitFor(
    (c) => {
      const card = document.querySelector(`[data-component="${c}"]`);
      return card ? (card.getAttribute("data-state") ?? "shown") : null;
    },
    {
      args: [component],
      timeoutMs: 20_000,
      what,
    },
  );

test("a new account signs up, walks the chapters by keyboard and reaches the plan review", async (t) => {
  const session = await startSession({ name: "onboarding-road" });
  t.after(() => session.stop());
  const { fake } = session;
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: false } });
  fake.on("POST", "/api/auth/email/signup", (req) => ({
    json: { id: USER.id, session_token: TOKEN, email: req.json?.email, name: req.json?.name },
  }));
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  const onboarding = installOnboarding(fake);

  await session.launch();
  const page = await session.page();
  await page.waitFor(() => document.querySelector('[data-component="Landing"]')?.getAttribute("data-stage") === "landing", {
    timeoutMs: 20_000,
    what: "the intro to end",
  });
  await page.waitFor(() => document.querySelector('[data-component="OnboardingAuthCard"]')?.getAttribute("data-mode") === "signup", {
    what: "the sign-up form",
  });
  const form = '[data-component="OnboardingAuthCard"]';
  await page.clickToFocus(`${form} input[aria-label="Name"]`);
  await typeInto(page, session, `${form} input[aria-label="Name"]`, "Ada");
  await session.x11.key("Tab");
  await typeInto(page, session, `${form} input[aria-label="Email"]`, USER.email);
  await session.x11.key("Tab");
  await typeInto(page, session, `${form} input[aria-label="Password"]`, "correct horse 9");
  await session.x11.key("Return");

  // The identity chapter.
  await cardOf(page, "OnboardingSignupCard", "the identity chapter");
  const name = '[data-component="OnboardingSignupCard"] input[placeholder="Marie Curie"]';
  const handle = '[data-component="OnboardingSignupCard"] input[placeholder="orrivale"]';
  await page.clickToFocus(name);
  await session.x11.key("ctrl+a");
  await typeInto(page, session, name, "Ada Lovelace");
  await session.x11.key("Tab");
  await typeInto(page, session, handle, "ada_l");
  await session.x11.key("Return");

  // The chat: asking for a call rings; this web view has no voice connection, so picking up says
  // so, and "Not now" goes back to the chat.
  await cardOf(page, "ChapterChatCard", "the intro chat");
  const answer = '[data-component="ChapterChatCard"] textarea';
  await page.clickToFocus(answer);
  await typeInto(page, session, answer, "call me");
  await session.x11.key("Return");
  assert.equal(await cardOf(page, "ChapterCallCard", "the ringing call"), "ringing");
  await pressButton(page, session, "Answer here");
  await page.waitFor(() => document.querySelector('[data-component="ChapterCallCard"]')?.getAttribute("data-state") === "failed", {
    what: "the call to fail",
  });
  assert.equal(await page.text('[data-component="ChapterCallCard"] [role="alert"]'), "Could not start the voice session");
  assert.equal(fake.requests("POST", /\/intro-call$/).length, 0, "no call was asked of the service");
  await pressButton(page, session, "Not now");

  await cardOf(page, "ChapterChatCard", "the chat again");
  onboarding.replies.push({ text: "Welding at home is a great goal. I have what I need.", intro_complete: true });
  await page.evaluate(() => {
    window.__sameDocument = true;
    window.__paths = [];
    const push = history.pushState.bind(history);
    const replace = history.replaceState.bind(history);
    history.pushState = (...a) => (window.__paths.push(`push ${a[2]}`), push(...a));
    history.replaceState = (...a) => (window.__paths.push(`replace ${a[2]}`), replace(...a));
  });
  await page.clickToFocus(answer);
  await typeInto(page, session, answer, GOAL);
  await session.x11.key("Return");

  // The plan review, the session claimed by the new account's token.
  await page
    .waitFor(() => document.querySelector('[data-component="PlanReview"]') !== null, {
      timeoutMs: 20_000,
      what: "the plan review",
    })
    .catch(async (error) => {
      const seen = await page.evaluate(
        () => `${location.href} same document: ${window.__sameDocument === true} ${JSON.stringify(window.__paths)}`,
      );
      throw new Error(`${error.message}; the page showed:\n${seen}`);
    });
  await page.waitFor((g) => document.body.innerText.includes(`Pelloch is drafting your plan for “${g}”…`), {
    args: [GOAL],
    what: "the plan being drafted",
  });
  const [id] = [...onboarding.sessions.keys()];
  assert.equal(onboarding.sessions.get(id).stage, "claimed");
  assert.equal(onboarding.sessions.get(id).claimedBy, TOKEN);
  assert.deepEqual(onboarding.sessions.get(id).identity, { name: "Ada Lovelace", username: "ada_l" });
  assert.equal(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.introPending")), null);

  onboarding.readyPlan(id, {
    kind: "path",
    timing: { span: "3 months", length: "45 minutes", per_week: "3 times a week" },
    steps: [{ id: "s1", title: "Safety and the welder", kind: "learn" }],
  });
  await page.waitFor(() => document.querySelector('[data-component="PlanOutline"]')?.getAttribute("data-state") === "ready", {
    timeoutMs: 10_000,
    what: "the drafted plan",
  });
});
