// The Settings screen in Chromium against the fake service: the search narrowing the cards, the
// appearance cards changing what the page paints (and keeping it after a reload), and the
// account's deletion and sign-out reaching the service and leaving the session.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { seriousAxeFindings } from "./axe";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount } from "../../tests/fake-service/account.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "settings", "5d1e77"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Account {
  username: string | null;
  deleted: boolean;
  signedOut: boolean;
  failNextDelete(status: number): void;
}

let page: Page;
let account: Account;

async function openSettings(width = 1200, fields: Record<string, unknown> = {}) {
  account = installAccount(fake, { token: TOKEN, user: USER, ...fields }) as Account;
  await context.addInitScript((token) => {
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width, height: 900 });
  await page.goto(`${fake.origin}/settings`);
  await page.locator('[data-component="Settings"]').waitFor();
}

const cards = () => page.locator("[data-settings-card]").evaluateAll((els) => els.map((e) => e.getAttribute("data-settings-card")));
const search = () => page.getByRole("searchbox", { name: "Search settings" });
const storedToken = () => page.evaluate(() => localStorage.getItem(`orrivale_session_token:${location.origin}`));

beforeEach(() => {
  fake.reset();
});

describe("finding a setting", () => {
  it("narrows the cards to every word typed, says when nothing matches, and Escape brings all back", async () => {
    await openSettings();
    expect(await cards()).toHaveLength(16);
    await search().fill("sms");
    await expect.poll(cards).toEqual(["phone"]);
    expect(await page.locator("[data-settings-group]").count()).toBe(1);
    await search().fill("dark mode");
    await expect.poll(cards).toEqual(["theme"]);
    await search().fill("zzz");
    await page.getByText('No settings match "zzz".').waitFor();
    expect(await cards()).toEqual([]);
    await search().press("Escape");
    await expect.poll(cards).toHaveLength(16);
    expect(await search().inputValue()).toBe("");
  });

  it("leaves the texture card out on a phone", async () => {
    await openSettings(360);
    expect(await cards()).not.toContain("texture");
    expect(await cards()).toContain("theme");
  });

  it.each([
    [360, "dark"],
    [1200, "light"],
  ] as const)("at %i px, %s, with every card open, has no serious accessibility finding", async (width, scheme) => {
    await openSettings(width);
    await page.emulateMedia({ colorScheme: scheme });
    const closed = page.locator('[data-settings-card] button[aria-expanded="false"]');
    for (let left = await closed.count(); left > 0; left--) await closed.first().click();
    expect(await closed.count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth)).toBe(true);
    expect(await seriousAxeFindings(page)).toEqual([]);
  });
});

describe("appearance", () => {
  it("switches the theme by keyboard, follows the system on System, and keeps the choice after a reload", async () => {
    await openSettings();
    const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark-mode"));
    expect(await dark()).toBe(false);
    const group = page.getByRole("group", { name: "Theme" });
    await group.getByRole("button", { name: "Dark" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(dark).toBe(true);
    await page.reload();
    await page.locator('[data-component="Settings"]').waitFor();
    expect(await dark()).toBe(true);
    expect(await group.getByRole("button", { name: "Dark" }).getAttribute("aria-pressed")).toBe("true");

    await page.emulateMedia({ colorScheme: "light" });
    await group.getByRole("button", { name: "System" }).click();
    await expect.poll(dark).toBe(false);
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(dark).toBe(true);
  });

  it("paints the chosen texture, its scope and grain, and colours code examples with the chosen theme", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Texture" }).click();
    await page.getByRole("button", { name: "Isometric" }).click();
    const root = (name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
    await expect.poll(() => root("data-texture")).toBe("iso");
    const clear = page.getByRole("switch", { name: "Keep the reading column clear" });
    const before = await root("data-texture-scope");
    await clear.click();
    await expect.poll(() => root("data-texture-scope")).not.toBe(before);
    const grain = await root("data-grain");
    await page.getByRole("switch", { name: "Paper grain" }).click();
    await expect.poll(() => root("data-grain")).toBe(grain === "on" ? "off" : "on");

    await page.getByRole("button", { name: "Code examples" }).click();
    const preview = page.locator('[data-settings-card="code-theme"] pre').first();
    await preview.waitFor();
    const paint = () => preview.evaluate((el) => getComputedStyle(el).backgroundColor);
    await page.getByRole("combobox").selectOption("github-light");
    const light = await paint();
    await page.getByRole("combobox").selectOption("dracula");
    await expect.poll(paint).not.toBe(light);
  });
});

describe("the account", () => {
  it("takes a handle as the rules allow, checks it once 400 ms after typing stops, and claims it", async () => {
    await openSettings(1200, { taken: ["adalove"] });
    await page.clock.install();
    await page.reload();
    await page.locator('[data-component="Settings"]').waitFor();
    await page.waitForSelector('[data-component="FirstScreenCurtain"]', { state: "detached" });
    await pauseClock(page);
    await page.getByRole("button", { name: "Handle" }).click();
    const field = page.getByRole("textbox", { name: "Handle" });
    const hint = page.locator("#handle-hint");
    await hint.getByText("Pick a name and people can find you.").waitFor();
    const checks = () => fake.requests("GET", /\/api\/user-profile\/check-username\//).length;

    await field.pressSequentially("@Ada.Love");
    expect(await field.inputValue()).toBe("adalove");
    await page.clock.runFor(399);
    expect(checks()).toBe(0);
    await page.clock.runFor(2);
    await hint.getByText("@adalove belongs to someone else.").waitFor();
    expect(checks()).toBe(1);

    await field.fill("_x");
    await hint.getByText("Usernames are at least 3 characters.").waitFor();
    await field.fill("_xy");
    await hint.getByText("Usernames cannot start with an underscore.").waitFor();
    await field.fill("@John.Smith");
    expect(await field.inputValue()).toBe("johnsmith");
    await page.clock.runFor(401);
    await hint.getByText("@johnsmith is free.").waitFor();
    expect(checks()).toBe(2);
    await field.press("Enter");
    await expect.poll(() => account.username).toBe("johnsmith");
    await page.getByRole("button", { name: "Change" }).waitFor();
    expect(await page.getByRole("button", { name: "Change" }).isDisabled()).toBe(true);
  });

  it("deletes only once DELETE is typed, says why when the service refuses, and signs out when it agrees", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Delete account", exact: true }).click();
    await page.getByRole("button", { name: "Delete account…" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete your account?" });
    const confirm = dialog.getByRole("button", { name: "Delete my account" });
    const field = dialog.getByRole("textbox");
    for (const [typed, enabled] of [
      ["DELET", false],
      ["delete ", true],
      ["deleted", false],
      [" Delete", true],
    ] as const) {
      await field.fill(typed);
      expect(await confirm.isEnabled(), typed).toBe(enabled);
    }
    account.failNextDelete(500);
    await confirm.click();
    await dialog.getByText("We couldn't delete your account. Please try again.").waitFor();
    expect(account.deleted).toBe(false);
    expect(await storedToken()).toBe(TOKEN);

    await confirm.click();
    await expect.poll(() => account.deleted).toBe(true);
    await expect.poll(storedToken).toBe(null);
    await page.waitForURL(`${fake.origin}/`);
  });

  it("signs out from its row", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Sign out", exact: true }).click();
    await expect.poll(() => account.signedOut).toBe(true);
    await expect.poll(storedToken).toBe(null);
  });
});
