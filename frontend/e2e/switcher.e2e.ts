// The quick switcher on its fixture page against the fake service: the sectioned form, the
// "New bookmark" action with its hint on each platform, and the warming of highlighted rows; and
// the phone top bar beside it.
import type { BrowserContext, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { browser, context, fake, newContext, openFixture, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["sess", "switcher", "41d07c2e9a"].join("_");
const MAC_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
const at = (minutes: number) => new Date(Date.UTC(2026, 11, 20, 10, minutes)).toISOString();

interface Lists {
  groups?: unknown[];
  dms?: unknown[];
  pursuits?: unknown[];
  channels?: Record<string, unknown>;
}

function serve(lists: Lists) {
  fake.signIn({ token: TOKEN, user: { id: "u1", name: "Ada", has_app_access: true } });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", { json: lists.groups ?? [] });
  fake.on("GET", "/api/dms/conversations", { json: lists.dms ?? [] });
  fake.on("GET", "/api/pursuits", { json: lists.pursuits ?? [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, (req) => ({
    json: lists.channels?.[req.path.split("/")[3]!] ?? { channels: [], sections: [] },
  }));
}

async function signedIn(ctx: BrowserContext): Promise<Page> {
  await ctx.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  return ctx.newPage();
}

let page: Page;
beforeEach(async () => {
  page = await signedIn(context);
});

const sections = () =>
  page
    .locator('[data-component="QuickSwitcher"] section')
    .evaluateAll((els) =>
      els.map((el) => [
        el.querySelector("h3")?.textContent,
        [...el.querySelectorAll('[role="option"] > span:first-child')].map((r) => r.textContent),
      ]),
    );
const where = () => page.getByTestId("where").textContent();
const query = () => page.locator('[data-affordance-id="quick-switcher-query"]');
const bookmarkRow = () => page.locator('[data-switch-key="action:new-bookmark"]');

const GROUPS = [
  { id: "g1", name: "Knitting", membership_status: "active", last_active_at: at(1) },
  { id: "g2", name: "Tango", membership_status: "active", last_active_at: at(30) },
];
const TANGO_CHANNELS = {
  chat_channel_id: "c-chat",
  channels: [
    { id: "c-chat", name: "chat", kind: "text" },
    { id: "c-gen", name: "general", kind: "text", unread_count: 3 },
    { id: "c-quiet", name: "quiet", kind: "text" },
  ],
};

describe("the sectioned switcher", () => {
  it("groups the rows by space, five at most besides the actions, and opens a channel found by group and name", async () => {
    serve({
      groups: GROUPS,
      dms: [{ id: "d1", peer: { display_name: "Bo" }, last_message_at: at(5) }],
      pursuits: Array.from({ length: 7 }, (_, i) => ({ id: `p${i}`, title: `Pursuit ${i}` })),
      channels: { g2: TANGO_CHANNELS },
    });
    await openFixture(page, fake, "?switcher&layout=home");
    await expect.poll(() => query().getAttribute("placeholder")).toBe("Pursuits, chats, DMs and groups");
    await expect.poll(sections).toEqual([
      [
        "Your space",
        ["New chat with Pelloch", "Start a pursuit", "New bookmark", ...[0, 1, 2, 3, 4].map((i) => `Pursuit ${i}`)],
      ],
      ["Direct messages", ["Bo"]],
      // The most recently active group first; its own row gives way to its Chat channel, and
      // only channels with unread messages join it.
      ["Tango", ["general", "Chat"]],
      ["Knitting", ["Chat"]],
    ]);
    expect(await bookmarkRow().locator('[data-part="hint"]').textContent()).toBe("Ctrl+Shift+K");

    await query().fill("ta ge");
    await expect.poll(sections).toEqual([["Tango", ["general"]]]);
    await query().press("Enter");
    await expect.poll(where).toBe("/social/g2?channel=c-gen");
    expect(await page.locator('[data-component="QuickSwitcher"]').count()).toBe(0);
  });
});

describe("the New bookmark action", () => {
  it.each([
    ["Linux", "Ctrl+Shift+K", undefined],
    ["a Mac", "⌘⇧K", MAC_UA],
  ])("on %s shows its shortcut as %s and asks for a bookmark instead of moving", async (_os, hint, userAgent) => {
    serve({});
    const own = userAgent ? await newContext(browser, { userAgent }) : null;
    if (own) page = await signedIn(own.context);
    await openFixture(page, fake, "?switcher");
    await bookmarkRow().waitFor();
    expect(await bookmarkRow().locator('[data-part="hint"]').textContent()).toBe(hint);
    const before = await where();
    await query().fill("new bookm");
    await expect
      .poll(() => page.locator('[role="option"]').first().getAttribute("data-switch-key"))
      .toBe("action:new-bookmark");
    await query().press("Enter");
    await expect.poll(() => page.evaluate(() => (window.__orr.switcher as { bookmarks: number }).bookmarks)).toBe(1);
    expect(await page.locator('[data-component="QuickSwitcher"]').count()).toBe(0);
    expect(await where()).toBe(before);
    await own?.context.close();
  });
});

describe("warming", () => {
  it("loads a row held highlighted for 150 ms, each once and six per opening", async () => {
    serve({
      dms: Array.from({ length: 8 }, (_, i) => ({
        id: `d${i + 1}`,
        peer: { display_name: `Peer ${i + 1}` },
        last_message_at: at(50 - i),
      })),
    });
    await page.clock.install();
    await openFixture(page, fake, "?switcher");
    await page.locator('[data-switch-key="dm:d8"]').waitFor();
    // From here on the page's time moves only when the test moves it.
    await page.clock.pauseAt(Date.now() + 5_000);
    const warmed = () =>
      page.evaluate(() => (window.__orr.switcher as { warmed: Array<{ key: string }> }).warmed.map((w) => w.key));
    const press = async (key: string, times = 1) => {
      for (let i = 0; i < times; i++) await query().press(key);
    };

    // The first rows are the actions: nothing to warm there.
    await page.clock.runFor(500);
    expect(await warmed()).toEqual([]);
    await press("ArrowDown", 3);
    await page.clock.runFor(149);
    expect(await warmed()).toEqual([]);
    await page.clock.runFor(2);
    await expect.poll(warmed).toEqual(["dm:d1"]);

    // Passing rows quickly warms none of them; coming back to a warmed one does nothing.
    await press("ArrowDown", 2);
    await page.clock.runFor(200);
    await press("ArrowUp");
    await page.clock.runFor(200);
    await press("ArrowUp");
    await page.clock.runFor(200);
    await expect.poll(warmed).toEqual(["dm:d1", "dm:d3", "dm:d2"]);
    for (let i = 0; i < 6; i++) {
      await press("ArrowDown");
      await page.clock.runFor(200);
    }
    // d4, d5 and d6 make six; d7 and d8 wait for the next opening.
    expect(await warmed()).toEqual(["dm:d1", "dm:d3", "dm:d2", "dm:d4", "dm:d5", "dm:d6"]);

    await query().press("Escape");
    await expect.poll(() => page.locator('[data-component="QuickSwitcher"]').count()).toBe(0);
    await page.keyboard.press("Control+k");
    await query().waitFor();
    await press("ArrowDown", 10);
    await page.clock.runFor(200);
    await expect.poll(async () => (await warmed()).at(-1)).toBe("dm:d8");
  });
});

describe("the phone top bar", () => {
  it("shows the user's picture beside the page's content and opens the profile", async () => {
    const picture = `${fake.origin}/storage/v1/object/public/avatars/ada.png`;
    fake.signIn({
      token: TOKEN,
      user: { id: "u1", name: "Ada", has_app_access: true },
      profile: { avatar_url: picture },
    });
    await openFixture(page, fake, "?topbar");
    const link = page.getByRole("link", { name: "Open your profile" });
    await link.waitFor();
    // The user's own picture is asked for first; the fake has none, so the letter plate of the name shows.
    await expect.poll(() => fake.log.some((r) => r.path.endsWith("/avatars/ada.png"))).toBe(true);
    await expect.poll(() => link.locator("img").getAttribute("src")).toBe("/avatars/letters/small/A.webp");
    expect(await page.locator('[data-component="MobileTopBar"] [data-testid="page-title"]').textContent()).toBe(
      "Groups",
    );
    await link.click();
    await expect.poll(where).toBe("/profile");
  });
});
