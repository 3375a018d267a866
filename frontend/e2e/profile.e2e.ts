// Profiles in Chromium against the fake service: one's own seen as the public sees it (the parts
// its privacy settings keep back hidden, a ghost as no profile at all), other people's by handle
// and by id, and the message bar opening a direct conversation with the opening written.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount } from "../../tests/fake-service/account.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installProfiles } from "../../tests/fake-service/profiles.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "profile", "7a01c3"].join("_");
const USER = { id: "u1", name: "Ada Lovelace", username: "ada", email: "ada@example.test", has_app_access: true };
const GRACE = {
  id: "u2",
  username: "grace",
  display_name: "Grace Hopper",
  bio: "Compilers, mostly.",
  stats: { points: 40, checkpoints_completed: 3, captures_count: 1, streak_days: 0 },
  member_profile: { displayName: "Grace Hopper", lookingFor: ["A Rust reviewer."], updatedAt: "2026-01-01T00:00:00Z" },
};
const week = (lessons: number) =>
  Array.from({ length: 7 }, (_, i) => ({ date: `2026-03-0${i + 1}`, count: lessons, lessons }));

let page: Page;

async function open(path: string, profile: Record<string, unknown> = {}) {
  installAccount(fake, {
    token: TOKEN,
    user: USER,
    username: "ada",
    profile: {
      display_name: "Ada Lovelace",
      bio: "Engines and notes.",
      stats: { points: 120, checkpoints_completed: 9, captures_count: 4, streak_days: 3 },
      interests: [{ topic: "Analytical engines", strength: 0.8 }],
      member_profile: { displayName: "Ada Lovelace", knows: ["Rust"], updatedAt: "2026-01-01T00:00:00Z" },
      ...profile,
    },
  });
  installProfiles(fake, { people: [GRACE], activity: { own: week(2), u2: week(1) } });
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.goto(`${fake.origin}${path}`);
  await page.locator('[data-component="ProfileScreen"]:not([aria-busy])').waitFor();
}

const stats = () => page.locator('[data-component="ProfileStatTiles"]');
const heatmap = () => page.locator('[data-component="ProfileYearHeatmap"]');

beforeEach(() => {
  fake.reset();
});

describe("one's own profile seen as the public", () => {
  it("hides the statistics and the year when they are for followers only, and keeps the name and bio", async () => {
    await open("/profile", { privacy_settings: { profile_visibility: "public", stats: "followers_only" } });
    await stats().waitFor();
    await heatmap().getByText("Learned something").waitFor();
    const views = page.getByRole("group", { name: "Profile view" });
    await views.getByRole("button", { name: "Public" }).click();
    await stats().waitFor({ state: "detached" });
    expect(await heatmap().count()).toBe(0);
    await page.getByRole("heading", { name: "Ada Lovelace" }).waitFor();
    await page.getByText("Engines and notes.").waitFor();
    await page.getByText("Analytical engines").waitFor();
    await page.getByRole("button", { name: "Message Ada" }).click();
    await page.getByText("This is you. Visitors message you from here.").waitFor();
    expect(fake.requests("POST", "/api/dms/conversations")).toHaveLength(0);

    await views.getByRole("button", { name: "Your view" }).click();
    await stats().waitFor();
    expect(await page.getByRole("button", { name: "Message Ada" }).count()).toBe(0);
  });

  it.each([
    [{ ghost_mode: true, profile_visibility: "public" }, "This profile doesn't exist or is private."],
    [{ profile_visibility: "followers_only" }, "This profile is private."],
  ])("with %j previews as %j", async (privacy, text) => {
    await open("/profile", { privacy_settings: privacy });
    await page.getByRole("group", { name: "Profile view" }).getByRole("button", { name: "Public" }).click();
    await page.getByRole("heading", { name: "Profile unavailable" }).waitFor();
    await page.getByText(text).waitFor();
    expect(await page.getByRole("heading", { name: "Ada Lovelace" }).count()).toBe(0);
  });
});

describe("someone else's profile", () => {
  it("is read by handle or by id from their own addresses, and a missing one says so", async () => {
    await open("/profile/@grace");
    await page.getByRole("heading", { name: "Grace Hopper" }).waitFor();
    expect(fake.requests("GET", "/api/user-profile/@grace")).toHaveLength(1);
    await heatmap().getByText("7 lessons").waitFor();
    expect(fake.requests("GET", "/api/user-profile/@grace/activity-summary")[0]?.query).toEqual({ days: "365" });

    await page.goto(`${fake.origin}/profile/u2`);
    await page.getByRole("heading", { name: "Grace Hopper" }).waitFor();
    expect(fake.requests("GET", "/api/user-profile/u2")).toHaveLength(1);

    await page.goto(`${fake.origin}/profile/@nobody`);
    await page.getByText("This profile doesn't exist or is private.").waitFor();
  });

  it("opens a direct conversation from the message bar with the opening written", async () => {
    installDms(fake, {
      accounts: [
        { token: TOKEN, user: USER },
        { token: ["sess", "grace", "1"].join("_"), user: { id: "u2", name: "Grace Hopper", username: "grace" } },
      ],
    });
    await open("/profile/@grace");
    await page.getByRole("button", { name: "Message Grace" }).click();
    await page.waitForURL(/\/chat\/dm\/[^/]+$/);
    expect(fake.requests("POST", "/api/dms/conversations").map((r) => JSON.parse(r.body))).toEqual([
      { recipient_id: "u2" },
    ]);
    const composer = page.locator('[data-component="DmComposer"] textarea').first();
    await expect
      .poll(() => composer.inputValue())
      .toBe("Hi Grace! I'm Ada. Saw on your profile you're looking for a Rust reviewer. I think I can help: ");
  });
});
