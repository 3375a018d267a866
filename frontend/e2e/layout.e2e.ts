// The main window's layout in Chromium against the fake service: the layout class at each
// breakpoint, when the your-space column pushes the content and when it slides over it, the rail
// that a user with nothing does not get, and the messages column's order and preview.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { browser, context, fake, newContext, useBrowserSuite, webFonts, withShell, type FakeAnswer } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { makePdf } from "../../tests/fake-service/pdf-fixture.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installIssueReports } from "../../tests/fake-service/issue-reports.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "layout", "7c2e9a41d0"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };

interface Lists {
  groups?: unknown[];
  dms?: unknown[];
  pursuits?: unknown[];
  paths?: unknown[];
  chats?: unknown[];
  /** The own space's channels. */
  channels?: unknown[];
  generalMessages?: unknown[];
}

function serve(lists: Lists = {}, groupsAnswer?: FakeAnswer) {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: lists.generalMessages ?? [] });
  fake.on("GET", "/api/conversations/", { json: lists.chats ?? [] });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", groupsAnswer ?? { json: lists.groups ?? [] });
  fake.on("GET", "/api/dms/conversations", { json: lists.dms ?? [] });
  fake.on("GET", "/api/pursuits", { json: lists.pursuits ?? [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: lists.paths ?? [] } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: lists.channels ?? [], sections: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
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

describe("the content sheet", () => {
  it("carries the 52 px header above the screen except on a phone, and holds the screen to the wide width", async () => {
    serve(SOME);
    // A screen of the default width (the group pages take the whole sheet).
    await open("/profile", 1920);
    const header = page.locator('[data-component="ContentSheet"] > [data-component="AppHeader"]');
    const box = await header.evaluate((el) => el.getBoundingClientRect().toJSON() as DOMRect);
    expect(box.height).toBe(52);
    expect(box.top).toBe(0);
    expect(Math.round(box.left)).toBe(await sheetLeft());
    // A window wide enough leaves the 1240 px screen centred on the sheet.
    const fit = await page.locator('[data-part="sheet-body"]').evaluate((el) => {
      const own = el.getBoundingClientRect();
      const sheet = el.parentElement!.getBoundingClientRect();
      return { width: own.width, left: Math.round(own.left - sheet.left), right: Math.round(sheet.right - own.right) };
    });
    expect(fit.width).toBe(1240);
    expect(fit.left).toBe(fit.right);
    expect(fit.left).toBeGreaterThan(0);

    await page.setViewportSize({ width: 449, height: 800 });
    await expect.poll(() => layoutAttr("layout")).toBe("mobile");
    expect(await header.count()).toBe(0);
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

describe("the unread count in the title", () => {
  it("counts the unread direct messages and active groups, not an invitation's", async () => {
    serve({
      groups: [
        { id: "g1", name: "Tango", membership_status: "active", unread_count: 2, channel_unread_count: 2 },
        { id: "g2", name: "Salsa", membership_status: "invited", unread_count: 7, channel_unread_count: 7 },
      ],
      dms: [
        { id: "d1", peer: { display_name: "Bo" }, unread_count: 3 },
        { id: "d2", peer: { display_name: "Cy" }, unread_count: 0 },
      ],
    });
    await open("/chat");
    await expect.poll(() => page.title()).toMatch(/^\(5\) /);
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
          last_message_at: new Date(Date.now() - 5 * 60_000).toISOString(),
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
    // Each row has the peer's picture (or initials) and the short time of the last message.
    expect(await rows.locator('[data-part="time"]').nth(1).textContent()).toBe("5m");
    expect(await rows.locator('[data-part="time"]').count()).toBe(3);
    for (const row of await rows.all()) expect(await row.locator('[data-component="Avatar"]').count()).toBe(1);
    expect(await layoutAttr("overlay")).toBe("false");

    // "New message" asks for the dialog by the address, which opens it and gives the key back.
    await page.locator('aside[aria-label="Messages"]').getByRole("button", { name: "New message" }).click();
    await page.getByRole("dialog", { name: "New message" }).waitFor();
    await expect.poll(() => page.evaluate(() => location.search)).toBe("?filter=people");
  });
});

describe("the messages column's warming", () => {
  it("reads the first four conversations 1,200 ms after the list arrives, 150 ms apart, then any row pointed at or focused, once each", async () => {
    const at = (minutes: number) => new Date(Date.UTC(2026, 11, 27, 12, 0) - minutes * 60_000).toISOString();
    serve({
      groups: SOME.groups,
      // Listed out of order: the column warms in its own order, the unread one first.
      dms: [
        ...["d2", "d3", "d4", "d5", "d6"].map((id, i) => ({
          id,
          peer: { display_name: id },
          last_message_at: at(i + 1),
        })),
        { id: "d1", peer: { display_name: "d1" }, unread_count: 2, last_message_at: at(60) },
      ],
    });
    fake.on("GET", /^\/api\/dms\/conversations\/[^/]+\/messages$/, { json: [] });
    const reads = () => fake.requests("GET", /^\/api\/dms\/conversations\/[^/]+\/messages$/);
    const warmed = () => reads().map((r) => `${r.path.split("/")[4]}?${new URLSearchParams(r.query).toString()}`);
    await open("/chat?filter=people");
    const rows = page.locator('aside[aria-label="Messages"] [data-component="DmRow"]');
    await expect.poll(() => rows.count()).toBe(6);
    await expect.poll(warmed, { timeout: 5_000 }).toEqual(["d1?limit=50", "d2?limit=50", "d3?limit=50", "d4?limit=50"]);
    // Timers never fire early: the first read comes at least 1,200 ms after the list was asked
    // for, and each next one at least 150 ms after the one before (less a little network jitter).
    const listAskedAt = fake.requests("GET", "/api/dms/conversations")[0]!.at;
    const times = reads().map((r) => r.at);
    expect(times[0]! - listAskedAt).toBeGreaterThanOrEqual(1_200);
    for (let i = 1; i < 4; i++) expect(times[i]! - times[i - 1]!).toBeGreaterThanOrEqual(140);
    await page.waitForTimeout(600);
    expect(warmed()).toHaveLength(4);

    await rows.nth(5).hover();
    await expect.poll(() => warmed().at(-1)).toBe("d6?limit=50");
    await rows.nth(4).focus();
    await expect.poll(() => warmed().at(-1)).toBe("d5?limit=50");
    // Already here: pointing again reads nothing.
    await rows.nth(0).hover();
    await rows.nth(5).hover();
    await page.waitForTimeout(300);
    expect(warmed()).toHaveLength(6);
  });

  it("a direct message held highlighted in the switcher is read ahead through the same cache", async () => {
    serve({ ...SOME, dms: [{ id: "d-bo", peer: { display_name: "Bo" }, last_message_at: "2026-12-20T10:00:00Z" }] });
    fake.on("GET", "/api/dms/conversations/d-bo/messages", { json: [] });
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await page.keyboard.press("Control+k");
    await switcher().waitFor();
    await page.keyboard.type("bo");
    await expect.poll(async () => (await switchRows())[0]).toBe("dm:d-bo");
    await expect.poll(() => fake.requests("GET", "/api/dms/conversations/d-bo/messages").length).toBe(1);
    expect(fake.requests("GET", "/api/dms/conversations/d-bo/messages")[0]!.query).toEqual({ limit: "50" });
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
    // Both groups start with the query (their channels only have it as context); the unread one
    // ranks first, the invited one is not offered.
    await expect.poll(async () => (await switchRows()).slice(0, 2)).toEqual(["group:g2", "group:g1"]);
    expect(await switchRows()).not.toContain("group:g3");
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

/** A page for a user of the given fields, in a context of its own (a user agent, the shell). */
async function pageFor(
  user: Record<string, unknown>,
  options: { userAgent?: string; shell?: boolean; profile?: Record<string, unknown> } = {},
) {
  const { context: own } = await newContext(browser, options.userAgent ? { userAgent: options.userAgent } : {});
  const shim = options.shell ? await withShell(own, { platform: "linux" }) : null;
  await own.addInitScript((token) => {
    const key = `orrivale_session_token:${location.origin}`;
    if (!localStorage.getItem(key)) localStorage.setItem(key, token);
  }, TOKEN);
  serve(SOME);
  fake.signIn({ token: TOKEN, user: { ...USER, ...user }, profile: options.profile });
  page = await own.newPage();
  return { own, shim };
}

const accountItems = () =>
  page.locator('[data-component="AccountMenu"] [role="menuitem"]').evaluateAll((els) => els.map((e) => e.textContent));

describe("the account menu", () => {
  it("lists the pages in a browser, without Admin or the update check", async () => {
    serve(SOME);
    fake.reset();
    const { own } = await pageFor({ display_name: "Ada L.", username: "ada" });
    await open("/integrations");
    const gear = page.locator('[data-component="AccountMenu"] button[aria-haspopup]');
    expect(await gear.getAttribute("aria-label")).toBe("Account menu");
    await gear.click();
    expect(await accountItems()).toEqual(["View profile", "Bookmarks", "Settings", "Sign out"]);
    const header = page.locator('[data-component="AccountMenu"] [data-part="header"]');
    expect(await header.textContent()).toBe("Ada L.@ada");
    await page.getByRole("menuitem", { name: "Bookmarks" }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/captures");
    await own.close();
  });

  it("in the shell an admin gets all six, and the update check reads Checking… until the shell answers", async () => {
    fake.reset();
    const { own, shim } = await pageFor(
      { is_admin: true, email: "ada@example.test", name: null },
      {
        shell: true,
        profile: { level: 3, level_title: "Navigator", points: 420, next_level_xp: 600, level_start_xp: 300 },
      },
    );
    let finish: (value: null) => void = () => undefined;
    shim!.answer("plugin:update-bridge|check_for_updates", () => new Promise((resolve) => (finish = resolve)));
    await open("/integrations");
    const gear = page.locator('[data-component="AccountMenu"] button[aria-haspopup]');
    await expect.poll(() => gear.getAttribute("aria-label")).toBe("Account menu. Level 3 Navigator, 420 XP");
    await gear.click();
    expect(await accountItems()).toEqual([
      "View profile",
      "Bookmarks",
      "Settings",
      "Admin",
      "Check for updates",
      "Sign out",
    ]);
    const header = page.locator('[data-component="AccountMenu"] [data-part="header"]');
    expect(await header.locator("p").first().textContent()).toBe("Account");
    expect(await page.getByRole("progressbar", { name: "Level 3 progress" }).getAttribute("aria-valuenow")).toBe("40");
    expect(await header.textContent()).toContain("420 / 600 to next level");

    await page.getByRole("menuitem", { name: "Check for updates" }).click();
    const checking = page.getByRole("menuitem", { name: "Checking…" });
    await checking.waitFor();
    expect(await checking.isDisabled()).toBe(true);
    expect(shim!.calls("plugin:update-bridge|check_for_updates")).toHaveLength(1);
    finish(null);
    await page.getByRole("menuitem", { name: "Check for updates" }).waitFor();
    await own.close();
  });
});

const reportDialog = () => page.locator('[data-component="ReportIssueDialog"]');

describe("the issue report", () => {
  it("Alt+Shift+R opens it outside a Mac (not a held key); an empty report goes with the web platform and the dialog closes after its thanks", async () => {
    serve(SOME);
    fake.on("POST", "/api/issue-reports", { status: 201, json: { id: "r1" } });
    await open("/integrations?tab=x&community_invite=secret1");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();

    // A held key repeats: only the first press may open it, so a repeat alone does nothing.
    await page.evaluate(() =>
      window.dispatchEvent(
        new KeyboardEvent("keydown", { key: "R", code: "KeyR", altKey: true, shiftKey: true, repeat: true }),
      ),
    );
    await page.keyboard.press("Control+r").catch(() => undefined);
    expect(await reportDialog().count()).toBe(0);
    await page.keyboard.press("Alt+Shift+R");
    await reportDialog().waitFor();
    // (The invite in the address opens its own dialog too.)
    expect(await page.locator('[role="dialog"][aria-labelledby="report-issue-title"]').count()).toBe(1);
    expect(await reportDialog().textContent()).toContain("Alt+Shift+R");
    expect(await reportDialog().textContent()).toContain("so a sentence is plenty - or send it blank.");

    await page.getByRole("button", { name: "Send it" }).click();
    const sent = reportDialog().locator('[data-part="sent"]');
    await sent.waitFor();
    const shownAt = Date.now();
    expect(await sent.textContent()).toBe("Got it, thank you. Someone reads every one of these.");
    await expect.poll(() => reportDialog().count(), { timeout: 4_000, interval: 50 }).toBe(0);
    const openFor = Date.now() - shownAt;
    expect(openFor).toBeGreaterThanOrEqual(1_400);

    const [request] = fake.requests("POST", "/api/issue-reports");
    const body = JSON.parse(request!.body);
    expect(body).toMatchObject({ kind: "bug", title: "", body: "", platform: "web", app_route: "/integrations?tab=x" });
    expect(body.context).toMatchObject({ viewport: "1280x800", online: true, pixel_ratio: 1 });
    expect(body.context.screen).toMatch(/^\d+x\d+$/);
    expect(typeof body.context.timezone).toBe("string");
    expect(body.user_agent).toContain("Chrome");
  });

  it("in the shell the report says desktop; Ctrl+Enter sends it, and a failure shows the service's words", async () => {
    fake.reset();
    const { own } = await pageFor({}, { shell: true });
    let answered = 0;
    fake.on("POST", "/api/issue-reports", () =>
      answered++ === 0 ? { status: 422, json: { detail: "Too many reports today." } } : { status: 201, json: {} },
    );
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await page.keyboard.press("Alt+Shift+R");
    await reportDialog().waitFor();
    await page.getByLabel("An idea").check();
    await page.getByLabel("What happened?").fill("  The rail hides  ");
    await page.getByLabel("Walk us through it").press("Control+Enter");
    await expect.poll(() => fake.requests("POST", "/api/issue-reports").length).toBe(1);
    const alert = reportDialog().locator('[role="alert"]');
    await alert.waitFor();
    expect(await alert.textContent()).toBe("Too many reports today.");
    await page.getByRole("button", { name: "Send it" }).click();
    await reportDialog().locator('[data-part="sent"]').waitFor();
    const bodies = fake.requests("POST", "/api/issue-reports").map((r) => JSON.parse(r.body));
    expect(bodies).toHaveLength(2);
    expect(bodies[1]).toMatchObject({ kind: "idea", title: "The rail hides", platform: "desktop" });
    await own.close();
  });

  it("on a Mac Ctrl+R opens it and Alt+Shift+R does not", async () => {
    fake.reset();
    const { own } = await pageFor({}, { userAgent: MAC_UA });
    await open("/integrations");
    await page.locator('[data-affordance-id="pursuit-p1"]').waitFor();
    await page.keyboard.press("Alt+Shift+R");
    expect(await reportDialog().count()).toBe(0);
    await page.keyboard.press("Control+r");
    await reportDialog().waitFor();
    expect(await reportDialog().textContent()).toContain("⌃R");
    await own.close();
  });
});

describe("impersonation", () => {
  it("names the user, and Stop posts to the service and keeps the admin's new token", async () => {
    fake.reset();
    const { own } = await pageFor({ impersonated_by: "admin-1", display_name: "Bo Builder" });
    const adminToken = ["sess", "admin", "55aa01"].join("_");
    fake.on("POST", "/api/admin/impersonation/stop", { json: { token: adminToken } });
    await open("/integrations");
    const banner = page.locator('[data-component="impersonation-banner"]');
    await expect.poll(() => banner.locator("span").textContent()).toBe("Impersonating Bo Builder");
    await banner.getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => fake.requests("POST", "/api/admin/impersonation/stop").length).toBe(1);
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem(`orrivale_session_token:${location.origin}`)))
      .toBe(adminToken);
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/");
    await own.close();
  });

  it("a failed stop enables the button again", async () => {
    fake.reset();
    const { own } = await pageFor({ impersonated_by: "admin-1", username: "bo" });
    fake.on("POST", "/api/admin/impersonation/stop", { status: 500, json: { detail: "no" } });
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await open("/integrations");
    const stop = page.locator('[data-component="impersonation-banner"] button');
    await stop.click();
    await expect.poll(() => errors.some((e) => e.startsWith("[Impersonation] Failed to stop:"))).toBe(true);
    await expect.poll(() => stop.textContent()).toBe("Stop");
    expect(await stop.isDisabled()).toBe(false);
    expect(await page.locator('[data-component="impersonation-banner"] span').textContent()).toBe("Impersonating bo");
    await own.close();
  });
});

describe("the overlays an address opens", () => {
  it("calendar outranks browser, and closing removes only its own parameter", async () => {
    serve(SOME);
    await open("/integrations?browser=job-1&calendar=draft-7&keep=1");
    const calendar = page.locator('[data-component="CalendarDraftReview"]');
    const browserView = page.locator('[data-component="PursuitBrowserHandoff"]');
    await calendar.waitFor();
    expect(await browserView.count()).toBe(0);
    await page.getByRole("button", { name: "Close dialog" }).click();
    await expect.poll(() => page.evaluate(() => location.search)).toBe("?browser=job-1&keep=1");
    await browserView.waitFor();
    expect(await calendar.count()).toBe(0);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => location.search)).toBe("?keep=1");
    await expect.poll(() => browserView.count()).toBe(0);
  });

  it("a chat link's workspace file path opens the file's overlay; a path that climbs out opens nothing", async () => {
    serve(SOME);
    const file = "sources/browser-research-2f1c9a7e-41b0-4d6e-9c55-0a8b3d1e7f42.md";
    await open(`/integrations?workspace=${encodeURIComponent(file)}&owner=u2&keep=1`);
    const overlay = page.locator('[data-component="WorkspaceFileReader"]');
    await overlay.waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => location.search)).toBe("?keep=1");
    await open(`/integrations?workspace=${encodeURIComponent("sources/../../etc/passwd")}`);
    await page.waitForTimeout(300);
    expect(await overlay.count()).toBe(0);
  });

  it("a pursuit page shows no browser hand-off, and an id that is not a plain id opens nothing", async () => {
    serve(SOME);
    await open("/pursuits/p1?browser=job-1");
    await page.waitForTimeout(300);
    expect(await page.locator('[data-component="QueryOverlay"]').count()).toBe(0);
    await open("/integrations?watch=..%2Fadmin");
    await page.waitForTimeout(300);
    expect(await page.locator('[data-component="QueryOverlay"]').count()).toBe(0);
  });
});

describe("the birthday celebration", () => {
  it("bursts once per browser session, and its ribbon hides by itself after 12 s", async () => {
    fake.reset();
    const { own } = await pageFor(
      {},
      { profile: { birthday_mode: { greeting: "Happy birthday, Ada!", motifs: ["sail", "sea"] } } },
    );
    await page.clock.install();
    await open("/integrations");
    const overlay = page.locator('[data-component="BirthdayOverlay"]');
    await overlay.waitFor();
    await overlay.locator('[data-part="confetti"]').waitFor();
    expect(await overlay.locator('[data-part="confetti"] span').count()).toBe(44);
    const ribbon = overlay.locator('[data-part="ribbon"]');
    expect(await ribbon.textContent()).toContain("Happy birthday, Ada!");
    expect(await overlay.locator("[data-pennant]").count()).toBe(14);
    expect(
      await overlay
        .locator("[data-pennant]")
        .evaluateAll((els) =>
          els.flatMap((e) => (e.textContent ? [`${(e as HTMLElement).dataset.pennant}:${e.textContent}`] : [])),
        ),
    ).toEqual(["3:sail", "7:sea", "11:sail"]);
    // The clock also runs on by itself, so the steps leave a margin.
    await page.clock.runFor(2_700);
    expect(await overlay.locator('[data-part="confetti"]').count()).toBe(0);
    await page.clock.runFor(7_000);
    expect(await ribbon.count()).toBe(1);
    await page.clock.runFor(2_400);
    await expect.poll(() => ribbon.count()).toBe(0);

    await page.reload();
    await overlay.waitFor();
    await page.clock.runFor(500);
    expect(await overlay.locator('[data-part="confetti"]').count()).toBe(0);
    expect(await ribbon.count()).toBe(0);
    await own.close();
  });
});

const WORK = {
  ...SOME,
  paths: [{ id: "l1", display_title: "Knots", next_checkpoint: { id: "k2" }, notifications_muted: true }],
};
const column = () => page.locator('aside[aria-label="Your space"]');
const menuItems = () => page.locator('[role="menu"] [role="menuitem"]').allTextContents();

describe("the shelf's rows", () => {
  it("offer rename, mute and delete by kind, and a path opens its next lesson", async () => {
    serve(WORK);
    await open("/social/own");
    await column().locator('[data-affordance-id="path-l1"]').waitFor();
    expect(await column().locator('[data-affordance-id="path-l1"]').getAttribute("href")).toBe(
      "/learn/v4/l1/session/k2",
    );
    await page.getByRole("button", { name: "More for Learn to sail" }).click();
    expect(await menuItems()).toEqual(["Rename", "Mute this pursuit", "Delete pursuit"]);
    await page.keyboard.press("Escape");
    await column().locator('[data-affordance-id="path-l1"]').click({ button: "right" });
    expect(await menuItems()).toEqual(["Rename", "Unmute this learning path", "Delete learning path"]);

    fake.on("PUT", "/api/lp4/paths/l1/mute", { status: 204 });
    await page.getByRole("menuitem", { name: "Unmute this learning path" }).click();
    await expect
      .poll(() => fake.requests("PUT", "/api/lp4/paths/l1/mute").map((r) => JSON.parse(r.body)))
      .toEqual([{ muted: false }]);
    await page.getByRole("button", { name: "More for Knots" }).click();
    expect(await menuItems()).toContain("Mute this learning path");
  });

  it("renames only to a changed name, says why a name was not saved, and shows the kept one", async () => {
    serve(WORK);
    let attempts = 0;
    fake.on("PATCH", "/api/pursuits/p1", () =>
      attempts++ === 0
        ? { status: 409, json: { detail: "You already have a pursuit by that name." } }
        : { json: { title: "Sail the coast" } },
    );
    await open("/social/own");
    await page.getByRole("button", { name: "More for Learn to sail" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const dialog = page.getByRole("dialog");
    expect(await dialog.locator("h2").textContent()).toBe("Rename this pursuit");
    const save = dialog.getByRole("button", { name: "Save" });
    expect(await save.isDisabled()).toBe(true);
    const field = dialog.getByLabel("Name");
    expect(await field.getAttribute("maxlength")).toBe("120");
    await field.fill("   ");
    expect(await save.isDisabled()).toBe(true);
    await field.fill("Sail the coast ");
    await save.click();
    const alert = dialog.locator('[role="alert"]');
    await alert.waitFor();
    expect(await alert.textContent()).toBe("Name not savedYou already have a pursuit by that name.");
    await save.click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect(fake.requests("PATCH", "/api/pursuits/p1").map((r) => JSON.parse(r.body))).toEqual([
      { title: "Sail the coast" },
      { title: "Sail the coast" },
    ]);
    await column().getByText("Sail the coast").waitFor();
  });

  it("deleting the open pursuit asks with its texts and then moves to the general conversation", async () => {
    serve(WORK);
    let deletes = 0;
    fake.on("DELETE", "/api/pursuits/p1", () =>
      deletes++ === 0 ? { status: 500, json: { detail: "down" } } : { status: 204 },
    );
    await open("/pursuits/p1");
    // The column slides over a pursuit page; the edge strip brings it in (here by focus, as a
    // keyboard user would: the pointer's hover replaces the strip before a click could land).
    await page.locator('[data-component="SpacesEdge"]').focus();
    await column().waitFor();
    await page.getByRole("button", { name: "More for Learn to sail" }).click();
    await page.getByRole("menuitem", { name: "Delete pursuit" }).click();
    const dialog = page.getByRole("dialog");
    expect(await dialog.locator("h2").textContent()).toBe("Delete this pursuit");
    expect(await dialog.textContent()).toContain(
      "“Learn to sail” leaves your shelf: the way you charted, what you kept, and the lessons it raised. You can’t open it again.",
    );
    // The switcher does not open over the dialog.
    await page.keyboard.press("Control+k");
    expect(await switcher().count()).toBe(0);

    await dialog.getByRole("button", { name: "Delete pursuit" }).click();
    await expect.poll(() => dialog.textContent()).toContain("That didn't go through. Try again in a moment.");
    await dialog.getByRole("button", { name: "Delete pursuit" }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    expect(fake.requests("DELETE", "/api/pursuits/p1")).toHaveLength(2);
    expect(await page.locator('[data-affordance-id="pursuit-p1"]').count()).toBe(0);
  });

  it("a path's delete dialog has its own words, and deleting a row that is not open stays put", async () => {
    serve(WORK);
    fake.on("DELETE", "/api/lp4/paths/l1", { status: 404 });
    await open("/social/own");
    await page.getByRole("button", { name: "More for Knots" }).click();
    await page.getByRole("menuitem", { name: "Delete learning path" }).click();
    const dialog = page.getByRole("dialog");
    expect(await dialog.locator("h2").textContent()).toBe("Delete this path");
    await dialog.getByRole("button", { name: "Delete this path" }).click();
    await expect.poll(() => column().locator('[data-affordance-id="path-l1"]').count()).toBe(0);
    expect(await page.evaluate(() => location.pathname)).toBe("/social/own");
  });

  it("dragging a row puts it in its new place and saves the order", async () => {
    serve(WORK);
    fake.on("PUT", "/api/pursuits/order", { status: 204 });
    await open("/social/own");
    const rows = () =>
      column()
        .locator('[data-component="WorkRow"]')
        .evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.workKey));
    await expect.poll(rows).toEqual(["pursuit:p1", "path:l1"]);
    await column().locator('[data-work-key="path:l1"]').dragTo(column().locator('[data-work-key="pursuit:p1"]'));
    await expect.poll(rows).toEqual(["path:l1", "pursuit:p1"]);
    await expect
      .poll(() => fake.requests("PUT", "/api/pursuits/order").map((r) => JSON.parse(r.body)))
      .toEqual([{ keys: ["path:l1", "pursuit:p1"] }]);
  });
});

describe("the column's edge and channels", () => {
  it("resizes the pushing column from its edge, and the sheet follows", async () => {
    serve(SOME);
    await open("/social/own");
    const edge = page.getByRole("separator", { name: "Resize your space's column" });
    await edge.waitFor();
    // The rail comes with the group list, which may answer after the column shows; the screen's
    // loading figure, while it shows, lies over the part of the edge that overlaps the sheet.
    await page.locator('[data-component="SpacesRail"]').waitFor();
    await expect.poll(() => page.locator('[data-component="PellochLoading"]').count()).toBe(0);
    const before = await sheetLeft();
    await edge.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect.poll(sheetLeft).toBe(before + 32);
    const box = (await edge.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 60, box.y + 200, { steps: 4 });
    await page.mouse.up();
    await expect.poll(sheetLeft).toBe(before + 32 - 60);
  });

  it("lists the own space's channels, which alone keep the column pushing", async () => {
    serve({ channels: [{ id: "c1", name: "notes", kind: "text" }] });
    await open("/integrations");
    const row = column().locator('[data-affordance-id="your-space-channel-c1"]');
    await row.waitFor();
    expect(await row.getAttribute("href")).toBe("/social/own?channel=c1");
    await expect.poll(() => layoutAttr("overlay")).toBe("false");
    expect(await column().locator('[data-section="Channels"]').count()).toBe(1);
  });
});

describe("the switcher's channels", () => {
  it("finds channel general of group Tango from “ta ge” and opens it with the keys", async () => {
    serve({
      groups: [
        { id: "g1", name: "Tango", membership_status: "active" },
        { id: "g2", name: "Knitting circle", membership_status: "active" },
      ],
    });
    fake.on("GET", "/api/communities/g1/channels", {
      json: {
        channels: [
          { id: "main", name: "chat" },
          { id: "c-gen", name: "general" },
          { id: "c-sec", name: "getaway", hidden: true },
        ],
        chat_channel_id: "main",
      },
    });
    fake.on("GET", "/api/communities/g2/channels", { json: { channels: [{ id: "c-x", name: "tales" }] } });
    await open("/integrations");
    await page.locator('[data-component="SpacesEdge"]').waitFor();
    await page.keyboard.press("Control+k");
    await switcher().waitFor();
    await expect.poll(() => fake.requests("GET", "/api/communities/g1/channels").length).toBe(1);
    await page.keyboard.type("ta ge");
    await expect.poll(switchRows).toContain("channel:g1:c-gen");
    const rows = await switchRows();
    expect(rows[0]).toBe("channel:g1:c-gen");
    expect(rows).not.toContain("channel:g1:c-sec");
    expect(await switcher().locator('[aria-selected="true"]').textContent()).toBe("generalTango");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => location.pathname + location.search)).toBe("/social/g1?channel=c-gen");
  });
});

describe("the new-look tour", () => {
  const tour = () => page.locator('[data-component="NewLookTour"]');
  // The card types its line in; its screen-reader copy holds the whole line at once.
  const words = () => tour().locator('[data-component="GuideCard"] .guide-sr-only').textContent();
  const statuses = () => fake.requests("POST", "/api/user-profile/new-look").map((r) => JSON.parse(r.body).status);

  it("walks an owed user through every step and reports seen, then done", async () => {
    fake.reset();
    const { own } = await pageFor({}, { profile: { new_look: "owed" } });
    fake.on("POST", "/api/user-profile/new-look", { status: 204 });
    await open("/integrations");
    await tour().waitFor({ state: "attached" });
    expect(await words()).toBe("Orrivale has a new look!");
    await expect.poll(statuses).toEqual(["seen"]);

    await page.getByRole("button", { name: "See what changed" }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    await expect.poll(words).toBe("Your space and your groups now live on this rail.");
    // The guide figure rings the rail itself, 6 px outside its edges.
    const ringsRail = async () => {
      const ring = await tour().locator('[data-component="GuideRing"]').boundingBox();
      const rail = await page.locator('[data-component="SpacesRail"]').boundingBox();
      if (!ring || !rail) return false;
      return [ring.x - rail.x, ring.y - rail.y, ring.width - rail.width].map(Math.round).join() === "-6,-6,12";
    };
    await expect.poll(ringsRail).toBe(true);
    expect(await tour().locator('[data-component="PellochGuide"]').count()).toBe(1);
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("Your chats, pursuits and bookmarks are all in your space.");
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("I can do a lot more now. Tap here to power me up.");
    expect(await tour().getByRole("button", { name: "Next" }).count()).toBe(0);
    await page.locator('[data-affordance-id="your-space-integrations"]').click();
    await expect.poll(words).toBe("Connect your email, calendar and apps, and I'll take on more for you.");
    await tour().getByRole("button", { name: "Next" }).click();
    // The user belongs to Tango, so the tour sends them there.
    await expect.poll(words).toBe("Groups got a new look too. Tap one.");
    await page.locator('[data-affordance-id="rail-group-g1"]').click();
    await expect.poll(() => tour().getAttribute("data-step")).toBe("channels");
    // Neither the add-channel control nor the coach card is on this page: each step moves on by itself.
    await expect.poll(() => tour().getAttribute("data-step"), { timeout: 8_000 }).toBe("bye");
    expect(await words()).toBe("That's what's new. I'm right here if you need me.");
    await page.getByRole("button", { name: "Got it" }).click();
    await expect.poll(() => tour().count()).toBe(0);
    await expect.poll(statuses).toEqual(["seen", "done"]);
    await own.close();
  });

  it("without a rail or a group it moves on by itself and shows where to start a group; skipping reports skipped", async () => {
    fake.reset();
    const { own } = await pageFor({}, { profile: { new_look: "owed" } });
    fake.reset();
    serve({ pursuits: SOME.pursuits });
    fake.signIn({ token: TOKEN, user: USER, profile: { new_look: "owed" } });
    fake.on("POST", "/api/user-profile/new-look", { status: 204 });
    await open("/chat/gen-1");
    await page.getByRole("button", { name: "See what changed" }).click();
    // Already on a space page: no move. No groups and no messages, so no rail to point at.
    expect(await page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    await expect.poll(() => tour().getAttribute("data-step"), { timeout: 5_000 }).toBe("column");
    await tour().getByRole("button", { name: "Next" }).click();
    await page.locator('[data-affordance-id="your-space-integrations"]').click();
    await expect.poll(() => tour().getAttribute("data-step")).toBe("power");
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(() => tour().getAttribute("data-step")).toBe("start-group");
    await tour().getByRole("button", { name: "Skip", exact: true }).click();
    await expect.poll(() => tour().count()).toBe(0);
    await expect.poll(statuses).toEqual(["seen", "skipped"]);
    await own.close();
  });

  it("is not shown to an impersonated user, nor on a tablet", async () => {
    fake.reset();
    const { own } = await pageFor({ impersonated_by: "admin-1" }, { profile: { new_look: "owed" } });
    await open("/integrations");
    await page.locator('[data-component="impersonation-banner"]').waitFor();
    await page.waitForTimeout(500);
    expect(await tour().count()).toBe(0);
    await own.close();

    fake.reset();
    const tablet = await pageFor({}, { profile: { new_look: "owed" } });
    await open("/integrations", 800);
    await page.waitForTimeout(800);
    expect(await tour().count()).toBe(0);
    expect(statuses()).toEqual([]);
    await tablet.own.close();
  });
});

describe("a long chat on the main page", () => {
  const longChat = Array.from({ length: 100 }, (_, i) => ({
    id: `m${i + 1}`,
    conversation_id: "gen-1",
    role: i % 2 === 0 ? "user" : "assistant",
    content:
      i % 2 === 0
        ? `Question ${i / 2 + 1}`
        : `Answer ${(i + 1) / 2}: a **monad** chains steps.\n\n${"Each step hands its value on. ".repeat(12)}`,
    created_at: new Date(Date.UTC(2026, 11, 20, 10, 0, i)).toISOString(),
  }));

  // The rows re-measure as they come into view, pulling the offset back from the end just before
  // they grow again; the view reached its end only some of the times it opened. So it opens a few
  // times at each width, and is measured between frames, as painted.
  it.each([360, 800, 1280])("opens at its newest message with the composer in view, %i px wide", async (width) => {
    serve({ ...SOME, generalMessages: longChat.slice(-60) });
    await open("/chat", width);
    await page.waitForURL(`${fake.origin}/chat/gen-1`);
    for (let round = 0; round < 3; round++) {
      if (round > 0) await page.reload();
      await page.getByText("Answer 50:").waitFor();
      expect(await openedAt()).toEqual({
        pageScrolls: false,
        atEnd: true,
        lastInView: true,
        composerInView: true,
      });
    }
  });

  async function openedAt() {
    const where = await page.waitForFunction(
      () => {
        const scroller = document.querySelector('[data-component="PellochTranscript"]')!;
        const rows = document.querySelectorAll('[data-component="PellochMessage"]');
        const composer = document.querySelector('[data-component="AssistantComposer"] textarea')!;
        if (document.querySelector("[data-pending]") || rows.length < 60) return null;
        const field = composer.getBoundingClientRect();
        const last = rows[rows.length - 1]!.getBoundingClientRect();
        return {
          pageScrolls: document.scrollingElement!.scrollHeight > window.innerHeight + 1,
          atEnd: scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < 2,
          lastInView: last.bottom > 0 && last.bottom <= scroller.getBoundingClientRect().bottom + 1,
          composerInView: field.top >= 0 && field.bottom <= window.innerHeight,
        };
      },
      undefined,
      { polling: 50 },
    );
    return where.jsonValue();
  }
});

/** The lists, with one message in the general conversation carrying a file the fake serves. */
function serveAttachment(name: string, type: string, body: string) {
  serve({
    ...SOME,
    generalMessages: [
      {
        id: "m1",
        conversation_id: "gen-1",
        role: "user",
        content: "Read this",
        created_at: "2026-12-20T10:00:00Z",
        attachments: [{ file_id: "f1", filename: name, content_type: type, size: body.length }],
      },
    ],
  });
  fake.on("GET", "/api/files/f1/content", { headers: { "Content-Type": type }, body });
}

describe("the file preview", () => {
  it("shows the first 500,000 characters of a 600,000-character text, markup as its source, and closes on Escape", async () => {
    const text = `<b>bold</b>${"x".repeat(500_000 - 11)}TAIL${"y".repeat(99_996)}`;
    serveAttachment("long.html", "text/html", text);
    await open("/chat/gen-1");
    await page.locator('[data-component="AttachmentChip"]').click();
    const shown = page.locator('[data-component="FilePreview"] [data-part="text"]');
    await shown.waitFor();
    const body = (await shown.textContent())!;
    expect(body).toHaveLength(500_000);
    expect(body.startsWith("<b>bold</b>x")).toBe(true);
    // The cut falls exactly before the tail that starts at character 500,001.
    expect(body.endsWith("x")).toBe(true);
    expect(body.includes("TAIL")).toBe(false);
    expect(await page.locator('[data-component="FilePreview"] b').count()).toBe(0);
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("hidden");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator('[data-component="FilePreview"]').count()).toBe(0);
  });
});

describe("the PDF reader of the file preview", () => {
  const COUNT = 40;
  // A4 pages (their ratio differs from the letter-sized placeholder) and one landscape page.
  const PDF = makePdf(
    Array.from({ length: COUNT }, (_, i) =>
      i === 1
        ? { width: 842, height: 595, text: `Page 2 of ${COUNT}` }
        : { width: 595, height: 842, text: `Page ${i + 1} of ${COUNT}` },
    ),
  );

  /** Opens a PDF attached to a message, on a screen with two pixels to each CSS pixel. */
  async function openAttachment(name: string, body: string) {
    serveAttachment(name, "application/pdf", body);
    const { context: sharp } = await newContext(browser, { deviceScaleFactor: 2 });
    await sharp.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, TOKEN);
    page = await sharp.newPage();
    await open("/chat/gen-1");
    await page.locator('[data-component="AttachmentChip"]').click();
    return sharp;
  }

  const reader = () => page.locator('[data-component="FilePreview"] [data-component="PdfDocumentReader"]');
  const pageAt = (n: number) => reader().locator(`[data-part="page"][data-page="${n}"]`);
  interface Drawn {
    width: number;
    height: number;
    canvasWidth: number;
    loaded: string | null;
    text: string;
    /** The canvas pixel in the middle of the blue square, or null when the canvas is empty. */
    square: number[] | null;
    /** Where the text's first span sits on the page, in points (null without a text layer). */
    textAt: { left: number; height: number } | null;
  }
  const drawn = (n: number): Promise<Drawn> =>
    pageAt(n).evaluate(
      (el, pointsWide) => {
        const canvas = el.querySelector("canvas")!;
        const scale = canvas.width / pointsWide;
        const square =
          canvas.width > 0
            ? [...canvas.getContext("2d")!.getImageData(Math.round(86 * scale), Math.round(86 * scale), 1, 1).data]
            : null;
        const span = el.querySelector(".textLayer span");
        const page = el.getBoundingClientRect();
        const box = span?.getBoundingClientRect();
        const points = el.clientWidth / pointsWide;
        return {
          width: el.clientWidth,
          height: el.clientHeight,
          canvasWidth: canvas.width,
          loaded: el.getAttribute("data-loaded"),
          text: el.querySelector(".textLayer")?.textContent ?? "",
          square,
          textAt: box ? { left: (box.left - page.left) / points, height: box.height / points } : null,
        };
      },
      n === 2 ? 842 : 595,
    );
  const painted = (n: number) => pageAt(n).and(page.locator('[data-painted="true"]')).waitFor();
  const scrollTo = (where: "top" | "bottom") =>
    reader().evaluate((el, end) => {
      const scroller = el.parentElement!;
      scroller.scrollTop = end === "bottom" ? scroller.scrollHeight : 0;
    }, where);
  const isBlue = (px: number[] | null) => !!px && px[0]! < 60 && px[1]! < 60 && px[2]! > 200;

  it("paints the pages near the view at the device's resolution with their text, and gives far ones back", async () => {
    const sharp = await openAttachment("report.pdf", PDF);
    await expect.poll(() => reader().locator('[data-part="page"]').count()).toBe(COUNT);
    await painted(1);
    await expect.poll(async () => (await drawn(1)).text).toContain(`Page 1 of ${COUNT}`);

    const first = await drawn(1);
    expect(Math.abs(first.height - (first.width * 842) / 595)).toBeLessThanOrEqual(1);
    // The canvas has two pixels for every CSS pixel of the column on this screen.
    expect(Math.abs(first.canvasWidth - first.width * 2)).toBeLessThanOrEqual(2);
    expect(isBlue(first.square)).toBe(true);
    // The selectable text lies over the painted line: 160 points in, about 24 points tall.
    expect(first.textAt!.left).toBeGreaterThan(157);
    expect(first.textAt!.left).toBeLessThan(163);
    expect(first.textAt!.height).toBeGreaterThan(18);
    expect(first.textAt!.height).toBeLessThan(32);
    await painted(2);
    const landscape = await drawn(2);
    expect(Math.abs(landscape.height - (landscape.width * 595) / 842)).toBeLessThanOrEqual(1);

    // Far pages are not loaded: they hold a letter-sized place and no pixels.
    const last = await drawn(COUNT);
    expect(last.loaded).toBe("false");
    expect(last.canvasWidth).toBe(0);
    expect(Math.abs(last.height - (last.width * 11) / 8.5)).toBeLessThanOrEqual(1);
    const loaded = await reader().locator('[data-part="page"][data-loaded="true"]').count();
    expect(loaded).toBeGreaterThan(1);
    expect(loaded).toBeLessThan(10);

    // The worker is our own asset, and runs as a worker: pdf.js would otherwise run its code on
    // the page's thread, where it leaves its global behind.
    expect(fake.log.some((r) => /^\/assets\/pdf\.worker\.min-[\w-]+\.mjs$/.test(r.path))).toBe(true);
    expect(await page.evaluate(() => "pdfjsWorker" in globalThis)).toBe(false);

    await scrollTo("bottom");
    await painted(COUNT);
    await expect.poll(async () => (await drawn(COUNT)).text).toContain(`Page ${COUNT} of ${COUNT}`);
    const end = await drawn(COUNT);
    expect(Math.abs(end.height - (end.width * 842) / 595)).toBeLessThanOrEqual(1);
    expect(isBlue(end.square)).toBe(true);
    // The first page left the band: its canvas and its text are given back, its size kept.
    await expect.poll(async () => (await drawn(1)).loaded).toBe("false");
    const released = await drawn(1);
    expect(released.canvasWidth).toBe(0);
    expect(released.text).toBe("");
    expect(released.height).toBe(first.height);
    expect(await reader().locator('[data-part="page"][data-loaded="true"]').count()).toBeLessThan(10);
    await sharp.close();
  });

  it("paints again at the column's new width when the window narrows", async () => {
    const sharp = await openAttachment("report.pdf", PDF);
    await painted(1);
    const wide = await drawn(1);
    await page.setViewportSize({ width: 600, height: 800 });
    await expect.poll(async () => (await drawn(1)).width).toBeLessThan(wide.width - 100);
    await expect
      .poll(async () => {
        const now = await drawn(1);
        return Math.abs(now.canvasWidth - now.width * 2) <= 2 && isBlue(now.square);
      })
      .toBe(true);
    await sharp.close();
  });

  it("says why a file that is not a PDF could not be opened", async () => {
    const sharp = await openAttachment("broken.pdf", "this is not a PDF at all");
    const alert = reader().locator('[role="alert"]');
    await alert.waitFor();
    expect((await alert.textContent())!.trim().length).toBeGreaterThan(0);
    expect(await reader().locator('[data-part="page"]').count()).toBe(0);
    await sharp.close();
  });
});

describe("the issue report on the settings screen", () => {
  interface Reports {
    sent: Array<Record<string, unknown>>;
    failNext(answer: FakeAnswer): void;
  }
  const card = () => page.locator('[data-component="ReportIssueCard"]');
  const alreadySent = () => card().locator('[data-part="already-sent"] li > span:first-child').allTextContents();
  const send = () => card().getByRole("button", { name: "Send it" });

  it("needs both texts, lists the last five reports and adds the one just sent", async () => {
    serve(SOME);
    const reports = installIssueReports(
      fake,
      Array.from({ length: 6 }, (_, i) => ({ title: `Report ${i + 1}` })),
    ) as Reports;
    await open("/settings");
    await page.getByRole("button", { name: "Report an issue" }).click();
    await expect.poll(alreadySent).toEqual(["Report 6", "Report 5", "Report 4", "Report 3", "Report 2"]);
    expect(fake.requests("GET", "/api/issue-reports/mine").map((r) => r.query.limit)).toEqual(["5"]);
    expect(await card().textContent()).toContain("Alt+Shift+R opens this from anywhere.");
    // Both texts are needed here, so the card does not offer a blank report.
    expect(await card().textContent()).not.toContain("send it blank");

    expect(await send().isDisabled()).toBe(true);
    await card().getByLabel("An idea").check();
    await card().locator('[data-affordance-id="issue-report-title"]').fill("  Dark mode  ");
    expect(await send().isDisabled()).toBe(true);
    await card().locator('[data-affordance-id="issue-report-body"]').fill("   ");
    expect(await send().isDisabled()).toBe(true);

    // A failure keeps the form and shows the service's words.
    reports.failNext({ status: 422, json: { detail: "That report is too long." } });
    await card().locator('[data-affordance-id="issue-report-body"]').fill("Please add one. ");
    await send().click();
    await expect.poll(() => card().locator('[role="alert"]').textContent()).toBe("That report is too long.");

    await card().locator('[data-affordance-id="issue-report-body"]').press("Control+Enter");
    await card().locator('[data-part="sent"]').waitFor();
    expect(await card().locator('[data-part="sent"]').textContent()).toBe(
      "Got it, thank you. Someone reads every one of these.",
    );
    expect(reports.sent.at(-1)).toMatchObject({
      kind: "idea",
      title: "Dark mode",
      body: "Please add one.",
      platform: "web",
    });
    await expect.poll(alreadySent).toEqual(["Dark mode", "Report 6", "Report 5", "Report 4", "Report 3"]);

    await card().getByRole("button", { name: "Report something else" }).click();
    expect(await card().locator('[data-affordance-id="issue-report-title"]').inputValue()).toBe("");
    expect(await send().isDisabled()).toBe(true);
  });
});

describe("the group tour", () => {
  const tour = () => page.locator('[data-component="PellochTour"]');
  const step = () => tour().getAttribute("data-step");
  const words = () => tour().locator('[data-component="GuideCard"] .guide-sr-only').textContent();
  const walks = () =>
    fake.requests("POST", "/api/user-profile/walkthrough").map((r) => {
      const { part, status } = JSON.parse(r.body) as { part: string; status: string };
      return `${part}:${status}`;
    });
  const PENDING = { walkthrough: { community_id: "g1", group: "pending", space: "pending" }, new_look: "owed" };
  // A picture that always loads, so the face shows the member's own picture.
  const ANA_PICTURE =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
  const SOME_MEMBERS = [
    { user_id: "u1", status: "active", user: { id: "u1", display_name: "Ada" } },
    { user_id: "u2", status: "active", user: { id: "u2", display_name: "Ana Ruiz", avatar_url: ANA_PICTURE } },
    { user_id: "u3", status: "left", user: { id: "u3", display_name: "Cy" } },
    { user_id: "u4", status: "active", user: { id: "u4", username: "bo" } },
  ];
  /** The faces beside the group line, by name, and the "+" count after them. */
  const faces = () =>
    tour()
      .locator('[data-component="GuideCard"]')
      .evaluate((card) => ({
        names: [...card.querySelectorAll('[data-part="member-faces"] [data-component="Avatar"]')].map(
          (a) => a.querySelector("img")?.alt ?? a.querySelector('[role="img"]')?.getAttribute("aria-label") ?? null,
        ),
        rest: card.querySelector('[data-part="member-rest"]')?.textContent ?? null,
        aside: !!card.querySelector('[data-part="aside"]'),
      }));

  function groupFacts(showcase: FakeAnswer, members: unknown[] = SOME_MEMBERS) {
    fake.on("GET", "/api/communities/g1/coach/profile", { json: { name: "Mo" } });
    fake.on("GET", "/api/communities/g1/members", { json: members });
    fake.on("GET", "/api/communities/g1/walkthrough/showcase", showcase);
    fake.on("POST", "/api/user-profile/walkthrough", { status: 204 });
    fake.on("POST", "/api/user-profile/new-look", { status: 204 });
  }

  it("walks the group, then the user's space, records each part, and only then lets the new look show", async () => {
    fake.reset();
    const { own } = await pageFor({}, { profile: PENDING });
    groupFacts({ json: { kind: "channel", channel_id: "c-gen", line: "Our plans live here." } });
    await open("/social/g1");
    await tour().waitFor({ state: "attached" });
    await expect.poll(words).toBe("Hi, I'm Mo. I help this whole group.");
    expect((await faces()).aside).toBe(false);
    // The new look waits while a group tour is pending.
    expect(await page.locator('[data-component="NewLookTour"]').count()).toBe(0);
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("This is Tango with Ana and bo.");
    // The other active members' faces sit beside the line: not the user's, not the one who left.
    expect(await faces()).toEqual({ names: ["Ana Ruiz", "bo"], rest: null, aside: true });
    expect(
      await tour().locator('[data-component="GuideCard"] [data-part="member-faces"] img').first().getAttribute("src"),
    ).toBe(ANA_PICTURE);
    const line = await tour()
      .locator('[data-component="GuideCard"]')
      .evaluate((card) => {
        const text = card.querySelector(".guide-card-text")!.getBoundingClientRect();
        const aside = card.querySelector('[data-part="member-faces"]')!.getBoundingClientRect();
        return { besideText: aside.left >= text.right, sameRow: Math.abs(aside.top - text.top) <= 1 };
      });
    expect(line).toEqual({ besideText: true, sameRow: true });
    await tour().getByRole("button", { name: "Next" }).click();
    // The showcased channel and the add button are not on this page: each moves on by itself.
    await expect.poll(step).toBe("showcase");
    await expect.poll(step, { timeout: 8_000 }).toBe("to-space");
    expect(await words()).toBe("Tap here for your space. Pelloch, your own assistant, is there.");
    expect(await tour().getByRole("button", { name: "Next" }).count()).toBe(0);
    await page.locator('[data-affordance-id="rail-your-space"]').click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    await expect.poll(walks).toEqual(["group:done"]);
    // The greeting stands over the chat-home anchor of the empty general chat.
    await expect.poll(words).toBe("Hi, I'm Pelloch, your own assistant. This is where I live.");
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("Type here anytime to talk to me.");
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("Tap here to power me up.");
    await page.locator('[data-affordance-id="your-space-integrations"]').click();
    await expect.poll(words).toBe("Connect your tools so I can do more for you.");
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("Tap here to come back to me.");
    await page.locator('[data-affordance-id="your-space-general"]').click();
    await expect.poll(words).toBe("Questions? I'm right here.");
    await tour().getByRole("button", { name: "Got it" }).click();
    // The figure dives into the composer and the tour is over.
    await expect.poll(() => tour().count()).toBe(0);
    await expect.poll(walks).toEqual(["group:done", "space:done"]);
    await page.locator('[data-component="NewLookTour"]').waitFor({ state: "attached" });
    await own.close();
  });

  it("offers the first showcase's choices, posts the pick to the group chat, says when it failed, and Skip ends it all", async () => {
    fake.reset();
    const { own } = await pageFor({}, { profile: PENDING });
    let sends = 0;
    fake.on("POST", "/api/communities/g1/chat/messages", () =>
      ++sends === 1 ? { status: 500 } : { json: { id: "m1" } },
    );
    const crowd = ["Ada", "Bea", "Cal", "Dee", "Eve", "Fay", "Gus", "Hal"].map((name, i) => ({
      user_id: `u${i + 1}`,
      status: "active",
      user: { id: `u${i + 1}`, display_name: name },
    }));
    groupFacts(
      {
        json: {
          kind: "first",
          lead: "Groups like this keep a plan.",
          choices: [{ label: "A trip plan", ask: "@coach make us a trip plan" }],
        },
      },
      crowd,
    );
    await open("/social/g1");
    await tour().waitFor({ state: "attached" });
    await tour().getByRole("button", { name: "Next" }).click();
    // Seven others: five faces, then the other two as a count.
    await expect.poll(words).toBe("This is Tango with Bea, Cal and 5 others.");
    expect(await faces()).toEqual({ names: ["Bea", "Cal", "Dee", "Eve", "Fay"], rest: "+2", aside: true });
    await tour().getByRole("button", { name: "Next" }).click();
    await expect
      .poll(words)
      .toBe("Groups like this keep a plan. Pick one and I'll build it, then keep it current as you all talk.");
    await expect.poll(() => tour().getByRole("button", { name: "Something else…" }).count()).toBe(1);
    await tour().getByRole("button", { name: "A trip plan" }).click();
    await expect.poll(words).toBe("That didn't reach the group. Pick one again, or tell me something else.");
    await tour().getByRole("button", { name: "A trip plan" }).click();
    await expect.poll(words).toBe("On it. It shows up in the group when it's ready, and I keep it current.");
    const sent = fake.requests("POST", "/api/communities/g1/chat/messages").map((r) => JSON.parse(r.body));
    expect(sent.map((b) => b.body)).toEqual(["@coach make us a trip plan", "@coach make us a trip plan"]);
    expect(typeof sent[0].client_message_id).toBe("string");
    await tour().getByRole("button", { name: "Skip", exact: true }).click();
    await expect.poll(() => tour().count()).toBe(0);
    await expect.poll(walks).toEqual(["all:skipped"]);
    await own.close();
  });

  it("shows no faces beside the group line when the user is its only active member", async () => {
    fake.reset();
    const { own } = await pageFor({}, { profile: PENDING });
    groupFacts({ status: 404 }, [SOME_MEMBERS[0], SOME_MEMBERS[2]]);
    await open("/social/g1");
    await tour().waitFor({ state: "attached" });
    await tour().getByRole("button", { name: "Next" }).click();
    await expect.poll(words).toBe("This is Tango.");
    expect(await faces()).toEqual({ names: [], rest: null, aside: false });
    await own.close();
  });
});

describe("the overlaying columns by touch and by keyboard", () => {
  const WIDTHS = [360, 390, 800, 1200];
  /** Every control of the columns that lies partly outside the window, by its name. */
  const offScreen = () =>
    page.locator('[data-component="SpacesColumns"]').evaluate((columns) =>
      [...columns.querySelectorAll<HTMLElement>("a[href], button")]
        .filter((el) => {
          const r = el.getBoundingClientRect();
          return r.width > 0 && (r.left < 0 || r.right > window.innerWidth + 0.5);
        })
        .map((el) => el.getAttribute("aria-label") ?? el.textContent),
    );
  const inside = (selector: string) =>
    page.evaluate((s) => !!document.querySelector(s)?.contains(document.activeElement), selector);
  const columnsShown = () => page.locator('[data-component="SpacesColumns"]').count();
  const within = async (selector: string) => {
    const box = (await page.locator(selector).boundingBox())!;
    const width = page.viewportSize()!.width;
    return box.x >= 0 && box.x + box.width <= width;
  };

  it.each(WIDTHS)(
    "at %i px a tap opens them, every control is on screen, the scrim and the current row close them",
    async (width) => {
      const touch = await newContext(browser, { hasTouch: true, isMobile: width < 450 });
      await touch.context.addInitScript((token) => {
        localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
      }, TOKEN);
      page = await touch.context.newPage();
      serve(WORK);
      await open("/pursuits/p1", width);
      await expect.poll(() => layoutAttr("overlay")).toBe("true");
      await page.locator('[data-component="SpacesEdge"]').tap();
      await column().locator('[data-affordance-id="pursuit-p1"]').waitFor();
      expect(await offScreen()).toEqual([]);

      // The gear's menu and a row's menu open on screen.
      await page.getByRole("button", { name: /^Account menu/ }).tap();
      await page.getByRole("menuitem", { name: "Settings" }).waitFor();
      expect(await within('[role="menu"][aria-label="Account"]')).toBe(true);
      await page.getByRole("button", { name: /^Account menu/ }).tap();
      await page.getByRole("button", { name: "More for Learn to sail" }).tap();
      await page.getByRole("menuitem", { name: "Rename" }).waitFor();
      expect(await within('[data-component="ContextMenu"]')).toBe(true);
      await page.keyboard.press("Escape");

      // The scrim beside the columns can be reached and closes them.
      const scrim = page.locator('[data-component="SpacesScrim"]');
      const right = { x: width - 10, y: 400 };
      expect(
        await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.getAttribute("data-component"), right),
      ).toBe("SpacesScrim");
      await scrim.tap({ position: right });
      await expect.poll(columnsShown).toBe(0);

      // Tapping the row of the page already open closes them too.
      await page.locator('[data-component="SpacesEdge"]').tap();
      await column().locator('[data-affordance-id="pursuit-p1"]').tap();
      await expect.poll(columnsShown).toBe(0);
      await touch.context.close();
    },
  );

  it.each(WIDTHS)(
    "at %i px Tab opens them, never reaches the content under them, and Escape hands focus to the content",
    async (width) => {
      // A chat other than the general one: its columns overlay at every width, and its composer
      // gives the content controls that Tab could wander into.
      serve({ ...WORK, chats: [{ id: "c2", title: "Trip plans" }] });
      fake.on("GET", /^\/api\/conversations\/c2\/messages/, { json: [] });
      fake.on("GET", "/api/conversations/c2", { json: { id: "c2", title: "Trip plans" } });
      await open("/chat/c2", width);
      await page.locator('[data-component="ContentSheet"] textarea').first().waitFor();
      await expect.poll(() => layoutAttr("overlay")).toBe("true");
      await page.keyboard.press("Tab");
      await column().waitFor();
      expect(await inside('[data-component="SpacesColumns"]')).toBe(true);
      // The content under them is out of reach altogether, also of a screen reader's cursor.
      expect(
        await page.evaluate(() => {
          const field = document.querySelector<HTMLElement>('[data-component="ContentSheet"] textarea')!;
          field.focus();
          return document.activeElement === field;
        }),
      ).toBe(false);
      // Read at once: while the columns show, focus is never on the content they cover.
      const coveredFocus = () =>
        page.evaluate(() => {
          const shown = !!document.querySelector('[data-component="SpacesColumns"]');
          const content = document.querySelector('[data-component="ContentSheet"]');
          return { shown, onContent: shown && !!content?.contains(document.activeElement) };
        });
      let ranOff = false;
      for (let i = 0; i < 60 && !ranOff; i++) {
        await page.keyboard.press("Tab");
        const { shown, onContent } = await coveredFocus();
        expect(onContent).toBe(false);
        ranOff = !shown;
      }
      expect(ranOff).toBe(true);
      {
        // Tab ran off the end of the columns: they hid, and focus is on the content as a whole,
        // not on a control that lay under them.
        expect(
          await page.evaluate(
            () => document.activeElement?.getAttribute("data-component") ?? document.activeElement?.tagName,
          ),
        ).toMatch(/^(ContentSheet|BODY)$/);
        await page.locator('[data-component="SpacesEdge"]').focus();
        await column().waitFor();
      }
      await page.keyboard.press("Escape");
      await expect.poll(columnsShown).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.getAttribute("data-component"))).toBe("ContentSheet");
    },
  );
});

describe("the application field", () => {
  // The interface store's version (UI_STORE_VERSION), so the stored state is read as it stands.
  const UI_STORE_VERSION = 5;
  /** Stores the appearance as the settings screen would have left it. */
  const appearance = (texture: string, scope: string) =>
    context.addInitScript(
      ({ texture, scope, version }) => {
        localStorage.setItem(
          "orrivale-ui",
          JSON.stringify({ state: { theme: "dark", texture, textureScope: scope }, version }),
        );
      },
      { texture, scope, version: UI_STORE_VERSION },
    );
  const backgroundImage = (selector: string) =>
    page
      .locator(selector)
      .first()
      .evaluate((el) => getComputedStyle(el).backgroundImage);

  it.each([
    { scope: "field", textured: '[data-component="GlobalLayout"]', plain: '[data-part="sheet-body"]' },
    { scope: "sheet", textured: '[data-part="sheet-body"]', plain: '[data-component="GlobalLayout"]' },
  ])("in the dark theme the page is its own paper, and the grid texture shows behind the $scope", async (c) => {
    await appearance("grid", c.scope);
    serve(SOME);
    await open("/integrations");
    await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
    // The dark paper (#2e2e2e), not the browser's black canvas, beside and under every screen.
    const paper = await page.evaluate(() => {
      const value = getComputedStyle(document.body).backgroundColor;
      const srgb = value.match(/^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)\)$/);
      return srgb ? srgb.slice(1).map((v) => Math.round(Number(v) * 255)) : value;
    });
    expect(paper).toEqual([46, 46, 46]);
    expect(await backgroundImage(c.textured)).toContain("linear-gradient");
    expect(await backgroundImage(c.plain)).toBe("none");
  });
});
