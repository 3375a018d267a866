// The main window's layout in Chromium against the fake service: the layout class at each
// breakpoint, when the your-space column pushes the content and when it slides over it, the rail
// that a user with nothing does not get, and the messages column's order and preview.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { browser, context, fake, newContext, useBrowserSuite, webFonts, type FakeAnswer } from "./harness";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "layout", "7c2e9a41d0"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };

interface Lists {
  groups?: unknown[];
  dms?: unknown[];
  pursuits?: unknown[];
  paths?: unknown[];
  chats?: unknown[];
}

function serve(lists: Lists = {}, groupsAnswer?: FakeAnswer) {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  fake.on("GET", "/api/conversations/", { json: lists.chats ?? [] });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", groupsAnswer ?? { json: lists.groups ?? [] });
  fake.on("GET", "/api/dms/conversations", { json: lists.dms ?? [] });
  fake.on("GET", "/api/pursuits", { json: lists.pursuits ?? [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: lists.paths ?? [] } });
}

const SOME = {
  groups: [{ id: "g1", name: "Tango", membership_status: "active" }],
  pursuits: [{ id: "p1", title: "Learn to sail" }],
};

let page: Page;

beforeEach(async () => {
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
});

async function open(at: string, width = 1280): Promise<void> {
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${fake.origin}${at}`);
  await page.waitForSelector('[data-component="GlobalLayout"]');
}

const layoutAttr = (name: string) => page.locator('[data-component="GlobalLayout"]').getAttribute(`data-${name}`);
const shell = () => page.evaluate(() => document.documentElement.dataset.shell);
/** Where the content sheet starts, measured in the page. */
const sheetLeft = () =>
  page.locator('[data-component="ContentSheet"]').evaluate((el) => Math.round(el.getBoundingClientRect().left));

describe("the layout class", () => {
  it.each([
    [449, "mobile", "mobile"],
    [450, "tablet", "desktop"],
    [1023, "tablet", "desktop"],
    [1024, "desktop", "desktop"],
  ])("a window %i px wide lays out as %s (shell %s)", async (width, layout, shellName) => {
    serve(SOME);
    await open("/integrations", width);
    await expect.poll(() => layoutAttr("layout")).toBe(layout);
    expect(await shell()).toBe(shellName);
  });

  it("follows the window across a breakpoint", async () => {
    serve(SOME);
    await open("/integrations", 1280);
    await expect.poll(() => layoutAttr("layout")).toBe("desktop");
    await page.setViewportSize({ width: 449, height: 800 });
    await expect.poll(() => layoutAttr("layout")).toBe("mobile");
    expect(await shell()).toBe("mobile");
  });
});

describe("the your-space column", () => {
  it("pushes the content on the own space on desktop and overlays on a pursuit page", async () => {
    serve(SOME);
    await open("/social/own");

    await page.waitForSelector('aside[aria-label="Your space"]');
    await expect.poll(() => layoutAttr("overlay")).toBe("false");
    const width = await page
      .locator('aside[aria-label="Your space"]')
      .evaluate((el) => el.getBoundingClientRect().width);
    expect(await sheetLeft()).toBe(72 + Math.round(width));

    await page.locator('[data-affordance-id="pursuit-p1"]').click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/pursuits/p1");
    await expect.poll(() => layoutAttr("overlay")).toBe("true");
    expect(await sheetLeft()).toBe(0);
    // The page change slid the columns away; the edge strip brings them back.
    expect(await page.locator('aside[aria-label="Your space"]').count()).toBe(0);
    await page.mouse.move(900, 400);
    await page.mouse.move(4, 400);
    await page.waitForSelector('aside[aria-label="Your space"]');
    expect(await sheetLeft()).toBe(0);
    // Leaving the columns with the mouse slides them away again.
    await page.mouse.move(30, 400);
    await page.mouse.move(900, 400);
    await expect.poll(() => page.locator('aside[aria-label="Your space"]').count()).toBe(0);
  });

  it("overlays on a tablet even on the own space", async () => {
    serve(SOME);
    await open("/social/own", 800);
    await expect.poll(() => layoutAttr("overlay")).toBe("true");
    expect(await sheetLeft()).toBe(0);
    expect(await page.locator('[data-component="SpacesEdge"]').getAttribute("aria-label")).toBe("Show your spaces");
  });

  it("lists its items in order and links the general conversation by its id", async () => {
    serve({
      ...SOME,
      chats: [
        { id: "c9", title: "" },
        { id: "gen-1", title: "Pelloch", kind: "general" },
      ],
    });
    await open("/integrations");
    const aside = page.locator('aside[aria-label="Your space"]');
    await aside.locator('[data-affordance-id="chat-c9"]').waitFor();
    const rows = await aside.locator('[data-component="NavRow"]').allTextContents();
    expect(rows).toEqual(["Search", "Pelloch", "Integrations", "Learn to sail", "New chat", "Bookmarks"]);
    expect(await aside.locator('[data-affordance-id="your-space-general"]').getAttribute("href")).toBe("/chat/gen-1");
  });
});

describe("a user with nothing", () => {
  it("gets no rail and overlaying columns, and one pursuit brings the pushing column back", async () => {
    serve();
    await open("/integrations");
    await expect.poll(() => layoutAttr("overlay")).toBe("true");
    expect(await sheetLeft()).toBe(0);
    // Focus on the edge strip reveals the columns too (keyboard users).
    await page.locator('[data-component="SpacesEdge"]').focus();
    await page.waitForSelector('aside[aria-label="Your space"]');
    expect(await page.locator('[data-component="SpacesRail"]').count()).toBe(0);

    fake.reset();
    serve({ pursuits: SOME.pursuits });
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await expect.poll(() => layoutAttr("overlay")).toBe("false");
    // Still no groups and no messages: the column pushes, but without the rail.
    await expect.poll(() => page.locator('[data-component="SpacesRail"]').count()).toBe(0);
    expect(await sheetLeft()).toBeGreaterThan(200);
  });

  it("a failed group read does not count as an empty list", async () => {
    serve({ pursuits: SOME.pursuits }, { status: 500, json: { detail: "down" } });
    await open("/social/own");
    await page.waitForSelector('aside[aria-label="Your space"]');
    await expect.poll(() => page.locator('[data-component="SpacesRail"]').count()).toBe(1);
  });
});

describe("the messages column", () => {
  it("lists unread conversations first, then the newest, with the user's own last line prefixed", async () => {
    serve({
      groups: SOME.groups,
      dms: [
        {
          id: "d-old",
          peer: { display_name: "Bo" },
          last_message: { sender_id: "u1", body: "see **you**\n\nsoon" },
          last_message_at: "2026-12-01T10:00:00Z",
        },
        {
          id: "d-new",
          peer: { username: "cy" },
          last_message: { sender_id: "u2", body: "new one" },
          last_message_at: "2026-12-20T10:00:00Z",
        },
        {
          id: "d-unread",
          peer: { display_name: "Di" },
          unread_count: 3,
          last_message: { sender_id: "u3", body: "ping" },
          last_message_at: "2026-11-01T10:00:00Z",
        },
      ],
    });
    await open("/chat?filter=people");
    const rows = page.locator('aside[aria-label="Messages"] [data-component="DmRow"]');
    await expect.poll(() => rows.count()).toBe(3);
    expect(await rows.evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.dmId))).toEqual([
      "d-unread",
      "d-new",
      "d-old",
    ]);
    expect(await rows.locator('[data-part="preview"]').allTextContents()).toEqual([
      "ping",
      "new one",
      "You: see you soon",
    ]);
    expect(await rows.locator('[data-part="name"]').allTextContents()).toEqual(["Di", "@cy", "Bo"]);
    expect(await layoutAttr("overlay")).toBe("false");

    await page.getByRole("button", { name: "New message" }).click();
    await expect.poll(() => page.evaluate(() => location.search)).toContain("compose=1");
  });
});

const MAC_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
const switcher = () => page.locator('[data-component="QuickSwitcher"]');
const switchRows = () =>
  page
    .locator('[data-component="QuickSwitcher"] [role="option"]')
    .evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.switchKey));

describe("the quick switcher", () => {
  const LISTS = {
    groups: [
      { id: "g1", name: "Tango", membership_status: "active", last_active_at: "2026-12-01T00:00:00Z" },
      { id: "g2", name: "Tangent readers", membership_status: "active", unread_count: 2 },
      { id: "g3", name: "Invited elsewhere", membership_status: "invited" },
    ],
    pursuits: SOME.pursuits,
  };

  it("Ctrl+K opens and closes it outside a Mac; a query finds, the keys move and Enter opens", async () => {
    serve(LISTS);
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await page.keyboard.press("Meta+k");
    expect(await switcher().count()).toBe(0);
    await page.keyboard.press("Control+k");
    await switcher().waitFor();
    await page.keyboard.press("Control+k");
    await expect.poll(() => switcher().count()).toBe(0);

    await page.keyboard.press("Control+k");
    await page.keyboard.type("tang");
    // Both groups start with the query; the unread one ranks first, the invited one is not offered.
    await expect.poll(switchRows).toEqual(["group:g2", "group:g1"]);
    expect(await page.locator('[aria-selected="true"]').getAttribute("data-switch-key")).toBe("group:g2");
    await page.keyboard.press("ArrowDown");
    expect(await page.locator('[aria-selected="true"]').getAttribute("data-switch-key")).toBe("group:g1");
    await page.keyboard.press("Control+p");
    await page.keyboard.press("Control+n");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/social/g1");
    expect(await switcher().count()).toBe(0);
  });

  it("says when nothing matches, and Cmd+K is the key on a Mac", async () => {
    serve(LISTS);
    await context.close();
    ({ context: macContext } = await newContext(browser, { userAgent: MAC_UA }));
    await macContext.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, TOKEN);
    page = await macContext.newPage();
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await page.keyboard.press("Control+k");
    expect(await switcher().count()).toBe(0);
    await page.keyboard.press("Meta+k");
    await switcher().waitFor();
    // Without a query the actions come first.
    expect((await switchRows()).slice(0, 2)).toEqual(["action:new-chat", "action:new-pursuit"]);
    await page.keyboard.type("zzz");
    expect(await switcher().locator('[data-part="empty"]').textContent()).toBe("Nothing matches “zzz”");
    await macContext.close();
  });
});

let macContext: import("playwright-core").BrowserContext;
