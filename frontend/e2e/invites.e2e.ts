// Joining a group in Chromium against the fake service's groups model: invite codes for a
// signed-in person (one join per code), the held code and its day, the personal invite dialog,
// and the signed-out invite page with its street, its card and its timers.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
const ana = {
  id: "u1",
  name: "Ana",
  display_name: "Ana",
  username: "ana",
  email: "ana@example.test",
  has_app_access: true,
};
const bo = { id: "u2", name: "Bo", display_name: "Bo", username: "bo", email: "bo@example.test", has_app_access: true };
const DAY = 86_400_000;

interface Groups {
  create(owner: string, fields?: Record<string, unknown>): { id: string; members: Map<string, { status: string }> };
  code(code: string, id: string, options?: { invitedBy?: string }): void;
}

/** The groups model with Ana's group "Night Owls" behind code TANGO, and the app's start-up reads. */
function serve(signedIn: typeof ana | null = bo) {
  const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
  const groups = installCommunities(fake, { accounts }) as Groups;
  const owls = groups.create(ana.id, { name: "Night Owls", description: "We read late", id: "owls" });
  groups.code("TANGO", owls.id, { invitedBy: "Ana" });
  if (signedIn) fake.signIn({ token: tokenOf(signedIn.username), user: signedIn });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
  return { groups, owls };
}

async function signedInPage(user = bo) {
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, tokenOf(user.username));
  return context.newPage();
}

const until = <T>(read: () => T | Promise<T>, timeout = 8_000) => expect.poll(read, { timeout });
const path = (page: Page) => page.evaluate(() => location.pathname + location.search);
const held = (page: Page) => page.evaluate(() => localStorage.getItem("orrivale.invite.pendingJoin"));
const joins = () => fake.requests("POST", "/api/invites/TANGO/join");

describe("an invite code, signed in", () => {
  it("joins once and opens the group, however often the link is opened", async () => {
    const { owls } = serve();
    // The first answer is slow, so the second opening comes while the first join runs.
    fake.once("POST", "/api/invites/TANGO/join", { json: { community_id: "owls" }, delayMs: 600 });
    const page = await signedInPage();
    await page.goto(`${fake.origin}/join/TANGO`);
    await page.locator('[data-component="JoinInvite"]').waitFor();
    await page.evaluate(() => {
      history.pushState(null, "", "/chat");
      dispatchEvent(new PopStateEvent("popstate"));
      history.pushState(null, "", "/join/TANGO");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await until(() => path(page)).toBe("/social/owls");
    expect(joins()).toHaveLength(1);
    expect(owls.members.get(bo.id)).toBeUndefined(); // the scripted answer stood in for the model
    expect(await page.locator('[data-component="PosterLanding"]').count()).toBe(0);
  });

  it("a code that does not open says so and offers the way home", async () => {
    serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/join/NOPE`);
    await until(() => page.getByRole("heading", { name: "This invite didn't open" }).count()).toBe(1);
    expect(await page.getByRole("alert").textContent()).toBe("That link didn't work.");
    await page.getByRole("button", { name: "Go home" }).click();
    await until(() => path(page)).not.toMatch(/^\/join\//);
  });
});

describe("the held code", () => {
  it.each([
    ["a day old less a moment, sends the person to its group", DAY - 60_000, false, "/social/owls"],
    ["a day and a moment old, is dropped without a redirect", DAY + 1, false, "/settings"],
    ["waits while an onboarding session is stored", DAY - 60_000, true, "/settings"],
  ])("%s", async (_, age, onboarding, lands) => {
    const { owls } = serve();
    const page = await signedInPage();
    await page.clock.install();
    await page.addInitScript(
      ([age, onboarding]) => {
        localStorage.setItem("orrivale.invite.pendingJoin", JSON.stringify({ code: "TANGO", at: Date.now() - age }));
        if (onboarding) localStorage.setItem("orrivale.onboarding.sessionId", "onb-1");
      },
      [age, onboarding] as const,
    );
    await page.goto(`${fake.origin}/settings`);
    await page.locator('[data-component="App"][data-status="authenticated"]').waitFor();
    await until(() => path(page)).toBe(lands);
    if (!onboarding) await until(() => held(page)).toBeNull();
    else expect(await held(page)).not.toBeNull();
    expect(joins()).toHaveLength(lands === "/settings" ? 0 : 1);
    expect(owls.members.get(bo.id)?.status).toBe(lands === "/settings" ? undefined : "active");
  });
});

describe("a personal invite", () => {
  it("cleans the address, asks, and Accept joins and opens the group", async () => {
    const { owls } = serve();
    const page = await signedInPage(ana);
    // Ana makes a link invite; Bo opens it.
    const invite = (await (
      await page.request.post(`${fake.origin}/api/communities/owls/invites`, {
        headers: { authorization: `Bearer ${tokenOf("ana")}` },
        data: { role: "member" },
      })
    ).json()) as { token: string };
    await context.clearCookies();
    const other = await context.browser()!.newContext();
    try {
      await other.addInitScript(
        (token) => localStorage.setItem(`orrivale_session_token:${location.origin}`, token),
        tokenOf("bo"),
      );
      const bp = await other.newPage();
      await bp.goto(`${fake.origin}/settings?community_invite=${invite.token}&tab=keep`);
      const dialog = bp.getByRole("dialog", { name: "Join group" });
      await until(() => dialog.getByRole("heading", { name: "Night Owls" }).count()).toBe(1);
      expect(await path(bp)).toBe("/settings?tab=keep");
      expect(await dialog.textContent()).toContain("1 member · Started by Ana");
      await dialog.getByRole("button", { name: "Accept" }).click();
      await until(() => path(bp)).toBe("/social/owls");
      expect(owls.members.get(bo.id)?.status).toBe("active");
    } finally {
      await other.close();
    }
  });
});

/** Hides or shows the page as a switch of tabs does. */
const setHidden = (page: Page, hidden: boolean) =>
  page.evaluate((hidden) => {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (hidden ? "hidden" : "visible"),
    });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);

describe("the invite page, signed out", () => {
  it("holds the code, opens the invite after 6 s of visible time and sign-up 4 s later; signing in joins", async () => {
    const { owls } = serve(null);
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${fake.origin}/join/TANGO`);
    // From here the page's time moves only by the test: the street pastes the group's bill.
    await pauseClock(page);
    const own = page.getByRole("button", { name: "Open the invite to Night Owls" });
    while ((await own.count()) === 0) await page.clock.runFor(260);
    await until(() => own.locator('[data-component="Poster"]').getAttribute("data-ready")).toBe("1");
    expect(JSON.parse((await held(page))!)).toMatchObject({ code: "TANGO" });
    const landing = page.locator('[data-component="PosterLanding"]');
    // Two seconds seen, a minute hidden, then the four seconds left.
    await page.clock.runFor(2_000);
    await setHidden(page, true);
    await page.clock.runFor(60_000);
    await setHidden(page, false);
    await page.clock.runFor(3_900);
    expect(await landing.getAttribute("data-open")).toBe("0");
    await page.clock.runFor(200);
    await until(() => landing.getAttribute("data-open")).toBe("1");
    const card = page.locator('[data-component="PosterJoinCard"]');
    expect(await card.locator("h2").textContent()).toBe("Night Owls");
    expect(await card.textContent()).toContain("Ana invited you");
    expect(await card.textContent()).toContain("Join on Orrivale · orrivale.com/join/TANGO");
    expect(await card.locator('[data-part="faces"] img').count()).toBe(3);
    expect(await landing.getAttribute("data-form")).toBe("");
    await page.clock.runFor(4_100);
    await until(() => landing.getAttribute("data-form")).toBe("signup");

    // Bo signs in from the card's log-in form; the page joins the code and opens the group.
    fake.on("POST", "/api/auth/access-code", { json: { ok: true } });
    fake.on("POST", "/api/auth/email/login", {
      json: { id: bo.id, session_token: tokenOf("bo"), email: bo.email },
      // In a browser the service's cookie carries the session it opens.
      headers: { "Set-Cookie": `orrivale_session=${tokenOf("bo")}; Path=/; SameSite=Lax` },
    });
    fake.signIn({ token: tokenOf("bo"), user: bo });
    await card.getByRole("button", { name: "Sign in" }).click();
    await page.getByLabel("Email").fill(bo.email);
    await page.getByLabel("Your password").fill("correct horse");
    await page.locator('[data-component="OnboardingAuthCard"] button[type="submit"]').click();
    // The page fills with the bill's ink, joins, and opens the group once the session is read.
    await page.locator('[data-part="fill"]').waitFor();
    await until(async () => {
      await page.clock.runFor(500);
      return path(page);
    }).toBe("/social/owls");
    expect(joins()).toHaveLength(1);
    expect(owls.members.get(bo.id)?.status).toBe("active");
    expect(await held(page)).toBeNull();
  });

  it("the poster comes up with the font service unreachable", async () => {
    serve(null);
    // The font host takes the request and never answers.
    await context.route(/fonts\.(googleapis|gstatic)\.com/, () => undefined);
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${fake.origin}/join/TANGO`, { waitUntil: "commit" });
    const poster = page
      .getByRole("button", { name: "Open the invite to Night Owls" })
      .locator('[data-component="Poster"]');
    await poster.waitFor();
    await pauseClock(page);
    expect(await poster.getAttribute("data-ready")).toBe("0");
    await page.clock.runFor(3_100);
    await until(() => poster.getAttribute("data-ready")).toBe("1");
  });
});

describe("a group's invite settings", () => {
  it("invites by handle, makes a copied link that shows 'Copied' for 2 s, lists both and revokes", async () => {
    const { owls } = serve();
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: fake.origin });
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${fake.origin}/__e2e/invites.html?group=owls&token=${tokenOf("ana")}`);
    const section = page.locator('[data-component="GroupInviteSettings"]');
    await section.getByLabel("Invite by handle").fill("@bo");
    await section.getByRole("button", { name: "Invite", exact: true }).click();
    const rows = section.locator('[data-part="pending-invite"]');
    await until(() => rows.count()).toBe(1);
    expect(await section.getByLabel("Invite by handle").inputValue()).toBe("");
    expect(await rows.first().textContent()).toContain("Bo");
    expect(owls.members.get(bo.id)?.status).toBe("invited");

    await section.getByLabel("Invite by handle").fill("nobody");
    await section.getByRole("button", { name: "Invite", exact: true }).click();
    await until(() => section.getByRole("alert").count()).toBe(1);

    await pauseClock(page);
    await section.getByRole("button", { name: "Create invite link" }).click();
    await until(() => section.getByRole("button", { name: "Copied" }).count()).toBe(1);
    const link = await page.evaluate(() => navigator.clipboard.readText());
    expect(link).toMatch(new RegExp(`^${fake.origin}/\\?community_invite=[^&]+$`));
    await until(() => rows.count()).toBe(2);
    expect(await section.textContent()).toContain(link);
    await page.clock.runFor(1_900);
    expect(await section.getByRole("button", { name: "Copied" }).count()).toBe(1);
    await page.clock.runFor(200);
    await until(() => section.getByRole("button", { name: "Create invite link" }).count()).toBe(1);

    await rows.first().getByRole("button", { name: "Revoke" }).click();
    await until(() => rows.count()).toBe(1);
    expect(owls.members.get(bo.id)).toBeUndefined();
    expect(await rows.first().textContent()).toContain(link);
  });
});
