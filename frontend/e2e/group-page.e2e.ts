// The group page of the built app against the fake service's groups and channels models: two
// members in two browser contexts, each with their own token and their one realtime socket.
// What one does in a channel (a message, a thread reply, a reaction, typing) the other sees live;
// unread counts, read marks and the revision rule go through the model and its request log.
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installShelf } from "../../tests/fake-service/shelf.mjs";
import { fake, useBrowserSuite, waitFor, webFonts } from "./harness";
import { callAs, serveMembers, signedInPage } from "./members";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const tokenOf = (who: string) => ["sess", who, "5c81e0a9d3f2b7"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };
const cy = { id: "u3", display_name: "Cy", username: "cy", name: "Cy", has_app_access: true };
const di = { id: "u4", display_name: "Di", username: "di", name: "Di", has_app_access: true, is_admin: true };

interface Channels {
  socketSends: string;
  editSuffix: string;
  failReactions: boolean;
  add(g: string, user: string, fields?: Record<string, unknown>): { id: string; name: string };
  post(g: string, place: string, user: string, body: string): { id: string };
  reply(g: string, place: string, parent: string, user: string, body: string): { id: string };
  fill(g: string, place: string, user: string, n: number): Array<{ id: string }>;
  messages(
    g: string,
    place: string,
  ): Array<{ id: string; body: string; reactions: Array<{ emoji: string; by: string[] }> }>;
}
interface World {
  channels: Channels;
  dms: {
    openSockets(user: string): number;
    closeSockets(user: string, code: number): void;
    received: Array<{ userId: string; frame: { type: string } }>;
  };
  group: string;
  general: { id: string; name: string };
  shelf: {
    loadDelayMs: number;
    shelf(g: string, name: string): { id: string };
    item(g: string, user: string, fields: Record<string, unknown>): { id: string };
    library(g: string): { shelves: Array<{ name: string; items: Array<{ title: string | null; url: string }> }> };
  };
  groups: {
    create(owner: string, fields: Record<string, unknown>): { id: string };
    join(g: string, u: string): void;
    notify(u: string, fields: Record<string, unknown>): { id: string; read_at: string | null };
    say(g: string, u: string, body: string): { id: string };
    shares: { attach(g: string, m: string, files: unknown[]): void; pin(g: string, m: string): void };
    communities: Map<
      string,
      { name: string; room_edition: string | null; members: Map<string, { status: string; role?: string }> }
    >;
  };
}

/** The models with Ana's group "Tango" (Bo a member, Cy invited) and its channel #general. */
function serve(): World {
  const accounts = [ana, bo, cy, di].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts);
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push, admins: [di.id] });
  const channels = installChannels(fake, { accounts, groups, dms }) as Channels;
  const group = groups.create(ana.id, { name: "Tango" }).id;
  groups.join(group, bo.id);
  groups.communities.get(group).members.set(cy.id, { user_id: cy.id, role: "member", status: "invited" });
  const general = channels.add(group, ana.id, { name: "general" });
  const shelf = installShelf(fake, { accounts, groups, push: dms.push });
  return { channels, dms, group, general, groups, shelf };
}

const opened: BrowserContext[] = [];
afterEach(async () => {
  for (const c of opened.splice(0)) await c.close();
});

const pageFor = (user: { username: string }, width = 1280) => signedInPage(tokenOf(user.username), width, opened);

async function openGroup(page: Page, world: World, user: typeof ana, query = "") {
  await page.goto(`${fake.origin}/social/${world.group}${query}`);
  await page.locator('[data-component="ChannelRoom"], [data-component="GroupLibrary"]').first().waitFor();
  await waitFor(() => world.dms.openSockets(user.id) >= 1, 5_000);
}

const transcript = (page: Page) => page.locator('[data-component="ChannelTranscript"]');
const bodies = (page: Page) => transcript(page).locator('[data-part="bubble"]').allInnerTexts();
const composer = (page: Page) =>
  page.locator('[data-component="ChannelRoom"] [data-component="DmComposer"] textarea').first();
const entry = (page: Page, name: string) => page.getByRole("link", { name: new RegExp(`^# ${name}`) });

/** Picks the reaction picker's first emoji; the emoji picked. */
async function pick(page: Page): Promise<string> {
  const option = page.locator('[data-component="ReactionPicker"] [role="option"]').first();
  const emoji = (await option.innerText()).trim();
  await option.click();
  return emoji;
}

describe("two members in a channel", () => {
  it("a message goes over the socket and arrives live, counted unread until the channel is opened and read", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana, `?channel=${world.general.id}`);
    await openGroup(boPage, world, bo);
    await expect.poll(() => anaPage.getByText("Say hello in #general.").count()).toBe(1);
    expect(await composer(anaPage).getAttribute("placeholder")).toBe("Message #general");

    await composer(anaPage).fill("Hello, Tango");
    await composer(anaPage).press("Enter");
    await expect.poll(() => bodies(anaPage)).toEqual(["Hello, Tango"]);
    // Sent over the socket, with no HTTP send.
    expect(world.dms.received.some((r) => r.frame.type === "community.channel.message.send")).toBe(true);
    expect(fake.requests("POST", `/api/communities/${world.group}/channels/${world.general.id}/messages`)).toHaveLength(
      0,
    );

    // Bo is in the main chat: #general counts one unread, gone once he opens it and it is read.
    await expect.poll(() => entry(boPage, "general").locator('[data-part="unread"]').innerText()).toBe("1");
    await entry(boPage, "general").click();
    await expect.poll(() => bodies(boPage)).toEqual(["Hello, Tango"]);
    await expect
      .poll(
        () =>
          fake
            .requests("POST", `/api/communities/${world.group}/channels/${world.general.id}/read`)
            .filter((r: { headers: Record<string, string> }) => r.headers.authorization === `Bearer ${tokenOf("bo")}`)
            .length,
      )
      .toBe(1);
    await expect.poll(() => world.channels.messages(world.group, world.general.id).length).toBe(1);
    await boPage.reload();
    await boPage.locator('[data-component="ChannelRoom"]').waitFor();
    await expect.poll(() => entry(boPage, "general").locator('[data-part="unread"]').count()).toBe(0);
  });

  it("a thread reply, a reaction and typing reach the other member, and the reply never shows in the channel", async () => {
    const world = serve();
    const question = world.channels.post(world.group, world.general.id, ana.id, "Who reads tonight?");
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana, `?channel=${world.general.id}`);
    await openGroup(boPage, world, bo, `?channel=${world.general.id}&thread=${question.id}`);
    await boPage.locator('[data-component="ChannelThread"]').waitFor({ timeout: 5000 });

    // Typing in the thread's channel composer is told to Ana.
    await composer(boPage).fill("I");
    await expect.poll(() => anaPage.locator('[data-part="typing"]').innerText()).toBe("Bo is typing…");
    await composer(boPage).fill("");

    const threadComposer = boPage.locator('[data-component="ChannelThread"] textarea').first();
    await threadComposer.fill("Me!");
    await threadComposer.press("Enter");
    await expect.poll(() => anaPage.getByRole("button", { name: "1 reply" }).count()).toBe(1);
    expect(await bodies(anaPage)).toEqual(["Who reads tonight?"]);
    await anaPage.getByRole("button", { name: "1 reply" }).click();
    await expect
      .poll(() => anaPage.locator('[data-component="ChannelThread"] [data-part="bubble"]').allInnerTexts())
      .toEqual(["Who reads tonight?", "Me!"]);

    // A reaction from Bo's quick picker shows on Ana's copy with its count.
    const row = boPage.locator(`[data-component="ChannelTranscript"] [data-message-id="${question.id}"]`).first();
    await row.getByRole("button", { name: "React" }).click();
    const emoji = await pick(boPage);
    await expect
      .poll(() =>
        transcript(anaPage)
          .getByRole("button", { name: `${emoji} 1` })
          .count(),
      )
      .toBe(1);
    expect(world.channels.messages(world.group, world.general.id)[0]!.reactions).toEqual([{ emoji, by: [bo.id] }]);
  });

  it("an edit shows at once and then the service's copy; a failed reaction is put back", async () => {
    const world = serve();
    world.channels.editSuffix = " (tidied)";
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    const mine = world.channels.post(world.group, world.general.id, ana.id, "draft words");
    await openGroup(anaPage, world, ana, `?channel=${world.general.id}`);
    await openGroup(boPage, world, bo, `?channel=${world.general.id}`);
    const row = anaPage.locator(`[data-component="ChannelTranscript"] [data-message-id="${mine.id}"]`).first();
    await row.getByRole("button", { name: "Edit" }).click({ timeout: 5000 });
    await anaPage.getByLabel("Edit message").fill("final words");
    await anaPage.getByLabel("Edit message").press("Enter");
    await expect.poll(() => bodies(anaPage)).toEqual(["final words (tidied)(edited)"]);
    await expect.poll(() => bodies(boPage)).toEqual(["final words (tidied)(edited)"]);

    world.channels.failReactions = true;
    const boRow = boPage.locator(`[data-component="ChannelTranscript"] [data-message-id="${mine.id}"]`).first();
    await boRow.getByRole("button", { name: "React" }).click();
    await pick(boPage);
    await expect.poll(() => fake.requests("PUT", new RegExp(`/messages/${mine.id}/reactions$`)).length).toBe(1);
    await expect.poll(() => boRow.locator('[data-part="reactions"]').count()).toBe(0);
  });
});

describe("opening a group", () => {
  it("opens a 100-message channel at its newest, at 360 px and on the desktop", async () => {
    const world = serve();
    world.channels.fill(world.group, world.general.id, ana.id, 100);
    for (const width of [360, 1280]) {
      const page = await pageFor(bo, width);
      await openGroup(page, world, bo, `?channel=${world.general.id}`);
      await expect.poll(() => transcript(page).getByText("Message 100", { exact: true }).isVisible()).toBe(true);
      expect(await transcript(page).getByText("Message 51", { exact: true }).count()).toBe(1);
      expect(await transcript(page).getByText("Message 50", { exact: true }).count()).toBe(0);
      expect(await composer(page).isVisible()).toBe(true);
      const sideways = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      expect(sideways).toBe(false);
    }
  });

  it("reads nothing of the channel list again while the shown revision is the list's, and reads again after a reconnect", async () => {
    const world = serve();
    world.channels.post(world.group, world.general.id, ana.id, "kept");
    const page = await pageFor(bo);
    await openGroup(page, world, bo, `?channel=${world.general.id}`);
    await expect.poll(() => bodies(page)).toEqual(["kept"]);
    const reads = () => fake.requests("GET", new RegExp(`/channels/${world.general.id}/messages`)).length;
    const first = reads();
    // Back to the chat and into the channel again: the list's revision equals what is shown.
    await page.getByRole("link", { name: "Chat", exact: true }).click();
    await entry(page, "general").click();
    await expect.poll(() => bodies(page)).toEqual(["kept"]);
    expect(reads()).toBe(first);
    // The socket drops and comes back: the list's word is no longer trusted.
    world.dms.closeSockets(bo.id, 1006);
    await expect.poll(reads, { timeout: 15_000 }).toBe(first + 1);
    const last = fake.requests("GET", new RegExp(`/channels/${world.general.id}/messages`)).at(-1)!;
    expect(last.path + JSON.stringify(last.query)).toContain("since_revision");
  });

  it("by keyboard alone: Tab reaches a channel, Enter opens it, and the composer sends with Return", async () => {
    const world = serve();
    const page = await pageFor(bo);
    await openGroup(page, world, bo);
    /** Presses Tab until the focused element matches, at most `limit` times; whether it did. */
    const tabTo = async (selector: string, limit = 60) => {
      for (let i = 0; i < limit; i++) {
        await page.keyboard.press("Tab");
        if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return true;
      }
      return false;
    };
    expect(await tabTo(`[data-channel-id="${world.general.id}"]`)).toBe(true);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByText("Say hello in #general.").count()).toBe(1);
    expect(await tabTo('[data-component="ChannelRoom"] [data-component="DmComposer"] textarea')).toBe(true);
    await page.keyboard.type("Typed with keys");
    await page.keyboard.press("Enter");
    await expect
      .poll(() => world.channels.messages(world.group, world.general.id).map((m) => m.body))
      .toEqual(["Typed with keys"]);
  });

  it("opens with the members kept from last time while the fresh list loads, and keeps them per user", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await openGroup(page, world, ana);
    const count = page.getByRole("link", { name: /^See all \d+ members$/ });
    await expect.poll(() => count.textContent()).toBe("See all 2 members");
    const kept = () =>
      page.evaluate(
        (key) =>
          new Promise<{ version: number; stores: string[]; roster: unknown }>((done, fail) => {
            const open = indexedDB.open("orrivale-apps");
            open.onerror = () => fail(open.error);
            open.onsuccess = () => {
              const db = open.result;
              const get = db.transaction("rosters").objectStore("rosters").get(key);
              get.onsuccess = () => {
                done({ version: db.version, stores: [...db.objectStoreNames].sort(), roster: get.result });
                db.close();
              };
            };
          }),
        `${ana.id}:${world.group}`,
      );
    await expect.poll(async () => ((await kept()).roster as unknown[] | undefined)?.length).toBe(3);
    expect((await kept()).version).toBe(4);
    expect((await kept()).stores).toEqual(["answers", "code", "meta", "rosters"]);

    // Cy joins meanwhile; on the next visit the member list is slow to come.
    world.groups.join(world.group, cy.id);
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    await page.route(`**/api/communities/${world.group}/members`, async (route) => {
      await held;
      await route.continue();
    });
    await page.reload();
    await page.locator('[data-component="ChannelRoom"]').first().waitFor();
    await expect.poll(() => count.textContent()).toBe("See all 2 members");
    release();
    await expect.poll(() => count.textContent()).toBe("See all 3 members");
  });

  it("an invited group loads no channels, members or leaderboard", async () => {
    const world = serve();
    const page = await pageFor(cy);
    await page.goto(`${fake.origin}/social/${world.group}`);
    await page.getByText("Accept the invite to open this group.").waitFor();
    // The socket opens after the screen's first effects ran, so any read they made has arrived.
    await waitFor(() => world.dms.openSockets(cy.id) >= 1, 10_000);
    const touched = fake.log.filter((r: { path: string }) =>
      new RegExp(`/api/communities/${world.group}/(channels|members|leaderboard)`).test(r.path),
    );
    expect(touched).toEqual([]);
  });
});

/** The titles of the books a page shows, in order. */
const titles = (page: Page) => page.locator('[data-component="LibraryBook"] > span:first-child').allInnerTexts();

describe("the group library", () => {
  it("a link one member shelves reaches the other live; a rename during a slow load is kept", async () => {
    const world = serve();
    const research = world.shelf.shelf(world.group, "Research");
    world.shelf.item(world.group, bo.id, {
      url: "https://www.example.test/deep",
      title: "Deep Work - Cal Newport Blog",
      shelf_id: research.id,
    });
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo, 360);
    await openGroup(anaPage, world, ana, "?channel=bookshelf");
    await openGroup(boPage, world, bo);
    // At 360 px the channel list is a sheet opened from the header.
    await boPage.getByRole("link", { name: "Channels" }).click();
    await boPage.getByRole("link", { name: "Bookshelf" }).click();
    await boPage.locator('[data-component="LibraryBook"]').waitFor();
    // The spine shows the title without its site name, with where it came from and who shelved it.
    expect(await boPage.locator('[data-component="LibraryBook"]').innerText()).toContain(
      "Deep Work\nexample.test · Shelved by Bo",
    );

    await anaPage.getByLabel("Link to the source").fill("https://example.test/tango");
    await anaPage.getByRole("button", { name: "Shelve book" }).click();
    await expect.poll(() => boPage.locator('[data-component="LibraryBook"]').count()).toBe(2);

    // Bo renames while his next read of the library is slow: that read must not undo the rename.
    world.shelf.loadDelayMs = 1_000;
    await anaPage.getByLabel("Search the library").fill("nothing matches this");
    await expect.poll(() => anaPage.getByText("No books or shelves found").count()).toBe(1);
    const reads = () => fake.requests("GET", `/api/communities/${world.group}/shelf`).length;
    const before = reads();
    await boPage.getByLabel("Link to the source").fill("https://example.test/third");
    await boPage.getByRole("button", { name: "Shelve book" }).click();
    await expect.poll(reads).toBeGreaterThan(before);
    await boPage.getByRole("button", { name: /^Rename Deep Work/ }).click();
    await boPage.getByRole("textbox", { name: /^Rename Deep Work/ }).fill("Deep Work, the book");
    await boPage.getByRole("textbox", { name: /^Rename Deep Work/ }).press("Enter");
    await expect.poll(() => boPage.getByRole("textbox", { name: /^Rename / }).count()).toBe(0);
    await expect.poll(() => titles(boPage)).toContain("Deep Work, the book");
    // From here on the old title must never come back, not even for a moment.
    await boPage.evaluate(() => {
      const w = window as unknown as { __sawOld: boolean };
      w.__sawOld = false;
      const look = () => {
        for (const el of document.querySelectorAll('[data-component="LibraryBook"] > span:first-child'))
          if (el.textContent === "Deep Work") w.__sawOld = true;
      };
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    world.shelf.loadDelayMs = 0;
    await expect
      .poll(() => world.shelf.library(world.group).shelves[0]!.items.map((i) => i.title))
      .toContain("Deep Work, the book");
    // Every read that was under way has answered once all three books show.
    await expect.poll(() => boPage.locator('[data-component="LibraryBook"]').count()).toBe(3);
    await expect
      .poll(() => boPage.evaluate(() => document.querySelector('[data-component="GroupLibrary"]') !== null))
      .toBe(true);
    expect(await titles(boPage)).toContain("Deep Work, the book");
    expect(await boPage.evaluate(() => (window as unknown as { __sawOld: boolean }).__sawOld)).toBe(false);
  });

  it("refuses a 26 MB PDF before any request", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await openGroup(page, world, ana, "?channel=bookshelf");
    await page.locator('[data-component="GroupLibrary"]').waitFor();
    await page.getByLabel(/Choose a PDF/).setInputFiles({
      name: "huge.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.alloc(26 * 2 ** 20),
    });
    await page.getByText("That PDF is over 25MB.").waitFor();
    expect(fake.requests("POST", `/api/communities/${world.group}/shelf/upload`)).toHaveLength(0);
  });
});

/** A call to the service with the page's own token, as the page's code would make it. */
const heading = (page: Page) => page.locator('[data-component="CommunityScreen"] header h1');
const settingsOf = (page: Page) => page.locator('[data-component="GroupSettings"]');

async function openSettings(page: Page, world: World, user: { id: string }) {
  await page.goto(`${fake.origin}/social/${world.group}?tab=settings`);
  await settingsOf(page).getByRole("heading", { name: "Danger zone" }).waitFor();
  await waitFor(() => world.dms.openSockets(user.id) >= 1, 5_000);
}

describe("group settings", () => {
  it("the owner's rename and role change reach the member; a member sees no admin controls and is refused", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openSettings(anaPage, world, ana);
    await openSettings(boPage, world, bo);

    // Bo, a plain member: the members and "Leave group", nothing that manages the group.
    const bos = settingsOf(boPage);
    await bos.getByText("Bo (you)").waitFor();
    for (const name of ["Change the name", "Change the logo", "Remove member", "Make owner", "Delete group"])
      expect(await bos.getByRole("button", { name }).count(), name).toBe(0);
    for (const name of ["Who can join", "When someone joins", "Invite", "Identity"])
      expect(await bos.getByRole("heading", { name }).count(), name).toBe(0);
    expect(await bos.getByRole("button", { name: "Leave group" }).count()).toBe(1);
    // ...and the service turns the same changes down.
    const g = `/api/communities/${world.group}`;
    expect(await callAs(boPage, "PATCH", g, { name: "Mine now" })).toBe(403);
    expect(await callAs(boPage, "PATCH", `${g}/join-policy`, { join_policy: "open" })).toBe(403);
    expect(await callAs(boPage, "PATCH", `${g}/members/${ana.id}/role`, { role: "member" })).toBe(403);
    expect(await callAs(boPage, "DELETE", g)).toBe(403);
    expect(world.groups.communities.get(world.group)!.name).toBe("Tango");

    // Ana renames the group: her header follows at once, Bo's on his next visit.
    const anas = settingsOf(anaPage);
    await anas.getByRole("button", { name: "Change the name" }).click();
    await anaPage.getByLabel("Group name").fill("Tango Club");
    await anaPage.getByRole("button", { name: "Save the new name" }).click();
    await expect.poll(() => heading(anaPage).innerText()).toBe("Tango Club");
    expect(world.groups.communities.get(world.group)!.name).toBe("Tango Club");
    await boPage.reload();
    await expect.poll(() => heading(boPage).innerText()).toBe("Tango Club");

    // Ana makes Bo an admin: his page shows the admin's controls without a reload.
    await anas.getByLabel("Bo's role").selectOption("admin");
    await expect.poll(() => world.groups.communities.get(world.group)!.members.get(bo.id)!.role).toBe("admin");
    await bos.getByRole("button", { name: "Change the name" }).waitFor();
    expect(await bos.getByRole("heading", { name: "Who can join" }).count()).toBe(1);
    // An admin still cannot touch the owner.
    expect(await bos.locator(`[data-user-id="${ana.id}"]`).getByRole("button").count()).toBe(0);
  });

  it("the skin shows at once, goes back when the service refuses it, and holds when it is saved", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await openSettings(page, world, ana);
    const skin = (name: string) => settingsOf(page).getByRole("button", { name, exact: true });
    expect(await skin("Default").getAttribute("aria-pressed")).toBe("true");
    fake.once("PATCH", `/api/communities/${world.group}/room-edition`, {
      status: 500,
      json: { detail: "down" },
      delayMs: 400,
    });
    await skin("Art Nouveau").click();
    expect(await skin("Art Nouveau").getAttribute("aria-pressed")).toBe("true");
    await page.getByText("Could not change the group's skin").waitFor();
    expect(await skin("Default").getAttribute("aria-pressed")).toBe("true");
    expect(world.groups.communities.get(world.group)!.room_edition).toBeNull();

    await skin("Art Nouveau").click();
    await expect.poll(() => world.groups.communities.get(world.group)!.room_edition).toBe("arched");
    await page.reload();
    await settingsOf(page).getByRole("heading", { name: "Danger zone" }).waitFor();
    await expect.poll(() => skin("Art Nouveau").getAttribute("aria-pressed")).toBe("true");
  });

  it("deleting needs the group's exact name; leaving takes the member to the groups page", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openSettings(boPage, world, bo);
    await settingsOf(boPage).getByRole("button", { name: "Leave group" }).click();
    await boPage.getByRole("button", { name: "Yes, leave group" }).click();
    await boPage.waitForURL(/\/social$/);
    expect(world.groups.communities.get(world.group)!.members.has(bo.id)).toBe(false);
    expect(await boPage.getByRole("link", { name: "Open Tango" }).count()).toBe(0);

    await openSettings(anaPage, world, ana);
    const remove = settingsOf(anaPage).getByRole("button", { name: "Delete group" });
    const typed = anaPage.getByLabel("Type Tango to confirm");
    for (const [text, allowed] of [
      ["", false],
      ["tango", false],
      ["Tang", false],
      ["Tango!", false],
      ["  Tango ", true],
      ["Tango", true],
    ] as const) {
      await typed.fill(text);
      expect(await remove.isEnabled(), JSON.stringify(text)).toBe(allowed);
    }
    await remove.click();
    await anaPage.waitForURL(/\/social$/);
    expect(world.groups.communities.has(world.group)).toBe(false);
  });
});

describe("group management for the service's admins", () => {
  it("finds a group by its owner, adds, promotes and removes members, and deletes the group", async () => {
    const world = serve();
    const page = await pageFor(di);
    await page.goto(`${fake.origin}/admin/groups`);
    const screen = page.locator('[data-screen="GroupAdminRoute"]');
    await screen.getByRole("row", { name: /Tango/ }).waitFor();
    await screen.getByPlaceholder("Filter by group or owner…").fill("nobody");
    await screen.getByText("No matching groups").waitFor();
    await screen.getByPlaceholder("Filter by group or owner…").fill("ANA");
    const row = screen.getByRole("row", { name: /Tango/ });
    expect(await row.getByRole("cell").allInnerTexts()).toEqual(["Ana", "2", expect.stringContaining("Members")]);
    await row.getByRole("link", { name: "Members" }).click();
    await screen.getByRole("heading", { name: "Manage members of Tango" }).waitFor();

    const members = world.groups.communities.get(world.group)!.members;
    await screen.getByPlaceholder("Add someone by @handle…").fill("@cy");
    await screen.getByRole("button", { name: "Add member" }).click();
    await expect.poll(() => members.get(cy.id)?.status).toBe("active");
    await screen.locator(`[data-user-id="${cy.id}"]`).waitFor();
    await screen.getByPlaceholder("Add someone by @handle…").fill("@nobody");
    await screen.getByRole("button", { name: "Add member" }).click();
    await screen.getByRole("alert").getByText("No one goes by that handle").waitFor();

    await screen.locator(`[data-user-id="${bo.id}"]`).getByRole("button", { name: "Make admin" }).click();
    await expect.poll(() => members.get(bo.id)?.role).toBe("admin");
    await screen.locator(`[data-user-id="${bo.id}"]`).getByRole("button", { name: "Make owner" }).click();
    await page.getByText("Make Bo the owner of Tango? The owner now becomes an admin.").waitFor();
    await page.getByRole("button", { name: "Make owner", exact: true }).last().click();
    await expect.poll(() => [members.get(bo.id)?.role, members.get(ana.id)?.role]).toEqual(["owner", "admin"]);
    // The owner has no actions of their own.
    await expect.poll(() => screen.locator(`[data-user-id="${bo.id}"]`).getByRole("button").count()).toBe(0);

    await screen.locator(`[data-user-id="${cy.id}"]`).getByRole("button", { name: "Remove" }).click();
    await page.getByText("Remove Cy from Tango?").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Remove" }).click();
    await expect.poll(() => members.has(cy.id)).toBe(false);

    await screen.getByRole("link", { name: "Group management" }).click();
    await screen.getByRole("row", { name: /Tango/ }).getByRole("button", { name: "Delete" }).click();
    await page.getByText("Delete Tango for its 2 members, with everything in it? This cannot be undone.").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    await screen.getByText("No matching groups").waitFor();
    expect(world.groups.communities.has(world.group)).toBe(false);
  });

  it("a member who is no admin gets no group management, and the service refuses the calls", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/admin/groups/${world.group}`);
    await page.locator("[data-screen]").first().waitFor();
    expect(await page.locator('[data-screen="GroupAdminRoute"]').count()).toBe(0);
    expect(await callAs(page, "GET", "/api/admin/communities")).toBe(403);
    expect(await callAs(page, "DELETE", `/api/admin/communities/${world.group}`)).toBe(403);
    expect(world.groups.communities.has(world.group)).toBe(true);
  });
});

describe("the channel list's tools and the members view", () => {
  it("a manager adds, edits and deletes channels and adds a section; the member sees each change live and gets no such tools", async () => {
    const world = serve();
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana);
    await openGroup(boPage, world, bo);
    expect(await boPage.getByRole("button", { name: "Add a channel or the bookshelf" }).count()).toBe(0);

    await anaPage.getByRole("button", { name: "Add a channel or the bookshelf" }).click();
    const dialog = anaPage.getByRole("dialog", { name: "Add" });
    await dialog.getByLabel("Channel name").fill("  readings ");
    await dialog.getByLabel("Kind").selectOption("canvas");
    await dialog.getByRole("button", { name: "Add the channel" }).click();
    await anaPage.waitForURL(/\?channel=/);
    await entry(boPage, "readings").waitFor();
    const made = fake.requests("POST", `/api/communities/${world.group}/channels`).at(-1)!;
    expect(JSON.parse(made.body)).toMatchObject({ kind: "canvas", name: "readings", visibility: "public" });

    await anaPage.getByRole("button", { name: "Add a channel or the bookshelf" }).click();
    await dialog.getByRole("button", { name: "Section", exact: true }).click();
    await dialog.getByLabel("Section name").fill("Projects");
    await dialog.getByRole("button", { name: "Add the section" }).click();
    await expect.poll(() => anaPage.getByRole("dialog", { name: "Add" }).count()).toBe(0);
    // The model has the new section (an empty one shows to managers only).
    await expect.poll(() => fake.requests("POST", `/api/communities/${world.group}/channels/sections`).length).toBe(1);

    // Bo's menu has his own settings of the channel only; Ana's edits and deletes.
    await boPage.getByRole("button", { name: "Options for #general" }).click();
    expect(await boPage.getByRole("group", { name: "#general" }).getByRole("button").allInnerTexts()).toEqual([
      "Pin Channel to Top",
      "Copy Link",
      "Mute Channel",
      "Notification Settings",
    ]);
    await anaPage.getByRole("button", { name: "Options for #general" }).click();
    await anaPage.getByRole("button", { name: "Edit Channel" }).click();
    const edit = anaPage.getByRole("dialog", { name: "Edit Channel" });
    await edit.getByLabel("Name").fill("");
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.getByText("Give the channel a name.").waitFor();
    await edit.getByLabel("Name").fill("lobby");
    await edit.getByRole("button", { name: "Save" }).click();
    await entry(boPage, "lobby").waitFor();

    await anaPage.getByRole("button", { name: "Options for #readings" }).click();
    await anaPage.getByRole("button", { name: "Delete Channel" }).click();
    await anaPage.getByText("Delete #readings and everything in it? This can't be undone.").waitFor();
    await anaPage.getByRole("dialog").getByRole("button", { name: "Delete Channel" }).click();
    await expect.poll(() => entry(boPage, "readings").count()).toBe(0);
    expect(await entry(boPage, "lobby").count()).toBe(1);
    // And the service refuses the member the same changes.
    expect(await callAs(boPage, "DELETE", `/api/communities/${world.group}/channels/${world.general.id}`)).toBe(403);
    expect(
      await callAs(boPage, "POST", `/api/communities/${world.group}/channels`, { kind: "text", name: "mine" }),
    ).toBe(403);
  });

  it("the members view counts the active members, marks the viewer and opens each profile", async () => {
    const world = serve();
    const page = await pageFor(bo, 360);
    await page.goto(`${fake.origin}/social/${world.group}?channel=members`);
    const view = page.locator('[data-component="GroupMembers"]');
    await view.getByRole("heading", { name: "2 members" }).waitFor();
    expect(await view.locator("li").allInnerTexts()).toEqual(["Ana\nOwner", "Bo\nYou"]);
    await view.getByRole("link", { name: "Open Ana's profile" }).click();
    // By handle: a bare "ana" would be read as a user id.
    await page.waitForURL(/\/profile\/@ana$/);
  });
});

describe("the group's notifications", () => {
  it("the bell counts the group's unread, pages older by cursor, opens a reply's thread read, and an admin answers a request to join", async () => {
    const world = serve();
    const question = world.channels.post(world.group, world.general.id, bo.id, "Who reads tonight?");
    for (let i = 0; i < 31; i++)
      world.groups.notify(ana.id, { community_id: world.group, payload: { actor_name: "Bo" } });
    // Another group's notification is not this group's.
    world.groups.notify(ana.id, { community_id: "elsewhere" });
    const reply = world.groups.notify(ana.id, {
      type: "post_reply",
      target_id: question.id,
      community_id: world.group,
      payload: { actor_name: "Bo", channel_id: world.general.id },
    });
    const page = await pageFor(ana);
    await openGroup(page, world, ana);
    const bell = page.getByRole("button", { name: /^Notifications, / });
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 32 unread");
    await bell.click();
    const panel = page.locator('[data-component="GroupNotifications"]');
    await expect.poll(() => panel.locator("li").count()).toBe(30);
    await panel.getByRole("button", { name: "Show older" }).click();
    await expect.poll(() => panel.locator("li").count()).toBe(32);
    expect(await panel.getByRole("button", { name: "Show older" }).count()).toBe(0);
    const reads = fake.requests("GET", "/api/communities/notifications") as Array<{ query: Record<string, string> }>;
    expect(reads.map((r) => [r.query.community_id, r.query.cursor ?? null]).slice(-2)).toEqual([
      [world.group, null],
      [world.group, expect.any(String)],
    ]);

    await panel.getByRole("button", { name: "Bo replied in a thread" }).click();
    await page.waitForURL(
      (u) => u.searchParams.get("thread") === question.id && u.searchParams.get("channel") === world.general.id,
    );
    await page.locator('[data-component="ChannelThread"]').waitFor();
    await expect.poll(() => reply.read_at).not.toBeNull();
    await expect.poll(() => bell.getAttribute("aria-label")).toBe("Notifications, 31 unread");

    // Di asks to join; Ana, the owner, accepts from the panel.
    const diPage = await pageFor(di);
    await diPage.goto(`${fake.origin}/social`);
    expect(
      await callAs(diPage, "POST", `/api/communities/${world.group}/join-requests`, {
        source: "link",
        note: "I read too",
      }),
    ).toBe(200);
    await bell.click();
    const request = panel.locator('[data-part="join-request"]');
    await expect.poll(() => request.innerText()).toContain("Di asks to join: “I read too”");
    await request.getByRole("button", { name: "Accept" }).click();
    await request.getByText("Accepted").waitFor();
    expect(world.groups.communities.get(world.group)!.members.get(di.id)?.status).toBe("active");
  });
});

describe("searching a group", () => {
  it("searches messages, people and channels, browses each kind by page, and says when nothing or a failure came back", async () => {
    const world = serve();
    const g = world.group;
    const link = world.groups.say(g, bo.id, "Tango tonight, see https://tango.example.org");
    world.groups.say(g, ana.id, "tango shoes?");
    for (let i = 1; i <= 30; i++)
      world.groups.shares.attach(g, world.groups.say(g, bo.id, "").id, [
        { id: `f${i}`, filename: `photo-${i}.png`, media_type: "image", size_bytes: 10 },
      ]);
    const page = await pageFor(ana);
    await openGroup(page, world, ana);
    const field = page.getByRole("searchbox", { name: "Search this group" });
    const results = page.getByRole("region", { name: "Search results" });
    const filterButton = (name: string) =>
      results.getByRole("group", { name: "Filters" }).getByRole("button", { name });
    const hits = () => results.getByRole("list", { name: "Messages" }).locator("li").allInnerTexts();

    // An empty query shows the recent media: six pictures.
    await field.click();
    await results.getByText("Recent Media").waitFor();
    await expect.poll(async () => (await hits()).length).toBe(6);

    await field.fill("TANGO");
    await expect.poll(hits).toEqual(["Chat\ntango shoes?", "Chat\nTango tonight, see https://tango.example.org"]);
    expect(await results.locator("mark").allInnerTexts()).toEqual(["tango", "Tango", "tango"]);
    await field.fill("gen");
    await results.getByRole("list", { name: "Channels" }).getByRole("link", { name: "#general" }).waitFor();
    await field.fill("b");
    await results.getByRole("list", { name: "People" }).getByRole("link", { name: "Bo" }).waitFor();

    await filterButton("People").click();
    await field.fill("zz");
    await results.getByText("Nobody here goes by that.").waitFor();
    await filterButton("Channels").click();
    await results.getByText("No channel by that name.").waitFor();

    await field.fill("");
    await filterButton("Links").click();
    await expect.poll(hits).toEqual(["Chat\nTango tonight, see https://tango.example.org"]);
    await field.fill("nomatch");
    await results.getByText('No results for "nomatch"').waitFor();
    await field.fill("");
    await filterButton("Pins").click();
    await results.getByText("Nothing pinned yet.").waitFor();
    await filterButton("Files").click();
    await results.getByText("No files shared yet.").waitFor();

    // Media pages by `before`: 24, then the 6 older.
    await filterButton("Media").click();
    await expect.poll(async () => (await hits()).length).toBe(24);
    await results.getByRole("button", { name: "Show older" }).click();
    await expect.poll(async () => (await hits()).length).toBe(30);
    expect((await hits()).at(-1)).toBe("Chat\nphoto-1.png");
    const browses = fake.requests("GET", `/api/communities/${g}/search/browse`) as Array<{
      query: Record<string, string>;
    }>;
    expect(browses.at(-1)!.query).toMatchObject({ kind: "media", before: expect.any(String) });

    world.groups.shares.pin(g, link.id);
    await filterButton("Pins").click();
    await expect.poll(hits).toEqual(["Chat\nTango tonight, see https://tango.example.org"]);
    await results.getByRole("link", { name: /Tango tonight/ }).click();
    await page.waitForURL((u) => u.searchParams.get("message") === link.id);

    fake.once("GET", `/api/communities/${g}/search`, { status: 500, json: { detail: "down" } });
    await field.fill("shoes");
    await filterButton("All").click();
    await results.getByText("That search didn't go through.").waitFor();
    expect(await results.getByText("Try it again in a moment.").count()).toBe(1);
  });
});

describe("an invited member", () => {
  it("is invited by handle from the settings, accepts in the invite's dialog, and only then does the group load", async () => {
    const world = serve();
    world.groups.communities.get(world.group)!.members.delete(cy.id);
    const anaPage = await pageFor(ana);
    await openSettings(anaPage, world, ana);
    await anaPage.getByLabel("Invite by handle").fill("@cy");
    await anaPage.getByRole("button", { name: "Invite", exact: true }).click();
    await expect.poll(() => world.groups.communities.get(world.group)!.members.get(cy.id)?.status).toBe("invited");

    const page = await pageFor(cy);
    await page.goto(`${fake.origin}/social/${world.group}`);
    const dialog = page.getByRole("dialog", { name: "Join group" });
    await dialog.getByRole("heading", { name: "Tango" }).waitFor();
    const reads = () =>
      fake.log.filter(
        (r: { path: string; headers: Record<string, string> }) =>
          r.path === `/api/communities/${world.group}/channels` &&
          r.headers.authorization === `Bearer ${tokenOf("cy")}`,
      ).length;
    expect(reads()).toBe(0);
    await dialog.getByRole("button", { name: "Accept" }).click();
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    expect(world.groups.communities.get(world.group)!.members.get(cy.id)?.status).toBe("active");
    // The room shows as the channels are asked for; the fake logs the read when it arrives.
    await expect.poll(reads).toBeGreaterThan(0);
  });
});

describe("the library's shelves", () => {
  it("a member renames a shelf, moves a book to another and deletes a shelf; the other member sees each change", async () => {
    const world = serve();
    const research = world.shelf.shelf(world.group, "Research");
    const later = world.shelf.shelf(world.group, "Later");
    world.shelf.item(world.group, bo.id, {
      url: "https://www.example.test/deep",
      title: "Deep Work",
      shelf_id: research.id,
    });
    const anaPage = await pageFor(ana);
    const boPage = await pageFor(bo);
    await openGroup(anaPage, world, ana, "?channel=bookshelf");
    await openGroup(boPage, world, bo, "?channel=bookshelf");
    const shelvesOf = (page: Page) =>
      page
        .locator('[data-component="LibraryShelf"]')
        .evaluateAll((all) =>
          all.map((s) => [s.getAttribute("aria-label"), s.querySelectorAll('[data-component="LibraryBook"]').length]),
        );
    await expect
      .poll(() => shelvesOf(boPage))
      .toEqual([
        ["Research", 1],
        ["Later", 0],
      ]);

    await anaPage.getByRole("region", { name: "Research" }).getByRole("button", { name: "Rename shelf" }).click();
    await anaPage.getByLabel("Rename the shelf Research").fill("Reading now");
    await anaPage.getByLabel("Rename the shelf Research").press("Enter");
    await anaPage.getByLabel("Move Deep Work to a shelf").selectOption(later.id);
    await expect
      .poll(() => shelvesOf(boPage))
      .toEqual([
        ["Reading now", 0],
        ["Later", 1],
      ]);
    expect(world.shelf.library(world.group).shelves.map((s) => [s.name, s.items.length])).toEqual([
      ["Reading now", 0],
      ["Later", 1],
    ]);

    await anaPage.getByRole("region", { name: "Later" }).getByRole("button", { name: "Delete shelf" }).click();
    await anaPage.getByText("Its book goes with it.").waitFor();
    await anaPage.getByRole("dialog").getByRole("button", { name: "Delete shelf" }).click();
    await expect.poll(() => shelvesOf(boPage)).toEqual([["Reading now", 0]]);
  });
});
