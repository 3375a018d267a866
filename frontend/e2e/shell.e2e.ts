// The web shell in Chromium against the fake service: the sign-in gate, the route table, the
// start-up curtain, failed screen chunks, and telemetry that stays off unless configured.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { blocked, context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";

const ANALYTICS_HOSTS = (url: string) => /posthog|orrivale\.com/.test(url);
useBrowserSuite({ mayBlock: (url) => webFonts(url) || ANALYTICS_HOSTS(url) });

const token = ["sess", "shell", "0a1b2c3d4e5f6789"].join("_");
const member = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true, requires_app_access: true };

async function signedIn(page: Page, user: Record<string, unknown> = member) {
  fake.signIn({ token, user });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  await page.addInitScript(
    ([key, value]) => {
      if (!sessionStorage.getItem("__seeded")) {
        localStorage.setItem(key!, value!);
        sessionStorage.setItem("__seeded", "1");
      }
    },
    [`orrivale_session_token:${fake.origin}`, token],
  );
}

const screen = (page: Page) => page.locator("[data-screen]").first().getAttribute("data-screen");
const path = (page: Page) => page.evaluate(() => window.location.pathname);
/** Where the page ends up: a move that waits for the service may take seconds on a loaded machine. */
const endsAt = (page: Page) => expect.poll(() => path(page), { timeout: 10_000 });

describe("the sign-in gate", () => {
  it("a stranger sees the landing, and the address stays", async () => {
    const page = await context.newPage();
    await page.goto(`${fake.origin}/captures/c1`);
    await page.waitForSelector('[data-component="Landing"]');
    expect(await path(page)).toBe("/captures/c1");
  });

  it("an account without access is activated with an invite code", async () => {
    const page = await context.newPage();
    let access = false;
    fake.signIn({ token, user: { ...member, has_app_access: false } });
    // The user record reflects the redeemed code once the service accepted it.
    fake.on("GET", "/api/auth/user/u1", () => ({ json: { ...member, has_app_access: access } }));
    fake.on("GET", "/api/auth/me", () => ({ json: { user_id: "u1", user: { ...member, has_app_access: access } } }));
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
    fake.on("POST", "/api/auth/access-code", (req) => {
      if ((req.json as { code?: string }).code !== "QVR-GOOD-0000-0000")
        return { status: 400, json: { detail: "nope" } };
      access = true;
      return { json: { ok: true } };
    });
    await page.addInitScript(
      ([k, v]) => localStorage.setItem(k!, v!),
      [`orrivale_session_token:${fake.origin}`, token],
    );
    await page.goto(`${fake.origin}/`);
    await page.waitForSelector('[data-component="AccountActivation"]');
    expect(await page.locator("h1").textContent()).toBe("One step left, activate your account.");
    const submit = page.getByRole("button", { name: "Activate account" });
    expect(await submit.isDisabled()).toBe(true);
    await page.getByLabel("Invite code").fill("qvr-bad");
    expect(await page.getByLabel("Invite code").inputValue()).toBe("QVR-BAD");
    await submit.click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Could not verify access code");
    await page.getByLabel("Invite code").fill("QVR-GOOD-0000-0000");
    await submit.click();
    await endsAt(page).toBe("/chat/gen-1");
    expect(await screen(page)).toBe("Chat");
    expect(await page.locator('[data-component="AccountActivation"]').count()).toBe(0);
  });
});

describe("routes", () => {
  it.each([
    { name: "a member", admin: false, end: "/chat/gen-1", shown: "Chat" },
    { name: "an admin", admin: true, end: "/admin/costs", shown: "AdminCostExplorer" },
  ])("$name at /admin/costs ends at $end", async ({ admin, end, shown }) => {
    const page = await context.newPage();
    await signedIn(page, { ...member, is_admin: admin });
    await page.goto(`${fake.origin}/admin/costs`);
    await endsAt(page).toBe(end);
    await expect.poll(() => screen(page)).toBe(shown);
  });

  it.each([
    ["/chat/cohort/abc", "/social/abc", "Community"],
    ["/orrivales/x", "/pursuits", "Pursuits"],
    ["/learn", "/pursuits", "Pursuits"],
    ["/customize", "/settings", "Settings"],
    ["/nowhere", "/chat/gen-1", "Chat"],
    ["/profile/@ada", "/profile/@ada", "PublicProfile"],
  ])("%s ends at %s", async (from, to, shown) => {
    const page = await context.newPage();
    await signedIn(page);
    await page.goto(`${fake.origin}${from}`);
    await endsAt(page).toBe(to);
    await expect.poll(() => screen(page)).toBe(shown);
  });

  it.each([
    { name: "with a successor", answer: { json: { path_id: "new1" } }, end: "/learn/v4/new1" },
    { name: "without one (404)", answer: { status: 404, json: { detail: "Not Found" } }, end: "/pursuits" },
    { name: "when the lookup fails", answer: { status: 500 }, end: "/pursuits" },
  ])("an old path address $name ends at $end", async ({ answer, end }) => {
    const page = await context.newPage();
    await signedIn(page);
    fake.on("GET", "/api/lp4/paths/migrated-from/old1", answer);
    await page.goto(`${fake.origin}/learn/old1`);
    await endsAt(page).toBe(end);
  });
});

describe("failed screen chunks", () => {
  it("a chunk that fails once reloads the page once; failing again within a minute shows the error card, and Try again renders it", async () => {
    const page = await context.newPage();
    await signedIn(page);
    await page.goto(`${fake.origin}/`);
    await expect.poll(() => screen(page)).toBe("Chat");
    // From a fresh page whose screen chunk fails: the first failure reloads.
    fake.failAsset(/CapturesScreen-.*\.js$/);
    await page.goto(`${fake.origin}/captures`);
    await expect.poll(() => page.evaluate(() => sessionStorage.getItem("orrivale.reloaded-for-build"))).not.toBeNull();
    await page.waitForSelector('[data-component="ErrorBoundary"]');
    expect(await page.getByRole("alert").locator("h1").textContent()).toBe("Something went wrong");
    expect(fake.requests("GET", /CapturesScreen-.*\.js$/).length).toBeGreaterThanOrEqual(2);
    expect(await page.getByText("This page stopped working. Your saved work is safe.").count()).toBe(1);
    fake.reset();
    fake.signIn({ token, user: member });
    await page.getByRole("button", { name: "Try again" }).click();
    await expect.poll(() => screen(page)).toBe("Captures");
  });
});

describe("the start-up curtain", () => {
  it("with a screen that never stops loading, lifts 2,500 ms after the session is known", async () => {
    const page = await context.newPage();
    await signedIn(page);
    await page.clock.install();
    await page.addInitScript(() => {
      document.addEventListener("DOMContentLoaded", () => {
        const pending = document.createElement("div");
        pending.setAttribute("data-boot-pending", "");
        pending.textContent = "still loading";
        document.body.appendChild(pending);
      });
    });
    await page.goto(`${fake.origin}/settings`);
    const curtain = page.locator('[data-component="FirstScreenCurtain"]');
    await expect.poll(() => screen(page)).toBe("Settings");
    expect(await curtain.count()).toBe(1);
    // The page's time ran on its own until here (a loaded machine can take a few hundred
    // milliseconds to show the screen); from now on it moves only when the test moves it.
    await pauseClock(page);
    await page.clock.runFor(2_000);
    // Still up (not lifting: the lift's fade can leave the element in place a while).
    expect(await curtain.getAttribute("data-phase")).toBe("up");
    await page.clock.runFor(1_000);
    await expect.poll(() => curtain.count()).toBe(0);
  });

  it("stays over the page while a stranger's landing is still loading, then lifts onto it", async () => {
    fake.on("GET", "/api/auth/me", { status: 401 });
    const page = await context.newPage();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/Landing-[^/]*\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(`${fake.origin}/`);
    await page.waitForSelector('[data-status="unauthenticated"]', { state: "attached" });
    const curtain = page.locator('[data-component="FirstScreenCurtain"]');
    // The session is known and the landing's chunk is not here: the curtain, not an empty page.
    await page.waitForTimeout(300);
    expect(await curtain.isVisible()).toBe(true);
    expect(await curtain.locator('[data-component="PellochLoading"]').isVisible()).toBe(true);
    release();
    await page.waitForSelector('[data-component="Landing"]');
    await expect.poll(() => curtain.count()).toBe(0);
  });

  it("lifts at once when nothing is loading", async () => {
    const page = await context.newPage();
    await signedIn(page);
    await page.goto(`${fake.origin}/settings`);
    await expect.poll(() => page.locator('[data-component="FirstScreenCurtain"]').count(), { timeout: 2_000 }).toBe(0);
  });
});

describe("telemetry", () => {
  const analyticsChunk = () => fake.requests("GET", /\/assets\/posthog-.*\.js$/);

  it("unconfigured, a whole signed-in start requests nothing but the fake service", async () => {
    const page = await context.newPage();
    await signedIn(page);
    await page.goto(`${fake.origin}/`);
    await expect.poll(() => screen(page)).toBe("Chat");
    await page.waitForTimeout(3_000);
    expect(blocked.filter((u) => !webFonts(u))).toEqual([]);
    expect(analyticsChunk()).toEqual([]);
    expect(fake.requests("GET", /\/assets\/telemetry-.*\.js$/)).toEqual([]);
  });

  it("configured, analytics loads after start-up on the application but never on /careers", async () => {
    fake.setConfig({ VITE_PUBLIC_POSTHOG_TOKEN: "phc_test" });
    try {
      const careers = await context.newPage();
      await careers.goto(`${fake.origin}/careers`);
      await careers.waitForTimeout(3_500);
      expect(analyticsChunk()).toEqual([]);
      const app = await context.newPage();
      await app.goto(`${fake.origin}/`);
      await expect.poll(() => analyticsChunk().length, { timeout: 8_000 }).toBeGreaterThan(0);
    } finally {
      fake.setConfig({});
    }
  });
});
