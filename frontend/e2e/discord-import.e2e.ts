// The Discord import wizard in Chromium against the fake service's scripted import: the return
// from Discord, the one scan of a fresh import, channel choices sent in order, and the run
// polled until it stalls.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installDiscordImport } from "../../tests/fake-service/discord-import.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || url.startsWith("https://discord.com/") });

const TOKEN = ["sess", "disc", "0123456789abcdef"].join("_");
const ada = { id: "u1", name: "Ada", username: "ada", has_app_access: true };

interface Model {
  add(fields: Record<string, unknown>): { id: string };
  scanGives(id: string, channels: unknown[]): void;
  delayNextPatch(ms: number): void;
  progress(id: string, at: number): void;
  stall(id: string): void;
  patches: Array<Record<string, unknown>>;
  imports: Map<string, { plan: { channels: Array<{ id: string; selected: boolean }> } }>;
}

const CHANNELS = [
  { id: "c1", name: "general", category: "Text", readable: true },
  { id: "c2", name: "mods", category: "Text", readable: false },
  { id: "c3", name: "art", category: "Fun", readable: true },
];

async function open(path: string): Promise<{ page: Page; model: Model }> {
  fake.signIn({ token: TOKEN, user: ada });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  const model = installDiscordImport(fake, { tokens: [TOKEN] }) as Model;
  model.add({ id: "imp1", guild_name: "Owl Club" });
  model.scanGives("imp1", CHANNELS);
  await context.addInitScript((t) => localStorage.setItem(`orrivale_session_token:${location.origin}`, t), TOKEN);
  const page = await context.newPage();
  await page.clock.install();
  await page.goto(`${fake.origin}${path}`);
  return { page, model };
}

const until = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 8_000 });
const steps = (page: Page) => page.locator('[data-component="DiscordImportSteps"]');

describe("the Discord import", () => {
  it("the return opens the import with its error as text, leaves the address, and scans a fresh import once", async () => {
    const { page } = await open("/discord-import/imp1?error=%3Cb%3ENo%20access%3C%2Fb%3E&group=g-1");
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    await wizard.getByRole("heading", { name: "Tell your members" }).waitFor();
    expect(await page.evaluate(() => location.pathname + location.search)).toBe("/social/g-1?tab=settings");
    expect(await wizard.getByRole("alert").first().textContent()).toBe("<b>No access</b>");
    expect(await wizard.locator("pre").textContent()).toContain("We're moving Owl Club to Orrivale");
    expect(fake.requests("POST", "/api/discord-import/imports/imp1/scan")).toHaveLength(1);
    // A group that is not a plain id never builds an address.
    await page.goto(`${fake.origin}/discord-import/imp1?group=..%2Fadmin`);
    await until(() => page.evaluate(() => location.pathname)).toBe("/social");
  });

  it("an unreadable channel is never chosen; two quick choices go in order and a late first reply is dropped", async () => {
    const { page, model } = await open("/discord-import/imp1");
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    let answered = 0;
    page.on("response", (r) => {
      if (r.request().method() === "PATCH") answered += 1;
    });
    await wizard.getByRole("button", { name: "Next" }).click();
    const unreadable = wizard.getByRole("checkbox", { name: "#mods" });
    expect(await unreadable.isDisabled()).toBe(true);
    await wizard.getByRole("checkbox", { name: "Every channel in Text" }).check();
    await until(() => model.patches.length).toBe(1);
    expect(model.patches[0]).toEqual({ selected: ["c1"] });

    model.delayNextPatch(700);
    await wizard.getByRole("checkbox", { name: "#art" }).check();
    await wizard.getByRole("checkbox", { name: "#general" }).uncheck();
    await until(() => model.patches.length).toBe(3);
    expect(model.patches.slice(1)).toEqual([{ selected: ["c1", "c3"] }, { selected: ["c3"] }]);
    // Every reply is in, the slow one (c1 and c3) too: the shown plan is the newest choice's.
    await until(() => answered).toBe(3);
    expect(await wizard.getByRole("checkbox", { name: "#general" }).isChecked()).toBe(false);
    expect(await wizard.getByRole("checkbox", { name: "#art" }).isChecked()).toBe(true);
    expect(
      model.imports
        .get("imp1")!
        .plan.channels.filter((c) => c.selected)
        .map((c) => c.id),
    ).toEqual(["c3"]);
    expect(await wizard.getByRole("button", { name: "Bring 1 channel over" }).count()).toBe(1);
  });

  it("a running import is read every 3 s; once it stalls the reading stops and it offers to pick up", async () => {
    const { page, model } = await open("/discord-import/imp1");
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    await wizard.getByRole("button", { name: "Next" }).click();
    await wizard.getByRole("checkbox", { name: "#art" }).check();
    await until(() => model.patches.length).toBe(1);
    await pauseClock(page);
    await wizard.getByRole("button", { name: "Bring 1 channel over" }).click();
    await wizard.getByRole("heading", { name: "Bringing your server over" }).waitFor();
    const reads = () => fake.requests("GET", "/api/discord-import/imports/imp1").length;
    const before = reads();
    model.progress("imp1", 0.4);
    await page.clock.runFor(3_000);
    await until(reads).toBe(before + 1);
    model.stall("imp1");
    await page.clock.runFor(3_000);
    await until(reads).toBe(before + 2);
    await until(() => steps(page).getAttribute("data-stalled")).toBe("1");
    expect(await wizard.getByRole("heading", { name: "Stopped partway" }).count()).toBe(1);
    expect(await wizard.getByRole("button", { name: "Pick up where it stopped" }).count()).toBe(1);
    await page.clock.runFor(30_000);
    await new Promise((r) => setTimeout(r, 200));
    expect(reads()).toBe(before + 2);
  });
});

describe("where the wizard starts", () => {
  it("the groups page starts a new group from Discord; opened for a group, it brings the server into that group", async () => {
    const { page } = await open("/social");
    const groups = installCommunities(fake, { accounts: [{ token: TOKEN, user: ada }] });
    groups.create(ada.id, { id: "owls", name: "Night Owls" });
    await page.reload();
    await page.getByRole("button", { name: "Start a group" }).click();
    const start = page.getByRole("dialog", { name: "Start a group" });
    await start.getByRole("button", { name: "Import from Discord" }).click();
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    expect(await start.count()).toBe(0);
    await wizard.getByText("Turn a Discord server into a new group.", { exact: false }).waitFor();
    await page.goto(`${fake.origin}/discord-import?group=owls`);
    await wizard.getByText("Bring a Discord server into Night Owls. Each channel you pick", { exact: false }).waitFor();
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await wizard.getByRole("button", { name: "Add the bot to a server" }).click();
    await leaving;
    expect(JSON.parse(fake.requests("POST", "/api/discord-import/connect").at(-1)!.body).community_id).toBe("owls");
  });
});

describe("starting a group and the group's settings", () => {
  it("'Start a group' makes the group and opens its page", async () => {
    const { page } = await open("/social");
    installCommunities(fake, { accounts: [{ token: TOKEN, user: ada }] });
    await page.reload();
    await page.getByRole("button", { name: "Start a group" }).click();
    const start = page.getByRole("dialog", { name: "Start a group" });
    await start.getByLabel("Name").fill("  Larks  ");
    await start.getByRole("button", { name: "Create group" }).click();
    await until(() => page.evaluate(() => location.pathname)).toMatch(/^\/social\/[^/]+$/);
    await page.locator('[data-component="CommunityScreen"] h1').filter({ hasText: "Larks" }).waitFor();
    expect(JSON.parse(fake.requests("POST", "/api/communities")[0]!.body)).toMatchObject({ name: "Larks" });
  });

  it("the settings show 'From Discord' to an owner, whose wizard brings a server into this group; a member sees none", async () => {
    const { page } = await open("/social");
    const bo = { id: "u2", name: "Bo", username: "bo", has_app_access: true };
    const groups = installCommunities(fake, {
      accounts: [
        { token: TOKEN, user: ada },
        { token: "sess_bo_5a1c0e77d2", user: bo },
      ],
    });
    groups.create(ada.id, { id: "owls", name: "Night Owls" });
    groups.create(bo.id, { id: "larks", name: "Larks" });
    groups.join("larks", ada.id);
    await page.goto(`${fake.origin}/social/owls?tab=settings`);
    const section = page.locator('[data-component="DiscordSettingsSection"]');
    await section.getByRole("button", { name: "Bring a Discord server into this group" }).click();
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    await wizard.getByText("Bring a Discord server into Night Owls.", { exact: false }).waitFor();
    await page.keyboard.press("Escape");

    await page.goto(`${fake.origin}/social/larks?tab=settings`);
    await page.locator('[data-component="GroupSettings"]').waitFor();
    await until(() => fake.requests("GET", "/api/discord-import/communities/larks").length).toBe(1);
    expect(await section.count()).toBe(0);
  });
});

describe("claiming one's Discord messages", () => {
  it("an unknown group says to join first; a known one hands off to Discord's sign-in", async () => {
    const { page, model } = await open("/discord-import/claim/owls");
    await page.getByRole("heading", { name: "This didn't open" }).waitFor();
    expect(await page.getByText("Join the group first, then open this link again.").count()).toBe(1);
    (model as unknown as { claimable: Set<string> }).claimable.add("owls");
    // The browser is sent to Discord: that request leaves the machine and is stopped there.
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await page.goto(`${fake.origin}/discord-import/claim/owls`);
    expect((await leaving).url()).toBe("https://discord.com/oauth2/authorize?client_id=orrivale&state=owls");
    expect(JSON.parse(fake.requests("POST", "/api/discord-import/communities/owls/claim").at(-1)!.body)).toEqual({
      frontend_origin: fake.origin,
    });
  });
});

describe("the claim prompt in a group from Discord", () => {
  it("asks, hands 'Connect Discord' to the sign-in, and after 'I wasn't there' asks no more", async () => {
    const { page, model } = await open("/privacy.html");
    const m = model as unknown as { groups: Map<string, unknown>; claimable: Set<string> };
    m.groups.set("owls", { from_discord: true, guild_name: "Owl Club" });
    m.claimable.add("owls");
    const at = `${fake.origin}/__e2e/invites.html?group=owls&user=u1&token=${TOKEN}`;
    await page.goto(at);
    const prompt = page.locator('[data-component="DiscordClaimPrompt"]');
    await prompt.getByRole("heading", { name: "Were you on Owl Club?" }).waitFor();
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await prompt.getByRole("button", { name: "Connect Discord" }).click();
    expect((await leaving).url()).toContain("state=owls");
    await page.goto(at);
    await prompt.getByRole("button", { name: "I wasn't there" }).click();
    await until(() => prompt.count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem("discord-claim-ask:u1:owls"))).toBe("no");
    await page.reload();
    await until(() => fake.requests("GET", "/api/discord-import/communities/owls").length).toBe(3);
    expect(await prompt.count()).toBe(0);
  });
});

describe("after an import", () => {
  const finished = (model: Model, id: string, leave: boolean) => {
    model.add({
      id,
      guild_name: "Owl Club",
      community_id: "owls",
      channels: CHANNELS,
      plan: { leave_when_done: leave },
    });
    (model as unknown as { finish(id: string, c: unknown): void }).finish(id, { messages: 40, skipped: 0 });
  };

  it("a bot that stayed brings what's new or is removed; once out, 'Add it back' asks Discord for this group", async () => {
    const { page, model } = await open("/privacy.html");
    finished(model, "imp2", false);
    finished(model, "imp3", false);
    await page.goto(`${fake.origin}/discord-import/imp2`);
    const wizard = page.getByRole("dialog", { name: "Import from Discord" });
    await wizard.getByRole("heading", { name: "Owl Club is on Orrivale" }).waitFor();
    expect(await wizard.getByRole("button", { name: "Add it back" }).count()).toBe(0);
    await wizard.getByRole("button", { name: "Remove the bot from Discord" }).click();
    await wizard.getByText("It left the server when the import finished", { exact: false }).waitFor();
    expect(fake.requests("POST", "/api/discord-import/imports/imp2/leave")).toHaveLength(1);
    expect(await wizard.getByRole("button", { name: "Bring what's new" }).count()).toBe(0);
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await wizard.getByRole("button", { name: "Add it back" }).click();
    await leaving;
    expect(JSON.parse(fake.requests("POST", "/api/discord-import/connect").at(-1)!.body)).toEqual({
      frontend_origin: fake.origin,
      community_id: "owls",
    });

    await page.goto(`${fake.origin}/discord-import/imp3`);
    await wizard.getByRole("button", { name: "Bring what's new" }).click();
    await wizard.getByRole("heading", { name: "Bringing your server over" }).waitFor();
    expect(fake.requests("POST", "/api/discord-import/imports/imp3/start")).toHaveLength(1);
  });

  it("the group asks its admins to take out a bot still in the server; members are not asked", async () => {
    const { page, model } = await open("/privacy.html");
    finished(model, "imp2", false);
    const m = model as unknown as { groups: Map<string, unknown> };
    m.groups.set("owls", { from_discord: true, guild_name: "Owl Club", bot_in_server: true, import_id: "imp2" });
    await page.goto(`${fake.origin}/__e2e/invites.html?group=owls&user=u1&token=${TOKEN}`);
    const claim = page.locator('[data-component="DiscordClaimPrompt"]');
    await claim.waitFor();
    expect(await page.locator('[data-component="DiscordBotPrompt"]').count()).toBe(0);

    await page.goto(`${fake.origin}/__e2e/invites.html?group=owls&user=u1&admin=1&token=${TOKEN}`);
    const bot = page.locator('[data-component="DiscordBotPrompt"]');
    await bot.getByRole("heading", { name: "Retrieve the bot from Discord?" }).waitFor();
    // The first try fails and says so; the second goes through.
    fake.once("POST", "/api/discord-import/imports/imp2/leave", { status: 500, json: { detail: "nope" } });
    await bot.getByRole("button", { name: "Remove the bot" }).click();
    await bot.getByRole("alert").filter({ hasText: "The bot didn't leave." }).waitFor();
    await bot.getByRole("button", { name: "Remove the bot" }).click();
    await bot.getByRole("status").filter({ hasText: "Done. The bot has left Owl Club." }).waitFor();
    expect((model.imports.get("imp2") as unknown as { bot_in_server: boolean }).bot_in_server).toBe(false);
    await page.reload();
    await claim.waitFor();
    expect(await bot.count()).toBe(0);
  });
});

describe("back from a claim", () => {
  const claimed = (model: Model, messages: number) => {
    const m = model as unknown as { groups: Map<string, unknown>; claimable: Set<string>; avatars: string[] };
    m.groups.set("owls", { from_discord: true, guild_name: "Owl Club", claim: { discord_name: "ada.k", messages } });
    m.claimable.add("owls");
    return m;
  };

  it("says what came over and offers the Discord picture, saving it on 'Use it'", async () => {
    const { page, model } = await open("/privacy.html");
    const m = claimed(model, 12);
    await page.goto(`${fake.origin}/discord-import/claim/owls?claimed=1`);
    await page
      .getByText("What ada.k said on Owl Club shows under your name now, and you can delete any of it.")
      .waitFor();
    expect(fake.requests("POST", "/api/discord-import/communities/owls/claim")).toHaveLength(0);
    expect(await page.getByRole("button", { name: "Try another account" }).count()).toBe(0);
    fake.once("POST", "/api/discord-import/communities/owls/avatar", { status: 500, json: {} });
    await page.getByRole("button", { name: "Use it" }).click();
    await page.getByRole("alert").filter({ hasText: "Your picture didn't save." }).waitFor();
    await page.getByRole("button", { name: "Use it" }).click();
    await page.getByRole("status").filter({ hasText: "Done. It's your picture now." }).waitFor();
    expect(m.avatars).toEqual(["owls"]);
  });

  it("with nothing claimed offers another account, which starts a new sign-in; 'Keep mine' leaves the picture", async () => {
    const { page, model } = await open("/privacy.html");
    claimed(model, 0);
    await page.goto(`${fake.origin}/discord-import/claim/owls?claimed=1`);
    await page.getByRole("heading", { name: "Nothing came over" }).waitFor();
    expect(await page.getByText("ada.k had no messages in this group, or they were already claimed.").count()).toBe(1);
    await page.getByRole("button", { name: "Keep mine" }).click();
    expect(await page.getByText("Use your Discord picture here too?").count()).toBe(0);
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await page.getByRole("button", { name: "Try another account" }).click();
    expect((await leaving).url()).toContain("state=owls");
    expect(fake.requests("POST", "/api/discord-import/communities/owls/avatar")).toHaveLength(0);
  });
});

describe("the group settings' From Discord section", () => {
  it("offers a claim, then another account and the picture; a group not from Discord shows only admins the wizard", async () => {
    const { page, model } = await open("/privacy.html");
    const m = model as unknown as {
      groups: Map<string, Record<string, unknown>>;
      claimable: Set<string>;
      avatars: string[];
    };
    m.groups.set("owls", { from_discord: true, guild_name: "Owl Club" });
    m.claimable.add("owls");
    const at = (admin: boolean, group = "owls") =>
      `${fake.origin}/__e2e/invites.html?section=discord&group=${group}&admin=${admin ? 1 : 0}&token=${TOKEN}`;
    const section = page.locator('[data-component="DiscordSettingsSection"]');
    await page.goto(at(false));
    await section.getByRole("button", { name: "Claim my messages" }).waitFor();
    expect(await section.getByRole("button", { name: "Use my Discord picture" }).count()).toBe(0);
    expect(await section.getByRole("button", { name: "Bring a Discord server into this group" }).count()).toBe(0);

    m.groups.get("owls")!.claim = { discord_name: "ada.k", messages: 3 };
    await page.goto(at(false));
    await section.getByText("What you said on Owl Club shows under your name.").waitFor();
    await section.getByRole("button", { name: "Use my Discord picture" }).click();
    await section.getByRole("status").filter({ hasText: "Done. It's your picture now." }).waitFor();
    expect(m.avatars).toEqual(["owls"]);
    const leaving = page.waitForRequest((r) => r.url().startsWith("https://discord.com/"));
    await section.getByRole("button", { name: "Claim another account" }).click();
    await leaving;

    // A group that never came from Discord: nothing for a member, the wizard for an admin.
    await page.goto(at(false, "larks"));
    await until(() => fake.requests("GET", "/api/discord-import/communities/larks").length).toBe(1);
    expect(await section.count()).toBe(0);
    await page.goto(at(true, "larks"));
    await section.getByRole("button", { name: "Bring a Discord server into this group" }).waitFor();
  });
});
