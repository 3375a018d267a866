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
import { browser, fake, newContext, useBrowserSuite, waitFor, webFonts } from "./harness";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const tokenOf = (who: string) => ["sess", who, "5c81e0a9d3f2b7"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };
const cy = { id: "u3", display_name: "Cy", username: "cy", name: "Cy", has_app_access: true };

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
    communities: Map<string, { members: Map<string, { status: string }> }>;
  };
}

/** The models with Ana's group "Tango" (Bo a member, Cy invited) and its channel #general. */
function serve(): World {
  const accounts = [ana, bo, cy].map((user) => ({ token: tokenOf(user.username), user }));
  const byToken = new Map(accounts.map((a) => [a.token, a.user]));
  const guard = (answer: (user: typeof ana) => unknown) => (req: { headers: Record<string, string> }) => {
    const user = byToken.get((req.headers.authorization ?? "").replace(/^Bearer /, ""));
    return user ? answer(user) : { status: 401, json: { detail: "Not authenticated" } };
  };
  fake.on(
    "GET",
    "/api/auth/me",
    guard((user) => ({ json: { user_id: user.id, user } })),
  );
  fake.on(
    "GET",
    /^\/api\/auth\/user\/[^/]+$/,
    guard((user) => ({ json: user })),
  );
  fake.on(
    "GET",
    "/api/user-profile",
    guard((user) => ({ json: { user_id: user.id } })),
  );
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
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

async function pageFor(user: typeof ana, width = 1280) {
  const { context } = await newContext(browser);
  opened.push(context);
  const token = tokenOf(user.username);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, token);
  const page = await context.newPage();
  await page.setViewportSize({ width, height: 800 });
  page.setDefaultTimeout(8_000);
  return page;
}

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
