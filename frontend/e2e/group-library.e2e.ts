// A group's library against the fake service's groups, shelf and reading models: a book opened
// from the library or from its own link ("/social/<group>/shelf/<item>") reads in the group's
// embedded reader; the reader drops what an earlier document answers late; the order of shelves
// and books, by drag or by keyboard, is saved and seen live by the other member.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installCanvas } from "../../tests/fake-service/canvas.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installReading } from "../../tests/fake-service/reading.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installShelf } from "../../tests/fake-service/shelf.mjs";
import { browser, fake, newContext, useBrowserSuite, waitFor, webFonts } from "./harness";
import { serveMembers } from "./members";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const tokenOf = (who: string) => ["sess", who, "0d4be71c29"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };

const TIDES = "The moon pulls the sea twice a day, and every harbour feels it.";
const STARS = "Sailors who watch the stars learn the sky by heart.";

interface World {
  group: string;
  canvas: { items(g: string, ch: string): Array<{ id: string; data: Record<string, unknown> }> };
  channels: { add(g: string, user: string, fields: Record<string, unknown>): { id: string } };
  dms: { openSockets(user: string): number };
  shelf: {
    opened: Array<{ userId: string; itemId: string }>;
    shelf(g: string, name: string): { id: string };
    item(g: string, user: string, fields: Record<string, unknown>): { id: string };
    library(g: string): { shelves: Array<{ id: string; name: string; items: Array<{ id: string }> }> };
  };
  reading: {
    addDoc(fields: Record<string, unknown>): unknown;
    addMyNote(id: string, fields: Record<string, unknown>): unknown;
  };
  events: { push(event: unknown): void; streams: unknown[] };
}

/** Ana's group "Tango" with Bo in it, and two shelved books that read as documents d1 and d2. */
function serve(): World & { research: { id: string }; tides: { id: string }; stars: { id: string } } {
  const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts);
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  const events = fake.eventStream("/api/events");
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  const channels = installChannels(fake, { accounts, groups, dms });
  const group = groups.create(ana.id, { name: "Tango" }).id;
  groups.join(group, bo.id);
  const shelf = installShelf(fake, { accounts, groups, push: dms.push });
  const reading = installReading(fake, { user: { id: ana.id, name: "Ana" } });
  reading.addDoc({ id: "d1", title: "Tides", source_format: "markdown", markdown: TIDES });
  reading.addDoc({ id: "d2", title: "Stars", source_format: "markdown", markdown: STARS });
  reading.addMyNote("d1", { id: "n1", anchor: { exact: "every harbour" }, body: "Even small ones" });
  reading.addMyNote("d2", { id: "n2", anchor: { exact: "the stars" }, body: "Navigation" });
  const research = shelf.shelf(group, "Research");
  const tides = shelf.item(group, ana.id, { url: "https://example.test/tides", title: "Tides", doc_id: "d1" });
  const stars = shelf.item(group, ana.id, { url: "https://example.test/stars", title: "Stars", doc_id: "d2" });
  const canvas = installCanvas(fake, { accounts, groups, push: dms.push });
  return { group, dms, shelf, reading, events, research, tides, stars, channels, canvas };
}

const pages: Page[] = [];
afterEach(async () => {
  for (const p of pages.splice(0)) await p.context().close();
});

async function pageFor(user: { username: string }, width = 1280): Promise<Page> {
  const { context } = await newContext(browser);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, tokenOf(user.username));
  const page = await context.newPage();
  pages.push(page);
  await page.setViewportSize({ width, height: 800 });
  page.setDefaultTimeout(8_000);
  return page;
}

/**
 * Ana at 1280 px and Bo at 360 px, both on `query` of the group with their sockets open, each
 * page once `ready` shows.
 */
async function bothMembers(world: World, query: string, ready: (page: Page) => Promise<unknown>) {
  const pages = [await pageFor(ana), await pageFor(bo, 360)] as const;
  for (const [page, user] of [
    [pages[0], ana],
    [pages[1], bo],
  ] as const) {
    await page.goto(`${fake.origin}/social/${world.group}${query}`);
    await ready(page);
    await waitFor(() => world.dms.openSockets(user.id) >= 1, 5_000);
  }
  return pages;
}

/** Goes to an address inside the app, as a link would, keeping the page loaded. */
const inApp = (page: Page, path: string) =>
  page.evaluate((path) => {
    history.pushState({}, "", path);
    dispatchEvent(new PopStateEvent("popstate"));
  }, path);

const here = (page: Page) => page.evaluate(() => location.pathname + location.search);
const marks = (page: Page) =>
  page.$$eval('[data-component="Reader"] mark.reader-mark', (all) => all.map((m) => m.getAttribute("data-reader-id")));
const reader = (page: Page) => page.locator('[data-component="GroupReader"] [data-component="Reader"]');

describe("reading a book of the library", () => {
  it("a book's own link reads it in the group's reader at its note, in place of the link", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/social/${world.group}`);
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    await inApp(page, `/social/${world.group}/shelf/${world.tides.id}?note=n1`);

    await reader(page).waitFor();
    expect(await here(page)).toBe(`/social/${world.group}?channel=bookshelf&read=d1&note=n1`);
    expect(world.shelf.opened).toEqual([{ userId: ana.id, itemId: world.tides.id }]);
    // Read with the group: its notes are asked for with it, and the header says so.
    await page.getByText("Reading with Tango").waitFor();
    expect(fake.requests("GET", "/api/reading/docs/d1/notes").map((r) => r.query.community_id)).toEqual([world.group]);
    // The note of the link is opened on arrival.
    await page.locator('[data-component="ReaderNoteCard"]').getByText("Even small ones").waitFor();

    // The link's entry was replaced: back leaves for the page before it, opening nothing again.
    await page.goBack();
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    expect(await here(page)).toBe(`/social/${world.group}`);
    expect(world.shelf.opened).toHaveLength(1);
    await page.goForward();
    await reader(page).waitFor();

    // The reader's back button, named for the bookshelf, returns to the library.
    await page.getByRole("button", { name: "Bookshelf", exact: true }).click();
    await page.locator('[data-component="GroupLibrary"]').waitFor();
    expect(await here(page)).toBe(`/social/${world.group}?channel=bookshelf`);
  });

  it("a book that does not open leaves its link for the group; one from the library says so", async () => {
    const world = serve();
    const broken = world.shelf.item(world.group, bo.id, { url: "https://example.test/x", title: "Unreadable" });
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/social/${world.group}/shelf/${broken.id}`);
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    expect(await here(page)).toBe(`/social/${world.group}`);

    await page.getByRole("link", { name: "Bookshelf" }).click();
    await page.getByRole("button", { name: "Unreadable", exact: true }).click();
    await page.getByText("This book could not be opened. Try again.").waitFor();
    expect(await reader(page).count()).toBe(0);
    // Opened from the library, a book reads the same way.
    await page.getByRole("button", { name: "Stars", exact: true }).click();
    await reader(page).waitFor();
    expect(await here(page)).toBe(`/social/${world.group}?channel=bookshelf&read=d2`);
    await expect.poll(() => marks(page)).toEqual(["n2"]);
  });

  it("drops the notes an earlier document answers after the next document opened", async () => {
    const world = serve();
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/social/${world.group}?channel=bookshelf&read=d1`);
    await expect.poll(() => marks(page)).toEqual(["n1"]);
    await expect.poll(() => world.events.streams.length).toBeGreaterThan(0);

    // The first document's notes are read again (another reader changed them), and answer late.
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    const late = {
      mine: [{ id: "late", anchor: { exact: "the sky" }, body: "Late", visibility: "private", replies: [] }],
      peers: [],
    };
    fake.on("GET", "/api/reading/docs/d1/notes", async () => {
      await held;
      return { json: late };
    });
    const asked = fake.requests("GET", "/api/reading/docs/d1/notes").length;
    world.events.push({ type: "reading.notes.updated", doc_id: "d1" });
    await expect.poll(() => fake.requests("GET", "/api/reading/docs/d1/notes").length).toBe(asked + 1);

    // The same reader moves on to the second document, then the first one's answer arrives.
    await inApp(page, `/social/${world.group}?channel=bookshelf&read=d2`);
    await expect.poll(() => marks(page)).toEqual(["n2"]);
    const arrived = page.waitForResponse((r) => r.url().includes("/api/reading/docs/d1/notes"));
    answer();
    await (await arrived).finished();
    // Had the late answer been taken, the second document's notes would be gone for good.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await expect.poll(() => marks(page), { timeout: 3_000 }).toEqual(["n2"]);
    expect(await page.locator('[data-component="Reader"] h1').first().textContent()).toBe("Stars");
  });
});

describe("a reading channel", () => {
  it("a member's pick is in front of everyone; a shelved link or an unreadable page is refused with its reason", async () => {
    const world = serve();
    const room = world.channels.add(world.group, ana.id, { name: "reading", kind: "web" });
    const [anaPage, boPage] = await bothMembers(world, `?channel=${room.id}`, (page) =>
      page.getByRole("heading", { name: "Read something together" }).waitFor(),
    );
    await boPage.getByRole("button", { name: "Stars", exact: true }).click();
    await expect.poll(() => marks(boPage)).toEqual(["n2"]);
    // Ana's room follows Bo's choice.
    await expect.poll(() => marks(anaPage)).toEqual(["n2"]);
    expect(await anaPage.locator('[data-component="Reader"] h1').first().textContent()).toBe("Stars");

    await anaPage.getByRole("button", { name: "Pick another reading", exact: true }).click();
    const link = anaPage.getByLabel("Link to read");
    await link.fill("https://example.test/tides");
    await anaPage.getByRole("button", { name: "Add the link and read it" }).click();
    await anaPage.getByText("That one is already on the bookshelf. Pick it below.").waitFor();
    // A page the service cannot read stays on the shelf, and the channel keeps its reading.
    await link.fill("https://example.test/unreadable");
    await anaPage.getByRole("button", { name: "Add the link and read it" }).click();
    await anaPage.getByText("Couldn't read that page. Try a different link.").waitFor();
    await anaPage.getByRole("button", { name: "example.test", exact: true }).waitFor();
    expect(await marks(boPage)).toEqual(["n2"]);
  });
});

describe("a canvas channel", () => {
  const stickies = (page: Page) =>
    page.$$eval('[data-component="CanvasItem"][data-kind="sticky"] textarea', (all) =>
      all.map((t) => (t as HTMLTextAreaElement).value),
    );

  it("a sticky one member writes, moves by keyboard and drags to the trash is seen by the other", async () => {
    const world = serve();
    const board = world.channels.add(world.group, ana.id, { name: "ideas", kind: "canvas" });
    const [anaPage, boPage] = await bothMembers(world, `?channel=${board.id}`, (page) =>
      page.getByRole("toolbar", { name: "Canvas tools" }).waitFor(),
    );
    await anaPage.getByRole("button", { name: "Add a sticky" }).click();
    await anaPage.getByRole("textbox", { name: "Sticky note" }).fill("Bring snacks");
    await anaPage.getByRole("button", { name: "Move this sticky (arrow keys)" }).focus();
    await expect.poll(() => stickies(boPage)).toEqual(["Bring snacks"]);
    const [stored] = world.canvas.items(world.group, board.id);
    await anaPage.keyboard.press("ArrowRight");
    await expect.poll(() => world.canvas.items(world.group, board.id)[0]?.data.x).toBe((stored!.data.x as number) + 10);

    const handle = anaPage.getByRole("button", { name: "Move this sticky (arrow keys)" });
    const from = (await handle.boundingBox())!;
    await anaPage.mouse.move(from.x + 4, from.y + 4);
    await anaPage.mouse.down();
    await anaPage.mouse.move(from.x + 40, from.y + 40);
    const trash = anaPage.locator('[data-component="CanvasTrash"]');
    await trash.getByText("Drag here to delete").waitFor();
    const bin = (await trash.boundingBox())!;
    await anaPage.mouse.move(bin.x + bin.width / 2, bin.y + bin.height / 2, { steps: 4 });
    await trash.getByText("Let go to delete").waitFor();
    await anaPage.mouse.up();
    await expect.poll(() => stickies(boPage)).toEqual([]);
    expect(world.canvas.items(world.group, board.id)).toEqual([]);
  });

  it("a slow answer to the first write keeps the newer words, which are written after it", async () => {
    const world = serve();
    const board = world.channels.add(world.group, ana.id, { name: "ideas", kind: "canvas" });
    const page = await pageFor(ana);
    // Each write's words, and whether the first write had been answered when it arrived.
    const bodies: Array<[string, boolean]> = [];
    let answered = false;
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    fake.on("PUT", new RegExp(`/channels/${board.id}/items/`), async (req: { body: string }) => {
      const item = JSON.parse(req.body);
      bodies.push([item.data.text, answered]);
      if (bodies.length === 1) {
        await held;
        answered = true;
      }
      return { json: item };
    });
    await page.goto(`${fake.origin}/social/${world.group}?channel=${board.id}`);
    await page.getByRole("button", { name: "Add a sticky" }).click();
    await expect.poll(() => bodies).toEqual([["", false]]);
    await page.getByRole("textbox", { name: "Sticky note" }).fill("Second thoughts");
    await page.getByRole("button", { name: "Add text" }).focus();
    expect(await stickies(page)).toEqual(["Second thoughts"]);
    const first = page.waitForResponse((r) => r.request().method() === "PUT");
    answer();
    await (await first).finished();
    await expect
      .poll(() => bodies)
      .toEqual([
        ["", false],
        ["Second thoughts", true],
      ]);
    expect(await stickies(page)).toEqual(["Second thoughts"]);
  });

  it("zooms no further than 25 % and 400 %", async () => {
    const world = serve();
    const board = world.channels.add(world.group, ana.id, { name: "ideas", kind: "canvas" });
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/social/${world.group}?channel=${board.id}`);
    const area = (await page.locator('[data-component="CanvasBoard"]').boundingBox())!;
    await page.mouse.move(area.x + area.width / 2, area.y + area.height / 2);
    const zoom = () => page.locator("[data-zoom]").getAttribute("data-zoom");
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -400);
    await expect.poll(zoom).toBe("4");
    for (let i = 0; i < 24; i++) await page.mouse.wheel(0, 400);
    await expect.poll(zoom).toBe("0.25");
  });
});

/** The shelves' names and their books' titles, in the order a page shows them. */
const shown = (page: Page) =>
  page.$$eval('[data-component="LibraryShelf"]', (all) =>
    all.map(
      (s) =>
        `${s.getAttribute("aria-label")}: ${[...s.querySelectorAll('[data-component="LibraryBook"] > span:first-child')]
          .map((b) => b.textContent)
          .join(", ")}`,
    ),
  );

describe("the library's order", () => {
  it("a shelf dragged above another and a book moved by keyboard are saved and seen by the other member", async () => {
    const world = serve();
    const fiction = world.shelf.shelf(world.group, "Fiction");
    world.shelf.item(world.group, bo.id, { url: "https://example.test/novel", title: "A Novel", shelf_id: fiction.id });
    const [anaPage, boPage] = await bothMembers(world, "?channel=bookshelf", (page) =>
      page.locator('[data-component="LibraryBook"]').first().waitFor(),
    );
    for (const page of [anaPage, boPage]) await page.getByLabel("Sort").selectOption("shelf");
    expect(await shown(boPage)).toEqual(["Research: Tides, Stars", "Fiction: A Novel"]);

    await anaPage.dragAndDrop('h3:text-is("Fiction")', '[data-component="LibraryShelf"][aria-label="Research"]');
    expect(await shown(anaPage)).toEqual(["Fiction: A Novel", "Research: Tides, Stars"]);
    await expect
      .poll(() =>
        fake.requests("PUT", `/api/communities/${world.group}/shelf/shelves/order`).map((r) => JSON.parse(r.body)),
      )
      .toEqual([{ shelf_ids: [fiction.id, world.research.id] }]);
    await expect.poll(() => shown(boPage)).toEqual(["Fiction: A Novel", "Research: Tides, Stars"]);

    // The keyboard alone: Stars moves up past Tides.
    await anaPage.getByRole("button", { name: "Move Stars up" }).focus();
    await anaPage.keyboard.press("Enter");
    expect(await shown(anaPage)).toEqual(["Fiction: A Novel", "Research: Stars, Tides"]);
    await expect.poll(() => shown(boPage)).toEqual(["Fiction: A Novel", "Research: Stars, Tides"]);
    const [move] = fake.requests("POST", `/api/communities/${world.group}/shelf/${world.stars.id}/move`);
    expect(JSON.parse(move!.body)).toEqual({
      shelf_id: world.research.id,
      position: 0,
    });

    // A book dragged onto another shelf's book goes in before it.
    await anaPage.dragAndDrop(
      '[data-component="LibraryBook"]:has-text("Tides")',
      '[data-component="LibraryBook"]:has-text("A Novel")',
    );
    await expect.poll(() => shown(boPage)).toEqual(["Fiction: Tides, A Novel", "Research: Stars"]);
  });

  it("a refused order goes back to the last saved one, with a notice", async () => {
    const world = serve();
    world.shelf.shelf(world.group, "Fiction");
    const page = await pageFor(ana);
    await page.goto(`${fake.origin}/social/${world.group}?channel=bookshelf`);
    await page.locator('[data-component="LibraryBook"]').first().waitFor();
    fake.once("PUT", `/api/communities/${world.group}/shelf/shelves/order`, { status: 500, json: { detail: "No" } });
    await page.getByRole("button", { name: "Move the shelf Fiction up" }).click();
    await page.getByText("The new order could not be saved. Try again.").waitFor();
    expect(await shown(page)).toEqual(["Research: Stars, Tides", "Fiction: "]);
    expect(world.shelf.library(world.group).shelves.map((s) => s.name)).toEqual(["Research", "Fiction"]);
  });
});
