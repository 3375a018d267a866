// The Settings screen in Chromium against the fake service: the search narrowing the cards, the
// appearance cards changing what the page paints (and keeping it after a reload), and the
// account's deletion and sign-out reaching the service and leaving the session.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { seriousAxeFindings } from "./axe";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount, SMS_CODE } from "../../tests/fake-service/account.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installMemory } from "../../tests/fake-service/memory.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "settings", "5d1e77"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Account {
  username: string | null;
  deleted: boolean;
  signedOut: boolean;
  phone_number: string | null;
  phone_verified: boolean;
  notification_preferences: Record<string, boolean>;
  failNextDelete(status: number): void;
  failNext(name: string): void;
}

interface Memory {
  items: Array<{ id: string; content: string; state: string; version: number }>;
  commands: Array<Record<string, unknown>>;
  failNext(status: number): void;
  bump(id: string, content?: string): void;
}

let page: Page;
let account: Account;
let memory: Memory;

async function openSettings(width = 1200, fields: Record<string, unknown> = {}) {
  account = installAccount(fake, { token: TOKEN, user: USER, ...fields }) as Account;
  memory = installMemory(fake, {
    told: [{ id: "t1", content: "Keep answers short", conditions: ["at work"], applies: "path", place: "Rust basics" }],
    noticed: [
      { id: "n1", content: "Knows Python", section: "knowledge" },
      { id: "n2", content: "Likes worked examples", section: "teaching", applies: "conversation" },
    ],
    forgotten: [{ id: "f1", content: "Lives in Oslo" }],
  }) as Memory;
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

  it("jumps from the side rail to a card, which says it arrived, and hides the rail while searching", async () => {
    await openSettings(1200);
    // Short enough that the card can come up to the top.
    await page.setViewportSize({ width: 1200, height: 500 });
    const rail = page.getByRole("navigation", { name: "Settings sections" });
    await expect.poll(() => rail.getByRole("link").count()).toBe(16);
    const memoryCard = page.locator('[data-settings-card="memory"]');
    await rail.getByRole("link", { name: "Go to What Pelloch remembers" }).click();
    await memoryCard.and(page.locator("[data-rail-arrived]")).waitFor();
    // 24 px below the top of whatever scrolls the page.
    const gap = await memoryCard.evaluate((el) => {
      let view: Element | null = el.parentElement;
      while (view && !/auto|scroll/.test(getComputedStyle(view).overflowY)) view = view.parentElement;
      return el.getBoundingClientRect().top - (view ? view.getBoundingClientRect().top : 0);
    });
    expect(Math.round(gap)).toBe(24);
    await page.waitForSelector('[data-settings-card="memory"][data-rail-arrived]', { state: "detached" });

    await search().fill("theme");
    await rail.waitFor({ state: "detached" });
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
    const paint = () =>
      page.evaluate(() => getComputedStyle(document.querySelector('[data-settings-card="theme"] > div')!).backgroundColor);
    expect(await dark()).toBe(false);
    const lightPaint = await paint();
    const group = page.getByRole("group", { name: "Theme" });
    await group.getByRole("button", { name: "Dark" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(dark).toBe(true);
    await expect.poll(paint).not.toBe(lightPaint);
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
    const field = () =>
      page.evaluate(() => getComputedStyle(document.querySelector(".texture-field")!).backgroundImage);
    await page.getByRole("button", { name: "Texture" }).click();
    await page.getByRole("button", { name: "None" }).click();
    await expect.poll(field).not.toContain("gradient");
    await page.getByRole("button", { name: "Isometric" }).click();
    const root = (name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
    await expect.poll(() => root("data-texture")).toBe("iso");
    const clear = page.getByRole("switch", { name: "Keep the reading column clear" });
    const before = await root("data-texture-scope");
    if (before === "sheet") await clear.click();
    await expect.poll(field).toContain("gradient");
    await clear.click();
    await expect.poll(() => root("data-texture-scope")).toBe("sheet");
    await expect.poll(field).not.toContain("gradient");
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

describe("the phone number", () => {
  it("verifies a new number with the texted code and shows it grouped", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Phone number", exact: true }).click();
    const card = page.locator('[data-settings-card="phone"]');
    const field = card.getByRole("textbox", { name: "Phone number" });
    await field.fill("+49 151");
    await card.getByRole("button", { name: "Send verification code" }).click();
    await card.getByText("That doesn't look like a complete phone number.").waitFor();
    expect(fake.requests("POST", "/api/sms/verify/start")).toHaveLength(0);

    await field.fill("+49 (151) 234-567-89");
    expect(await field.inputValue()).toBe("+4915123456789");
    await card.getByRole("button", { name: "Send verification code" }).click();
    await card.getByText("We sent a code to +49 151 234 567 89. Enter it to verify and save this number.").waitFor();
    expect(fake.requests("POST", "/api/sms/verify/start").map((r) => JSON.parse(r.body))).toEqual([
      { phone_number: "+4915123456789" },
    ]);
    const code = card.getByRole("textbox", { name: "Verification code" });
    await code.fill("12a3");
    expect(await code.inputValue()).toBe("123");
    await card.getByRole("button", { name: "Verify and save" }).click();
    await card.getByText("Enter the verification code from the text message.").waitFor();
    expect(fake.requests("POST", "/api/sms/verify/check")).toHaveLength(0);
    await code.fill("9999");
    await card.getByRole("button", { name: "Verify and save" }).click();
    await card.getByText("Wrong code.").waitFor();
    await code.fill(SMS_CODE);
    await card.getByRole("button", { name: "Verify and save" }).click();
    await card.getByText("+49 151 234 567 89 is verified.").waitFor();
    expect(account.phone_verified).toBe(true);

    await card.getByRole("button", { name: "Remove" }).click();
    await card.getByText("No number on your account.").waitFor();
    expect(account.phone_number).toBe(null);
  });
});

describe("notifications", () => {
  it("puts a switch back when its change fails, and keeps the one that went through", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Activity and updates" }).click();
    const mentions = page.getByRole("switch", { name: "Mentions by text message" });
    await expect.poll(() => mentions.isEnabled()).toBe(true);
    expect(await mentions.getAttribute("aria-checked")).toBe("true");
    await mentions.click();
    await expect.poll(() => account.notification_preferences.text_on_mention).toBe(false);

    account.failNext("notifications");
    const email = page.getByRole("switch", { name: "Lessons by email" });
    await email.click();
    await page.getByText("Couldn't save that. Try again.").waitFor();
    expect(await email.getAttribute("aria-checked")).toBe("true");
    expect(await mentions.getAttribute("aria-checked")).toBe("false");
    expect(account.notification_preferences.email_on_plan_ready).toBe(true);
  });
});

describe("what Pelloch remembers", () => {
  async function openMemory() {
    await openSettings();
    await page.getByRole("button", { name: "What Pelloch remembers" }).click();
    return page.locator('[data-settings-card="memory"]');
  }

  it("lists what was told, noticed and forgotten with their details", async () => {
    const card = await openMemory();
    await card.getByText("Only in Rust basics · When at work").waitFor();
    await card.getByRole("heading", { name: "Pelloch noticed: what you know" }).waitFor();
    await card.getByRole("heading", { name: "Pelloch noticed: what helps you learn" }).waitFor();
    await card.getByText("Only in one conversation").waitFor();
    await card.getByRole("button", { name: "Bring back: Lives in Oslo" }).click();
    await expect.poll(() => memory.items.find((i) => i.id === "f1")?.state).toBe("told");
    await card.getByRole("button", { name: "Forget: Lives in Oslo" }).waitFor();
  });

  it("refuses a fourth Only when line, and a failed add sent again keeps its operation id", async () => {
    const card = await openMemory();
    await card.getByRole("button", { name: "Tell Pelloch something" }).click();
    const editor = page.getByRole("dialog", { name: "Tell Pelloch something" });
    await editor.getByRole("combobox").selectOption("goal");
    await editor.getByRole("textbox", { name: "What Pelloch should remember" }).fill("  Finish the Rust path  ");
    const when = editor.getByRole("textbox", { name: "Only when" });
    await when.fill("on weekdays\nin the evening\nat home");
    await when.press("End");
    await when.press("Enter");
    await when.pressSequentially("x");
    await editor.getByText("Keep it to 3.").waitFor();
    expect(await when.inputValue()).toBe("on weekdays\nin the evening\nat home\n");

    memory.failNext(503);
    await editor.getByRole("button", { name: "Save" }).click();
    await editor.getByText("Couldn't save that. Check your connection and try again.").waitFor();
    memory.failNext(422);
    await editor.getByRole("button", { name: "Save" }).click();
    await editor.getByText("That memory is locked.").waitFor();
    await editor.getByRole("button", { name: "Save" }).click();
    await editor.waitFor({ state: "detached" });
    await card.getByText("Finish the Rust path").waitFor();

    const sent = memory.commands;
    expect(sent).toHaveLength(3);
    expect(sent[0]).toMatchObject({
      action: "add",
      kind: "goal",
      content: "Finish the Rust path",
      conditions: ["on weekdays", "in the evening", "at home"],
      expires_on: null,
    });
    expect(typeof sent[0]!.time_zone).toBe("string");
    expect(new Set(sent.map((c) => c.operation_id)).size).toBe(1);
    expect(memory.items.filter((i) => i.content === "Finish the Rust path")).toHaveLength(1);

    await card.getByRole("button", { name: "Forget: Finish the Rust path" }).click();
    await expect.poll(() => memory.commands.length).toBe(4);
    expect(memory.commands[3]!.operation_id).not.toBe(sent[0]!.operation_id);
  });

  it("reads the overview again when an edit meets a newer version", async () => {
    const card = await openMemory();
    await card.getByRole("button", { name: "Edit: Keep answers short" }).click();
    memory.bump("t1", "Keep answers very short");
    const editor = page.getByRole("dialog", { name: "Edit what Pelloch remembers" });
    await editor.getByRole("textbox", { name: "What Pelloch should remember" }).fill("Keep answers brief");
    const reads = fake.requests("GET", "/api/memory/overview").length;
    await editor.getByRole("button", { name: "Save" }).click();
    await editor.getByText("This changed somewhere else.").waitFor();
    await expect.poll(() => fake.requests("GET", "/api/memory/overview").length).toBe(reads + 1);
    await editor.getByRole("button", { name: "Cancel" }).click();
    await card.getByText("Keep answers very short").waitFor();
    expect(memory.commands[0]).toMatchObject({ action: "edit", item_id: "t1", expected_version: 1 });
  });
});

describe("the town", () => {
  it("saves only a picked place, and takes it off again", async () => {
    await openSettings();
    await page.getByRole("button", { name: "Location", exact: true }).click();
    const card = page.locator('[data-settings-card="location"]');
    const save = card.getByRole("button", { name: "Save" });
    await card.getByText("Add a town and we can suggest people near you.").waitFor();
    await card.getByRole("combobox", { name: "Town or city" }).fill("Ber");
    await card.getByRole("option", { name: /Bern/ }).waitFor();
    expect(await save.isDisabled()).toBe(true);
    await card.getByRole("option", { name: "Berlin, Berlin, Germany" }).click();
    await expect.poll(() => save.isEnabled()).toBe(true);
    await save.click();
    await card.getByText("Saved.").waitFor();
    expect(fake.requests("PATCH", "/api/user-profile/location").map((r) => JSON.parse(r.body))).toEqual([
      { city: "Berlin", region: "Berlin", country: "Germany" },
    ]);
    expect(await save.isDisabled()).toBe(true);
    await card.getByRole("button", { name: "Remove" }).click();
    await card.getByText("Add a town and we can suggest people near you.").waitFor();
    expect(fake.requests("DELETE", "/api/user-profile/location")).toHaveLength(1);
  });
});

describe("apps you lend", () => {
  it("narrows a lend with only what changed and stops one after asking, each answer the new list", async () => {
    const lends = [
      {
        community_id: "g1",
        app: "gmail",
        app_name: "Gmail",
        group: "Tango",
        jobs: [],
        tools: ["gmail_send_draft", "gmail_read"],
        places: [],
        inputs: {},
        for_whom: "group",
        until: null,
        uses: [{ tool: "gmail_read", tool_input: { q: "invoices" }, outcome: "ran", created_at: "2026-12-20T10:00:00Z" }],
      },
    ];
    const sent: Array<{ method: string; body: unknown }> = [];
    fake.on("GET", "/api/me/lends", () => ({ json: lends }));
    fake.on("PATCH", "/api/me/lends/g1/gmail", (req) => {
      sent.push({ method: "PATCH", body: req.json });
      lends[0]!.tools = (req.json as { tools: string[] }).tools;
      return { json: lends };
    });
    fake.on("DELETE", "/api/me/lends/g1/gmail", () => {
      sent.push({ method: "DELETE", body: null });
      lends.splice(0, 1);
      return { json: lends };
    });
    await openSettings();
    const card = page.locator('[data-settings-card="lends"]');
    await card.getByRole("button", { name: "Apps you lend" }).click();
    await card.getByText("invoices").waitFor();
    await card.getByRole("button", { name: "Edit Gmail in Tango" }).click();
    const dialog = page.getByRole("dialog", { name: "What Coach can do with your Gmail" });
    await dialog.getByLabel("gmail send draft").uncheck();
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(sent).toEqual([{ method: "PATCH", body: { tools: ["gmail_read"] } }]);
    await card.getByRole("button", { name: "Stop Gmail in Tango" }).click();
    await page.getByRole("dialog", { name: "Stop lending Gmail?" }).getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => sent.length).toBe(2);
    expect(sent[1]!.method).toBe("DELETE");
    await card.getByRole("button", { name: "Edit Gmail in Tango" }).waitFor({ state: "detached" });
  });
});
