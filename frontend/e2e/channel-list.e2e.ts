// Arranging a group's channel list, and each member's own settings of its channels, against the
// fake service's groups and channels models: the owner and a member in two browser contexts, each
// with their own socket. What the owner rearranges the member sees live; the member gets none of
// the owner's tools, and the service refuses them the same calls.
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { fake, solidPngs, useBrowserSuite, waitFor, webFonts } from "./harness";
import { callAs, serveMembers, signedInPage } from "./members";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const tokenOf = (who: string) => ["sess", who, "7a21c4e9f03b58"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };

interface Channels {
  add(g: string, user: string, fields?: Record<string, unknown>): { id: string; name: string };
  section(g: string, name: string): { id: string };
  post(g: string, place: string, user: string, body: string): { id: string };
  reply(g: string, place: string, parent: string, user: string, body: string): { id: string };
  messages(g: string, place: string): Array<{ id: string; body: string; pinned?: boolean; moved_at?: string }>;
  notifySettings(g: string, ch: string, user: string): { level: string; muted: boolean; muted_until: string | null };
  reports: Array<{ messageId: string; userId: string; reason: string }>;
}

/** Ana's groups "Tango" and "Salsa", Bo a member of both; Tango's channels in three sections. */
function serve() {
  const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts);
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  const channels = installChannels(fake, { accounts, groups, dms }) as Channels;
  const group: string = groups.create(ana.id, { name: "Tango" }).id;
  const other: string = groups.create(ana.id, { name: "Salsa" }).id;
  groups.join(group, bo.id);
  groups.join(other, bo.id);
  const projects = channels.section(group, "Projects");
  const later = channels.section(group, "Later");
  const general = channels.add(group, ana.id, { name: "general" });
  const random = channels.add(group, ana.id, { name: "random" });
  const ideas = channels.add(group, ana.id, { name: "ideas", section_id: projects.id });
  const notes = channels.add(group, ana.id, { name: "notes", section_id: later.id });
  return { channels, dms, groups, group, other, projects, later, general, random, ideas, notes };
}
type World = ReturnType<typeof serve>;

const opened: BrowserContext[] = [];
afterEach(async () => {
  for (const c of opened.splice(0)) await c.close();
});

const pageFor = (user: { username: string }, width = 1280) => signedInPage(tokenOf(user.username), width, opened);

async function openGroup(page: Page, world: World, user: { id: string }, group = world.group) {
  await page.goto(`${fake.origin}/social/${group}`);
  await page.locator('[data-component="ChannelRoom"]').first().waitFor();
  await page.getByRole("region", { name: "Main" }).waitFor();
  await waitFor(() => world.dms.openSockets(user.id) >= 1, 5_000);
}

/** The channel list as shown: each section's name and its channels' names. */
const shownList = (page: Page) =>
  page
    .locator('[data-component="ChannelSidebar"] section')
    .evaluateAll((sections) =>
      sections.map((s) => [
        s.getAttribute("aria-label"),
        ...[...s.querySelectorAll('[data-component="ChannelEntry"] .truncate')].map((e) => e.textContent),
      ]),
    );

const menuOf = (page: Page, name: string) => page.getByRole("button", { name: `Options for ${name}`, exact: true });

describe("arranging the channel list", () => {
  it("the owner renames, reorders and deletes sections and drags and steps channels; the member sees each change live", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana);
    await openGroup(boPage, world, bo);
    const start = [
      ["Main", "# general", "# random"],
      ["Projects", "# ideas"],
      ["Later", "# notes"],
    ];
    expect(await shownList(boPage)).toEqual(start);
    // The member has none of the section's or the channel's arranging tools.
    expect(await boPage.getByRole("button", { name: /^Options for the section/ }).count()).toBe(0);
    await menuOf(boPage, "#general").click();
    expect(await boPage.getByRole("button", { name: /^Move Channel|Another Group$/ }).count()).toBe(0);

    // Rename.
    await menuOf(anaPage, "the section Projects").click();
    await anaPage.getByRole("button", { name: "Rename Section" }).click();
    const rename = anaPage.getByRole("dialog", { name: "Rename Section" });
    await rename.getByLabel("Section name").fill("Builds");
    await rename.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => shownList(boPage)).toEqual([start[0], ["Builds", "# ideas"], start[2]]);

    // Reorder: Builds below Later.
    await menuOf(anaPage, "the section Builds").click();
    await anaPage.getByRole("button", { name: "Move Section Down" }).click();
    await expect.poll(() => shownList(boPage)).toEqual([start[0], start[2], ["Builds", "# ideas"]]);
    expect(
      JSON.parse(fake.requests("PUT", `/api/communities/${world.group}/channels/arrangement`).at(-1)!.body),
    ).toEqual({
      section_order: [world.later.id, world.projects.id],
    });

    // A drag of #general onto #notes puts it before #notes in Later.
    await anaPage
      .locator(`[data-channel-id="${world.general.id}"]`)
      .dragTo(anaPage.locator(`[data-channel-id="${world.notes.id}"]`));
    await expect
      .poll(() => shownList(boPage))
      .toEqual([
        ["Main", "# random"],
        ["Later", "# general", "# notes"],
        ["Builds", "# ideas"],
      ]);

    // By the menu, for the keyboard: #notes up one, then off the top of Later into Main's end.
    await menuOf(anaPage, "#notes").click();
    await anaPage.getByRole("button", { name: "Move Channel Up" }).click();
    await expect
      .poll(() => shownList(boPage))
      .toEqual([
        ["Main", "# random"],
        ["Later", "# notes", "# general"],
        ["Builds", "# ideas"],
      ]);
    await anaPage.getByRole("button", { name: "Move Channel Up" }).click();
    await expect
      .poll(() => shownList(boPage))
      .toEqual([
        ["Main", "# random", "# notes"],
        ["Later", "# general"],
        ["Builds", "# ideas"],
      ]);

    // Deleting Later hands #general to the section above it.
    await menuOf(anaPage, "the section Later").click();
    await anaPage.getByRole("button", { name: "Delete Section" }).click();
    await anaPage.getByRole("dialog").getByRole("button", { name: "Delete Section" }).click();
    await expect
      .poll(() => shownList(boPage))
      .toEqual([
        ["Main", "# random", "# notes", "# general"],
        ["Builds", "# ideas"],
      ]);

    // And the service refuses the member the same calls.
    const base = `/api/communities/${world.group}/channels`;
    expect(await callAs(boPage, "PATCH", `${base}/sections/${world.projects.id}`, { name: "Mine" })).toBe(403);
    expect(await callAs(boPage, "PUT", `${base}/arrangement`, { section_order: [world.projects.id] })).toBe(403);
    expect(
      await callAs(boPage, "PUT", `${base}/arrangement`, {
        channel_id: world.ideas.id,
        section_id: "main",
        position: 0,
      }),
    ).toBe(403);
    expect(await callAs(boPage, "DELETE", `${base}/sections/${world.projects.id}`)).toBe(403);
    expect(await shownList(anaPage)).toEqual(await shownList(boPage));
  });

  it("the owner drags a section above another by its heading; the member sees the new order", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana);
    await openGroup(boPage, world, bo);
    await anaPage
      .getByRole("region", { name: "Later" })
      .dragTo(anaPage.getByRole("region", { name: "Projects" }), { sourcePosition: { x: 4, y: 4 } });
    await expect
      .poll(() => shownList(boPage))
      .toEqual([
        ["Main", "# general", "# random"],
        ["Later", "# notes"],
        ["Projects", "# ideas"],
      ]);
    // No channel moved with it.
    expect(
      fake.requests("PUT", `/api/communities/${world.group}/channels/arrangement`).map((r) => JSON.parse(r.body)),
    ).toEqual([{ section_order: [world.later.id, world.projects.id] }]);
  });

  it("a refused move goes back to the service's order and says so", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await openGroup(page, world, ana);
    fake.on("PUT", `/api/communities/${world.group}/channels/arrangement`, {
      status: 500,
      json: { detail: "Try later" },
    });
    await menuOf(page, "#general").click();
    await page.getByRole("button", { name: "Move Channel Down" }).click();
    await page.getByText("Couldn't move the channel. Try again.").waitFor();
    await expect
      .poll(() => shownList(page))
      .toEqual([
        ["Main", "# general", "# random"],
        ["Projects", "# ideas"],
        ["Later", "# notes"],
      ]);
  });

  it("the owner copies a channel to another group they run, then moves one there; the member sees both groups change", async () => {
    const world = serve();
    world.channels.post(world.group, world.ideas.id, ana.id, "Build a kite");
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana);
    await openGroup(boPage, world, bo, world.other);

    await menuOf(anaPage, "#ideas").click();
    await anaPage.getByRole("button", { name: "Copy to Another Group" }).click();
    const copy = anaPage.getByRole("dialog", { name: "Copy #ideas to another group" });
    expect(await copy.getByLabel("To the group").locator("option").allInnerTexts()).toEqual(["Salsa"]);
    await copy.getByRole("button", { name: "Copy the channel" }).click();
    await anaPage.getByText("Copied to Salsa").waitFor();
    await boPage.getByRole("link", { name: /^# ideas/ }).click();
    await boPage.locator('[data-part="bubble"]', { hasText: "Build a kite" }).waitFor();
    expect(await anaPage.getByRole("link", { name: /^# ideas/ }).count()).toBe(1);

    await menuOf(anaPage, "#notes").click();
    await anaPage.getByRole("group", { name: "#notes" }).getByRole("button", { name: "Move to Another Group" }).click();
    await anaPage.getByRole("dialog").getByRole("button", { name: "Move the channel" }).click();
    await anaPage.waitForURL(new RegExp(`/social/${world.other}\\?channel=`));
    await boPage.getByRole("link", { name: /^# notes/ }).waitFor();
    await boPage.goto(`${fake.origin}/social/${world.group}`);
    await boPage.getByRole("link", { name: /^# ideas/ }).waitFor();
    expect(await boPage.getByRole("link", { name: /^# notes/ }).count()).toBe(0);

    // A member runs neither group: the service refuses them.
    expect(
      await callAs(boPage, "POST", `/api/communities/${world.group}/channels/${world.general.id}/transfer`, {
        target_community_id: world.other,
        move: false,
      }),
    ).toBe(403);
  });
});

/** A delivered message's row in the open room, by its text. */
const row = (page: Page, text: string) =>
  page
    .locator('[data-component="ChannelMessage"]')
    .filter({ has: page.locator('[data-part="bubble"]', { hasText: text }) });
const bubbles = (page: Page) =>
  page.locator('[data-component="ChannelTranscript"] [data-part="bubble"]').allInnerTexts();

describe("a member's own settings of a channel", () => {
  it("pins a channel to the top of its section and mutes it or changes how it notifies, kept on reload and sent to the service", async () => {
    const world = serve();
    const boPage = await pageFor(bo);
    const anaPage = await pageFor(ana);
    await openGroup(boPage, world, bo);
    await openGroup(anaPage, world, ana);

    // A message Bo has not read: "Mark As Read" clears its count without opening the channel.
    const unread = boPage.locator(`[data-channel-id="${world.random.id}"] [data-part="unread"]`);
    world.channels.post(world.group, world.random.id, ana.id, "Anyone around?");
    await unread.waitFor();
    await menuOf(boPage, "#random").click();
    await boPage.getByRole("button", { name: "Mark As Read" }).click();
    await unread.waitFor({ state: "detached" });
    expect(
      JSON.parse(
        fake.requests("POST", `/api/communities/${world.group}/channels/${world.random.id}/read`).at(-1)!.body,
      ),
    ).toEqual({ last_read_message_id: world.channels.messages(world.group, world.random.id).at(-1)!.id });
    await boPage.reload();
    await boPage.getByRole("region", { name: "Main" }).waitFor();
    expect(await unread.count()).toBe(0);

    await menuOf(boPage, "#random").click();
    await boPage.getByRole("button", { name: "Pin Channel to Top" }).click();
    await expect.poll(async () => (await shownList(boPage))[0]).toEqual(["Main", "# random", "# general"]);

    await menuOf(boPage, "#general").click();
    const menu = boPage.getByRole("group", { name: "#general" });
    await menu.getByRole("button", { name: "Mute Channel" }).click();
    const asked = Date.now();
    await menu.getByRole("button", { name: "1 hour" }).click();
    await boPage
      .locator(`[data-channel-id="${world.general.id}"] [data-part="muted"]`)
      .getByText(/^Muted until /)
      .waitFor();
    await expect.poll(() => world.channels.notifySettings(world.group, world.general.id, bo.id)?.muted).toBe(true);
    const muted = world.channels.notifySettings(world.group, world.general.id, bo.id);
    expect(muted.level).toBe("all");
    // An hour from the click, give or take the test's own steps.
    expect(Math.abs(Date.parse(muted.muted_until!) - asked - 3_600_000)).toBeLessThan(60_000);

    await menu.getByRole("button", { name: "Notification Settings" }).click();
    await menu.getByRole("button", { name: "Only @mentions" }).click();
    await expect
      .poll(() => world.channels.notifySettings(world.group, world.general.id, bo.id)?.level)
      .toBe("mentions");
    expect(world.channels.notifySettings(world.group, world.general.id, bo.id)?.muted).toBe(true);
    expect(await menu.getByRole("button", { name: "Only @mentions" }).getAttribute("aria-pressed")).toBe("true");

    // Bo's settings hold on reload; Ana's list is her own.
    await boPage.reload();
    await boPage.getByRole("region", { name: "Main" }).waitFor();
    expect((await shownList(boPage))[0]).toEqual(["Main", "# random", "# general"]);
    expect(await boPage.locator(`[data-channel-id="${world.general.id}"] [data-part="muted"]`).count()).toBe(1);
    expect((await shownList(anaPage))[0]).toEqual(["Main", "# general", "# random"]);

    await menuOf(boPage, "#general").click();
    await boPage.getByRole("button", { name: "Unmute Channel" }).click();
    await expect.poll(() => world.channels.notifySettings(world.group, world.general.id, bo.id)?.muted).toBe(false);
    expect(world.channels.notifySettings(world.group, world.general.id, bo.id)?.level).toBe("mentions");
    expect(await boPage.locator(`[data-channel-id="${world.general.id}"] [data-part="muted"]`).count()).toBe(0);
  });
});

describe("a message's pin, move and report", () => {
  it("the owner pins a message the member sees pinned live and in the pinned list; the member moves his own with its thread and reports the owner's", async () => {
    const world = serve();
    const own = world.channels.post(world.group, world.general.id, bo.id, "Meet at six");
    world.channels.reply(world.group, world.general.id, own.id, ana.id, "Six works");
    world.channels.post(world.group, world.general.id, ana.id, "Bring a kite");
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana);
    await openGroup(boPage, world, bo);
    for (const page of [anaPage, boPage]) await page.getByRole("link", { name: /^# general/ }).click();
    await expect.poll(() => bubbles(boPage)).toEqual(["Meet at six", "Bring a kite"]);

    // Only managers pin, and the service refuses the member.
    expect(await row(boPage, "Bring a kite").getByRole("button", { name: "Pin" }).count()).toBe(0);
    const kite = world.channels.messages(world.group, world.general.id).find((m) => m.body === "Bring a kite")!;
    expect(
      await callAs(
        boPage,
        "PUT",
        `/api/communities/${world.group}/channels/${world.general.id}/messages/${kite.id}/pin`,
        {
          pinned: true,
        },
      ),
    ).toBe(403);
    await row(anaPage, "Bring a kite").getByRole("button", { name: "Pin" }).click();
    await row(boPage, "Bring a kite").getByText("pinned").waitFor();
    await boPage.getByRole("button", { name: "Pinned messages" }).click();
    await boPage.getByRole("region", { name: "Pinned messages" }).getByText("Bring a kite").waitFor();
    await row(anaPage, "Bring a kite").getByRole("button", { name: "Unpin" }).click();
    await boPage.getByRole("region", { name: "Pinned messages" }).getByText("Nothing is pinned here yet.").waitFor();

    // Bo moves his own message (not Ana's) with its thread to #random.
    expect(await row(boPage, "Bring a kite").getByRole("button", { name: "Move" }).count()).toBe(0);
    await row(boPage, "Meet at six").getByRole("button", { name: "Move" }).click();
    const move = boPage.getByRole("dialog", { name: "Move this message" });
    expect(await move.getByLabel("To the channel").locator("option").allInnerTexts()).toEqual([
      "#random",
      "#ideas",
      "#notes",
    ]);
    await move.getByRole("button", { name: "Move it" }).click();
    await expect.poll(() => bubbles(anaPage)).toEqual(["Bring a kite"]);
    expect(await bubbles(boPage)).toEqual(["Bring a kite"]);
    const moved = world.channels.messages(world.group, world.random.id);
    expect(moved.map((m) => m.body)).toEqual(["Meet at six", "Six works"]);
    await anaPage.getByRole("link", { name: /^# random/ }).click();
    await expect.poll(() => bubbles(anaPage)).toEqual(["Meet at six"]);
    await row(anaPage, "Meet at six").getByText("moved").waitFor();

    // Bo reports Ana's message with a reason.
    await row(boPage, "Bring a kite").getByRole("button", { name: "Report" }).click();
    await boPage
      .getByRole("dialog", { name: "Report this message" })
      .getByRole("button", { name: "Spam or scam" })
      .click();
    await boPage.getByRole("dialog", { name: "Report sent" }).waitFor();
    expect(world.channels.reports).toEqual([
      expect.objectContaining({ messageId: kite.id, userId: bo.id, reason: "Spam or scam" }),
    ]);
  });
});

describe("opening a message far back", () => {
  it("loads the window around it and marks it, pages newer on request, keeps live messages for the latest, and goes back to the latest", async () => {
    const world = serve();
    const filled = (
      world.channels as unknown as { fill(g: string, p: string, u: string, n: number): Array<{ id: string }> }
    ).fill(world.group, world.general.id, ana.id, 150);
    const boPage = await pageFor(bo);
    await boPage.goto(`${fake.origin}/social/${world.group}?channel=${world.general.id}&message=${filled[19]!.id}`);
    const marked = boPage.locator('[data-component="ChannelMessage"][data-marked="true"]');
    await marked.waitFor();
    expect(await marked.locator('[data-part="bubble"]').innerText()).toBe("Message 20");
    await expect.poll(() => marked.isVisible()).toBe(true);
    expect(
      fake.requests("GET", `/api/communities/${world.group}/channels/${world.general.id}/messages`).at(-1)!.query,
    ).toMatchObject({ around_message_id: filled[19]!.id });
    const shown = await bubbles(boPage);
    expect([shown[0], shown.at(-1)]).toEqual(["Message 1", "Message 50"]);
    await waitFor(() => world.dms.openSockets(bo.id) >= 1, 5_000);

    // A message posted now waits: the window does not reach the newest.
    world.channels.post(world.group, world.general.id, ana.id, "Just now");
    await boPage.getByRole("button", { name: "Show newer messages" }).click();
    await expect.poll(async () => (await bubbles(boPage)).at(-1)).toBe("Message 100");
    expect(await bubbles(boPage)).not.toContain("Just now");

    await boPage.getByRole("button", { name: "Jump to the latest" }).click();
    await expect.poll(async () => (await bubbles(boPage)).at(-1)).toBe("Just now");
    expect(new URL(boPage.url()).searchParams.get("message")).toBeNull();
    expect(await marked.count()).toBe(0);
    expect(await boPage.getByRole("button", { name: "Show newer messages" }).count()).toBe(0);
  });
});

describe("files in a channel", () => {
  it("a picture goes as multipart, never over the socket, and the other member sees it in the message, read from the channel", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    for (const [page, who] of [
      [anaPage, ana],
      [boPage, bo],
    ] as const) {
      await openGroup(page, world, who);
      await page.getByRole("link", { name: /^# general/ }).click();
    }
    const [png] = await solidPngs(["#3366cc"]);
    await anaPage
      .locator('[data-component="ChannelRoom"] [data-component="DmComposer"] input[type="file"]')
      .setInputFiles({ name: "sky.png", mimeType: "image/png", buffer: Buffer.from(png!, "base64") });
    const field = anaPage.locator('[data-component="ChannelRoom"] [data-component="DmComposer"] textarea').first();
    await field.fill("The sky");
    await field.press("Enter");
    await waitFor(() => world.channels.messages(world.group, world.general.id).length === 1, 10_000);
    const stored = world.channels.messages(world.group, world.general.id)[0] as unknown as {
      id: string;
      attachments: Array<{ id: string; filename: string; media_type: string }>;
    };
    expect(stored.attachments).toMatchObject([{ filename: "sky.png", media_type: "image" }]);
    const base = `/api/communities/${world.group}/channels/${world.general.id}`;
    expect(fake.requests("POST", `${base}/messages/media`)).toHaveLength(1);
    expect(fake.requests("POST", `${base}/messages`)).toHaveLength(0);
    const frames = world.dms.received as Array<{ frame: { type: string } }>;
    expect(frames.filter((r) => r.frame.type === "community.channel.message.send")).toHaveLength(0);
    const picture = boPage.locator(`[data-message-id="${stored.id}"] [data-part="attachments"] img`);
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth).catch(() => 0)).toBe(160);
    expect(await picture.getAttribute("alt")).toBe("sky.png");
    // Read with Bo's own token (Ana's page reads its copy too).
    const reads = fake.requests("GET", `${base}/attachments/${stored.attachments[0]!.id}/content`);
    expect(reads.filter((r) => r.headers.authorization === `Bearer ${tokenOf("bo")}`)).toHaveLength(1);
    expect(await bubbles(boPage)).toEqual(["The sky"]);
  });
});

describe("the home tab", () => {
  it("shows the library card and the top members by XP, the viewer marked, or tells a hidden member they are not on the board", async () => {
    const world = serve();
    const members = (
      world.groups as {
        communities: Map<string, { members: Map<string, { xp: number; leaderboard_hidden?: boolean }> }>;
      }
    ).communities.get(world.group)!.members;
    members.get(ana.id)!.xp = 120;
    members.get(bo.id)!.xp = 300;
    const anaPage = await pageFor(ana, 360);
    await anaPage.goto(`${fake.origin}/social/${world.group}`);
    await anaPage.getByRole("link", { name: "Home", exact: true }).click();
    const home = anaPage.locator('[data-component="CommunityHomeTab"]');
    await home.getByRole("heading", { name: "Top members" }).waitFor();
    await expect.poll(() => home.locator("li").allInnerTexts()).toEqual(["1. Bo\n300 XP", "2. Ana (you)\n120 XP"]);
    expect(await home.locator('li[aria-current="true"]').getAttribute("data-user-id")).toBe(ana.id);
    expect(await home.getByText("You're not on this board.").count()).toBe(0);
    await home.getByRole("link", { name: "Open the bookshelf" }).click();
    await anaPage.waitForURL(/channel=bookshelf/);

    members.get(ana.id)!.leaderboard_hidden = true;
    await anaPage.goto(`${fake.origin}/social/${world.group}?tab=home`);
    await home.getByText("You're not on this board.").waitFor();
    expect(await home.locator("li").allInnerTexts()).toEqual(["1. Bo\n300 XP"]);
  });
});
