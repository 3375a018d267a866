// Screen-reader and keyboard use of every built screen in Chromium against the fake service:
// axe-core finds no serious or critical fault at desktop and phone width, and Tab never leaves
// the topmost modal overlay for the page behind it.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installCaptures } from "../../tests/fake-service/captures.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installSkillTree } from "../../tests/fake-service/skill-tree.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installReading } from "../../tests/fake-service/reading.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installWorkspaceFiles } from "../../tests/fake-service/workspace-files.mjs";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installResearch } from "../../tests/fake-service/research.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPersonalMail } from "../../tests/fake-service/personal-mail.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCalendar } from "../../tests/fake-service/calendar.mjs";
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
  fake.on("GET", /^\/api\/dms\/conversations\/d1\/messages$/, {
    json: [
      {
        id: "dm1",
        sender_id: "u2",
        body: "See you",
        created_at: "2026-12-20T10:00:00Z",
        reactions: [{ emoji: "👍", count: 1 }],
      },
      { id: "dm2", sender_id: "u1", body: "Bye", created_at: "2026-12-20T10:01:00Z" },
    ],
  });
  fake.on("GET", "/api/dms/blocks", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [{ id: "p1", title: "Learn to sail" }] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [], sections: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, { json: { channels: [], sections: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  const paths = installLearningPaths(fake, { nextId: () => "lp-a11y" });
  paths.seed({ id: "lp-a11y", goal_text: "how espresso extraction works", status: "active" });
  paths.outline("lp-a11y", [{ title: "Grind" }, { title: "Pressure" }]);
  paths.addLessons("lp-a11y", [
    { title: "Why extraction matters", kind: "opening" },
    { title: "Burr sizes", batch_index: 1 },
  ]);
  paths.setStatus("lp-a11y", "active");
  paths.seed({ id: "lp-new", goal_text: "why the sky is dark at night" });
  fake.on("GET", /^\/api\/conversations\/path-chat-[^/]+\/messages/, { json: [] });
  const integrations = installIntegrations(fake);
  integrations.pairing("ABCD", { name: "build-box", platform: "linux" });
  integrations.skills.push({
    id: "s1",
    name: "shell",
    description: "Runs anything",
    status: "blocked",
    review: { summary: "It asks to run commands without approval.", findings: ["runs shell commands"] },
  });
  integrations.mcp.push(
    {
      id: "m1",
      slug: "tools",
      name: "tools",
      url: "https://tools.example.test/mcp",
      status: "ready",
      auth: "oauth",
      enabled: false,
    },
    {
      id: "m2",
      slug: "docs",
      name: "docs",
      url: "https://docs.example.test/mcp",
      status: "needs_sign_in",
      auth: "oauth",
      enabled: false,
    },
  );
  integrations.addFolder({ directory: "/Users/ada/Vault", label: "Vault", device_name: "ada-mac", file_count: 3 });
  integrations.addProject({
    directory: "/w/app",
    harnesses: ["codex"],
    connected: true,
    connected_without_device: true,
    mirrored_sessions: 2,
    sync_remaining: 5,
    processing_status: "ready",
    territory: { topics: [{ title: "Caching", evidence: "A slow page in the app" }], sessions_considered: 3 },
  });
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

/** Waits until the journey's steps have finished fading in, so colours are read as they settle. */
const stepsSettled = (p: Page) =>
  p.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));

const SIGNED_IN: Array<{
  name: string;
  path: string;
  ready: string;
  admin?: boolean;
  open?: (page: Page) => Promise<void>;
}> = [
  { name: "the general chat", path: "/chat/gen-1", ready: '[data-component="ChatScreen"]' },
  { name: "a screen not in this build", path: "/profile", ready: '[data-component="ContentSheet"]' },
  {
    name: "the messages column",
    path: "/chat?filter=people",
    ready: '[data-component="ContentSheet"]',
    open: async (p) => {
      if ((p.viewportSize()?.width ?? 0) < 1024) await revealColumns();
      await p.locator('[data-component="MessagesColumn"]').waitFor();
    },
  },
  { name: "a new learning path", path: "/learn/v4/new", ready: '[data-component="PathV4Create"]' },
  {
    name: "a path's overview with its assistant",
    path: "/learn/v4/lp-a11y",
    ready: '[data-component="JourneyStep"], [data-component="PathTimelineRow"]',
    open: async (p) => {
      await p.locator('[data-component="PathChatDock"], [data-component="AskPellochPill"]').first().waitFor();
      await stepsSettled(p);
    },
  },
  {
    name: "a path's floating chat, open",
    path: "/learn/v4/lp-a11y",
    ready: '[data-component="JourneyStep"], [data-component="PathTimelineRow"]',
    open: async (p) => {
      const float = p.getByRole("button", { name: "Float the chat" });
      if (await float.count()) await float.click();
      await p.getByRole("textbox", { name: "Ask Pelloch" }).press("Enter");
      await p.locator('[data-component="PathChatPanel"] textarea').waitFor();
      await stepsSettled(p);
    },
  },
  { name: "a path's planning room", path: "/learn/v4/lp-new", ready: '[data-component="PathPlanningRoom"]' },
  { name: "a direct-message thread", path: "/chat/dm/d1", ready: '[data-component="DmMessage"]' },
  {
    name: "the new-message dialog",
    path: "/chat?filter=people&compose=1",
    ready: '[data-component="NewMessageDialog"]',
  },
  {
    name: "the integrations, a vault panel open",
    path: "/integrations?app=obsidian",
    ready: '[data-component="ObsidianVaultsCard"] li',
  },
  {
    name: "the integrations, a coding-agent panel open",
    path: "/integrations?app=codex",
    ready: '[data-component="LearningTerritoryReview"] [aria-pressed]',
  },
  {
    name: "the integrations, the MCP servers open",
    path: "/integrations?app=mcp",
    ready: '[data-component="McpServerRow"] [role="switch"]',
  },
  {
    name: "the integrations, the skills open",
    path: "/integrations?app=skills",
    ready: '[data-component="SkillsCard"] [data-skill]',
  },
  {
    name: "a sync device to approve",
    path: "/connect-device?code=abcd",
    ready: '[data-component="ConnectDevice"] [data-code]',
  },
  {
    name: "an incomplete pairing link",
    path: "/connect/chrome?nonce=12",
    ready: '[data-component="ConnectChrome"] h1',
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
      await openAt("/profile", width, height);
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

/** The bookmarks and the atlas with content in them, for the checks below. */
function serveBookmarksAndAtlas() {
  const events = fake.eventStream("/api/events");
  const captures = installCaptures(fake, { events });
  captures.seed({
    id: "k1",
    content: "Attention is all you need",
    url: "https://example.org/paper",
    content_type: "mixed",
    waypoints: ["ML"],
  });
  captures.seed({ id: "k2", content: "Backprop notes", waypoints: ["ml", "lesson:v3:p1:c1:backprop"] });
  installSkillTree(fake, {
    events,
    atlas: {
      domains: [{ id: "cook", label: "Cooking", accent: "orange", seed: 2, position_x: 400, position_y: 340 }],
      skills: [
        { id: "knife", domain_id: "cook", name: "Knife skills", state: "mastered", level: 2 },
        { id: "stock", domain_id: "cook", name: "Stocks", state: "learning", prereq_id: "knife" },
      ],
      gaps: [],
      suggestions: [],
      intersectional: [],
    },
  });
}

const BOOKMARK_SCREENS: Array<{ name: string; path: string; ready: string; open?: (page: Page) => Promise<void> }> = [
  { name: "the bookmarks with one open", path: "/captures/k1", ready: '[data-component="CaptureDetailPane"]' },
  {
    name: "the bookmark composer",
    path: "/captures",
    ready: '[data-component="CapturesHome"]',
    open: async (p) => {
      await p.getByRole("button", { name: "Save a link" }).click();
      await p.locator('[data-component="CaptureCreateDialog"]').waitFor();
    },
  },
  { name: "the skill atlas", path: "/skills", ready: '[data-component="SkillAtlasCanvas"]' },
];

describe("axe-core over the bookmarks and the atlas", () => {
  describe.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 1200, height: 800, colorScheme: "dark" as const },
    { width: 360, height: 740, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, height, colorScheme }) => {
    it.each(BOOKMARK_SCREENS)("$name", async ({ path, ready, open }) => {
      await signedIn();
      serveBookmarksAndAtlas();
      await page.emulateMedia({ colorScheme });
      await openAt(path, width, height);
      await page.locator(ready).first().waitFor();
      await open?.(page);
      expect(await seriousFindings()).toEqual([]);
    });
  });
});

describe("axe-core over the learning-path screens in the dark", () => {
  it.each(SIGNED_IN.filter((entry) => entry.path.startsWith("/learn/")))("$name", async ({ path, ready, open }) => {
    await signedIn();
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt(path, 1200, 800);
    await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
    await page.locator(ready).first().waitFor();
    await open?.(page);
    expect(await seriousFindings()).toEqual([]);
  });
});

describe("axe-core over the direct-message screens in the dark", () => {
  it.each([
    ["the thread", 360, "/chat/dm/d1", '[data-component="DmMessage"]'],
    ["the thread", 1200, "/chat/dm/d1", '[data-component="DmMessage"]'],
    ["the new-message dialog", 360, "/chat?filter=people&compose=1", '[data-component="NewMessageDialog"]'],
  ])("%s at %i px", async (_name, width, path, ready) => {
    await signedIn();
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt(path, width);
    await page.locator(ready).first().waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(true);
    expect(await seriousFindings()).toEqual([]);
  });
});

describe("axe-core over the integrations in the dark at 360 px", () => {
  it.each(SIGNED_IN.filter((s) => s.path.startsWith("/integrations")))("$name", async ({ path, ready }) => {
    await signedIn();
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt(path, 360, 740);
    await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
    await page.locator(ready).first().waitFor();
    expect(await seriousFindings()).toEqual([]);
    // Nothing sticks out sideways at the narrowest width.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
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

describe("the reader and the workspace file viewer, light and dark", () => {
  function serveReading() {
    const reading = installReading(fake, { user: USER });
    reading.addDoc({
      id: "doc-1",
      title: "Tides",
      markdown: "## Why\n\nThe moon pulls the sea twice a day.\n\n## How\n\nSailors read the tide tables.",
      source_notices: [{ kind: "repeated_pages", pages: [2, 3] }],
    });
    reading.addMyNote("doc-1", { id: "n1", anchor: { exact: "pulls the sea" }, body: "Gravity" });
    reading.annotate("doc-1", [{ id: "a1", anchor: { exact: "tide tables" }, body_md: "Print them." }]);
    installWorkspaceFiles(fake).put({ path: "notes/plan.md", content: "# Plan\n\nStep one." });
  }

  describe.each([
    { width: 1200, scheme: "light" as const },
    { width: 360, scheme: "light" as const },
    { width: 1200, scheme: "dark" as const },
    { width: 360, scheme: "dark" as const },
  ])("at $width px, $scheme", ({ width, scheme }) => {
    beforeEach(async () => {
      await signedIn();
      serveReading();
      await page.emulateMedia({ colorScheme: scheme });
    });

    it("the reader with a note's card open", async () => {
      await openAt("/read/doc-1", width);
      await page.locator('mark[data-reader-id="n1"]').click();
      await page.locator('[data-component="ReaderNoteCard"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });

    it("the reader composing a note", async () => {
      await openAt("/read/doc-1", width);
      const mark = page.locator('mark[data-reader-id="a1"]');
      await mark.waitFor();
      await page.evaluate(() => {
        const p = [...document.querySelectorAll('[data-part="reader-text"] p')].pop()!;
        const range = document.createRange();
        range.setStart(p.firstChild!, 0);
        range.setEnd(p.firstChild!, 7);
        getSelection()!.removeAllRanges();
        getSelection()!.addRange(range);
      });
      await page.getByRole("button", { name: "Add note" }).click();
      await page.locator('[data-component="ReaderComposeCard"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });

    it("the workspace file viewer", async () => {
      await openAt(`/settings?workspace=${encodeURIComponent("notes/plan.md")}`, width);
      await page.locator('[data-component="WorkspaceMarkdown"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });
  });

  it("the reader by keyboard alone: a mark's note opens from the notes index, Escape closes it", async () => {
    await signedIn();
    serveReading();
    await openAt("/read/doc-1", 1200);
    await page.locator('mark[data-reader-id="n1"]').waitFor();
    const entry = page.locator('[data-component="ReaderNotesIndex"] button').first();
    for (let i = 0; i < 30 && !(await entry.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.locator('[data-component="ReaderNoteCard"]').getByText("Gravity").waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator('[data-component="ReaderNoteCard"]').count()).toBe(0);
  });
});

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

  it("the workspace file viewer, forwards and backwards", async () => {
    installWorkspaceFiles(fake).put({ path: "notes/page.html", content: "<button>In the frame</button>" });
    await openAt(`/settings?workspace=${encodeURIComponent("notes/page.html")}`, 1200);
    const dialog = '[data-component="WorkspaceFileReader"]';
    await page.locator(`${dialog} iframe`).waitFor();
    expect(await tabbingLeaves(dialog, 8)).toEqual([]);
    expect(await tabbingLeaves(dialog, 8, true)).toEqual([]);
  });

  it("a kit dialog opened from a row menu (rename)", async () => {
    await openAt("/profile", 1200);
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

describe("the chat's research, plan, mail and voice cards and the overlays, light and dark", () => {
  const started = "2026-12-20T09:50:00Z";
  /** The general conversation's reply carries a research job, a path and a voice session. */
  function serveChatCards() {
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, {
      json: [
        { id: "m0", role: "user", content: "Find me a sailing club", created_at: "2026-12-20T09:59:00Z" },
        {
          id: "m1",
          role: "assistant",
          content: "Here is what I found. [[ref:voice_session:v1|Practice call]]",
          created_at: "2026-12-20T10:00:00Z",
          tool_calls: [
            { tool: "browser_research", status: "completed", data: { research_job_id: "j1" } },
            { tool: "browser_research", status: "completed", data: { research_job_id: "j2" } },
            { tool: "create_learning_path", status: "completed", data: { path_id: "lp-a11y" } },
          ],
        },
      ],
    });
    const research = installResearch(fake);
    research.put({
      id: "j1",
      status: "paused",
      pause_kind: "children",
      parts: {
        items: [
          { id: "p1", name: "Clubs", status: "stuck", host: "club.example", started_at: started, reason: "No answer" },
          { id: "p2", name: "Prices", status: "done", pages: 3, found: "Two clubs", sources: [{ host: "a.example" }] },
        ],
      },
    });
    research.put({
      id: "j2",
      status: "completed",
      workspace_path: "sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md",
      findings: { items: [{ text: "The harbour club takes beginners.", url: "https://club.example/join" }] },
      outreach_drafts: [{ id: "d1", subject: "Joining" }],
    });
    research.put({ id: "j3", status: "paused", pause_kind: "sign_in", site: "x", saved_sign_in: "waiting_for_code" });
    research.watch("j1", {
      watch_state: "live",
      controller: "agent",
      live_url: `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/page`,
      viewer_id: "v1",
    });
    fake.on("GET", /^\/__remote\//, {
      headers: { "Content-Type": "text/html" },
      body: "<title>Club</title><p>Club page</p>",
    });
    fake.on("GET", "/api/pelloch/voice-sessions/v1", {
      json: { ended: true, transcript: "Them: Hi\nVoice agent: Hello" },
    });
    const paths = installLearningPaths(fake);
    paths.seed({ id: "lp-a11y", goal_text: "Learn to sail", status: "planning" });
    paths.outline("lp-a11y", [{ title: "Knots" }, { title: "Tides" }]);
    installPersonalMail(fake, { mailbox: { email: "ada@mail.example", display_name: "Ada" } }).putDraft({
      id: "d1",
      to: "club@club.example",
      subject: "Joining",
      text: "Hello, I would like to join.",
    });
    installCalendar(fake).put({
      id: "c1",
      content: {
        title: "Sailing lesson",
        start: "2026-12-22T09:00:00Z",
        end: "2026-12-22T10:00:00Z",
        timezone: "Europe/Paris",
      },
    });
  }

  const CASES: { name: string; path: string; ready: string; open?: (p: Page) => Promise<void> }[] = [
    {
      name: "the research and voice cards",
      path: "/chat/gen-1",
      ready: '[data-component="VoiceSession"][data-status="ended"]',
    },
    {
      name: "the plan canvas",
      path: "/chat/gen-1",
      ready: '[data-component="ChatScreen"]',
      open: async (p) => {
        await p.getByRole("button", { name: "Your path" }).click();
        await p.locator('[data-component="PlanCanvas"]').waitFor();
      },
    },
    { name: "the live watch", path: "/chat/gen-1?watch=j1", ready: '[data-component="LiveBrowserFrame"]' },
    {
      name: "the meeting review",
      path: "/chat/gen-1?calendar=c1",
      ready: '[data-component="CalendarDraftReview"][data-status]',
    },
    { name: "the email review", path: "/chat?new=1&mail=1&draft=d1", ready: '[data-component="EmailDraftEditor"]' },
    { name: "the mail intro", path: "/chat?new=1&mail=1", ready: '[data-part="mail-address"]' },
    { name: "the browser hand-off's code entry", path: "/chat/gen-1?browser=j3", ready: '[data-part="handoff-code"]' },
  ];

  describe.each([
    { width: 1200, scheme: "light" as const },
    { width: 360, scheme: "light" as const },
    { width: 1200, scheme: "dark" as const },
    { width: 360, scheme: "dark" as const },
  ])("at $width px, $scheme", ({ width, scheme }) => {
    it.each(CASES)("$name", async ({ path, ready, open }) => {
      await signedIn();
      serveChatCards();
      await page.emulateMedia({ colorScheme: scheme });
      await openAt(path, width);
      await page.locator(ready).first().waitFor();
      await open?.(page);
      expect(await seriousFindings()).toEqual([]);
    });
  });

  it("the research card by keyboard alone: the parts open and a stuck part is skipped", async () => {
    await signedIn();
    serveChatCards();
    await openAt("/chat/gen-1", 1200);
    const skip = page.getByRole("button", { name: "Skip it, finish with the rest" });
    await skip.waitFor();
    for (let i = 0; i < 60 && !(await skip.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => fake.requests("POST", "/api/pelloch/browser-research/p1/cancel").length).toBe(1);
  });
});
