// Screen-reader and keyboard use of every built screen in Chromium against the fake service:
// axe-core finds no serious or critical fault at desktop and phone width, and Tab never leaves
// the topmost modal overlay for the page behind it.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "a11y", "5e0c71b2d4"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

function serve() {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, {
    json: [
      {
        id: "m1",
        role: "assistant",
        content: "Hello, Ada. What shall we work on?",
        created_at: "2026-12-20T10:00:00Z",
      },
    ],
  });
  fake.on("GET", "/api/conversations/", { json: [{ id: "c2", title: "Trip plans", kind: "assistant" }] });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", { json: [{ id: "g1", name: "Tango", membership_status: "active" }] });
  fake.on("GET", "/api/dms/conversations", {
    json: [{ id: "d1", peer: { id: "u2", name: "Grace" }, last_message: { content: "See you", sender_id: "u2" } }],
  });
  fake.on("GET", "/api/pursuits", { json: [{ id: "p1", title: "Learn to sail" }] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [], sections: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, { json: { channels: [], sections: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
}

let page: Page;

async function signedIn() {
  serve();
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
}

const seriousFindings = () => seriousAxeFindings(page);

async function openAt(path: string, width: number, height = 800) {
  await page.setViewportSize({ width, height });
  await page.goto(`${fake.origin}${path}`);
}

/** Slides the overlaying columns in on a phone, as a tap on the edge strip does. */
async function revealColumns() {
  await page.locator('[data-component="SpacesEdge"]').dispatchEvent("click");
  await page.locator('[data-component="SpacesColumns"]').waitFor();
}

const SIGNED_IN: Array<{
  name: string;
  path: string;
  ready: string;
  admin?: boolean;
  open?: (page: Page) => Promise<void>;
}> = [
  { name: "the general chat", path: "/chat/gen-1", ready: '[data-component="ChatScreen"]' },
  { name: "a screen not in this build", path: "/integrations", ready: '[data-component="ContentSheet"]' },
  {
    name: "the messages column",
    path: "/chat?filter=people",
    ready: '[data-component="ContentSheet"]',
    open: async (p) => {
      if ((p.viewportSize()?.width ?? 0) < 1024) await revealColumns();
      await p.locator('[data-component="MessagesColumn"]').waitFor();
    },
  },
  { name: "settings", path: "/settings", ready: '[data-screen="Settings"], [data-component="SettingsScreen"]' },
  { name: "the admin console", path: "/admin", ready: '[data-component="AdminHome"] li', admin: true },
  {
    name: "the admin's account table",
    path: "/admin/users",
    ready: '[data-component="UserAdminDashboard"] tbody tr',
    admin: true,
  },
  {
    name: "the quick switcher",
    path: "/chat/gen-1",
    ready: '[data-component="ChatScreen"]',
    open: async (p) => {
      await p.keyboard.press("Control+k");
      await p.locator('[data-component="QuickSwitcher"] [role="option"]').first().waitFor();
    },
  },
  {
    name: "the issue dialog",
    path: "/chat/gen-1",
    ready: '[data-component="ChatScreen"]',
    open: async (p) => {
      await p.keyboard.press("Alt+Shift+R");
      await p.locator('[data-component="ReportIssueDialog"]').waitFor();
    },
  },
];

describe("axe-core over every built screen", () => {
  describe.each([
    { width: 1200, height: 800 },
    { width: 390, height: 844 },
  ])("at $width × $height", ({ width, height }) => {
    it.each(SIGNED_IN)("$name", async ({ path, ready, admin, open }) => {
      await signedIn();
      if (admin) installAdmin(fake, { token: TOKEN, admin: USER, users: [{ user_id: "u2", display_name: "Bo" }] });
      await openAt(path, width, height);
      await page.locator(ready).first().waitFor();
      await open?.(page);
      expect(await seriousFindings()).toEqual([]);
    });

    it("the account menu, open", async () => {
      await signedIn();
      await openAt("/integrations", width, height);
      if (width < 1024) await revealColumns();
      await page.getByRole("button", { name: /^Account menu/ }).click();
      await page.getByRole("menuitem", { name: "Settings" }).waitFor();
      expect(await seriousFindings()).toEqual([]);
    });

    it("the landing for a stranger", async () => {
      fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
      page = await context.newPage();
      await page.addInitScript(() => sessionStorage.setItem("orrivale.onboarding.introSeen", "1"));
      await openAt("/", width, height);
      await page.locator('[data-component="InviteGate"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });
  });
});

/** Presses Tab `times` times and reports whether focus was ever outside `inside`. */
async function tabbingLeaves(inside: string, times: number, shift = false): Promise<string[]> {
  const outside: string[] = [];
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(shift ? "Shift+Tab" : "Tab");
    const where = await page.evaluate((selector) => {
      const active = document.activeElement;
      if (active && document.querySelector(selector)?.contains(active)) return null;
      return active
        ? `${active.tagName.toLowerCase()}${active.getAttribute("aria-label") ? `[${active.getAttribute("aria-label")}]` : ""}`
        : "nothing";
    }, inside);
    if (where) outside.push(where);
  }
  return outside;
}

describe("modal overlays keep Tab inside", () => {
  beforeEach(signedIn);

  it.each([
    { name: "the quick switcher", keys: "Control+k", dialog: '[role="dialog"]:has([data-component="QuickSwitcher"])' },
    {
      name: "the issue dialog",
      keys: "Alt+Shift+R",
      dialog: '[role="dialog"]:has([data-component="ReportIssueDialog"])',
    },
  ])("$name, forwards and backwards round both ends", async ({ keys, dialog }) => {
    await openAt("/chat/gen-1", 1200);
    await page.locator('[data-component="ChatScreen"]').waitFor();
    await page.keyboard.press(keys);
    await page.locator(dialog).waitFor();
    expect(await tabbingLeaves(dialog, 12)).toEqual([]);
    expect(await tabbingLeaves(dialog, 12, true)).toEqual([]);
  });

  it("a kit dialog opened from a row menu (rename)", async () => {
    await openAt("/integrations", 1200);
    await page.getByRole("button", { name: "More for Learn to sail" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const dialog = '[role="dialog"]';
    await page.locator(dialog).waitFor();
    expect(await tabbingLeaves(dialog, 8)).toEqual([]);
    expect(await tabbingLeaves(dialog, 8, true)).toEqual([]);
  });

  it("Escape or the backdrop keep the typed report as a draft", async () => {
    await openAt("/chat/gen-1", 1200);
    await page.locator('[data-component="ChatScreen"]').waitFor();
    const title = page.locator('[data-affordance-id="issue-report-title"]');
    const body = page.locator('[data-affordance-id="issue-report-body"]');
    await page.keyboard.press("Alt+Shift+R");
    await title.fill("The list jumps");
    await body.fill("Scrolling up in a long chat");
    await page.keyboard.press("Escape");
    await expect.poll(() => title.count()).toBe(0);
    await page.keyboard.press("Alt+Shift+R");
    expect(await title.inputValue()).toBe("The list jumps");
    expect(await body.inputValue()).toBe("Scrolling up in a long chat");
    await page.locator('[data-component="Modal"]').click({ position: { x: 5, y: 5 } });
    await expect.poll(() => title.count()).toBe(0);
    await page.keyboard.press("Alt+Shift+R");
    expect(await title.inputValue()).toBe("The list jumps");
  });
});
