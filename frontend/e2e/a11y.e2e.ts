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
import { installLessons } from "../../tests/fake-service/lessons.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installMarginNotes } from "../../tests/fake-service/margin-notes.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installSignIns } from "../../tests/fake-service/sign-ins.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installReading } from "../../tests/fake-service/reading.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installWorkspaceFiles } from "../../tests/fake-service/workspace-files.mjs";
import { seriousAxeFindings } from "./axe";
import { serveWelcome } from "./welcome-world";
import { ana, CHAT, serveCoachGroup, tokenOf } from "./coach-world";
// @ts-expect-error plain JavaScript module of the fake service
import { installResearch } from "../../tests/fake-service/research.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPersonalMail } from "../../tests/fake-service/personal-mail.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCalendar } from "../../tests/fake-service/calendar.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPursuits } from "../../tests/fake-service/pursuits.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installProfiles } from "../../tests/fake-service/profiles.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPeople } from "../../tests/fake-service/people.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "a11y", "5e0c71b2d4"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

/** The lesson model of the last `serve`, for entries that change a lesson while it is open. */
let lessonModel: { revise(pathId: string, cid: string, fields: Record<string, unknown>): unknown } | null = null;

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
      {
        id: "dm3",
        sender_id: "u2",
        body: "Our dance :wave: https://news.example.org/story",
        created_at: "2026-12-20T10:05:00Z",
        custom_emojis: [{ name: "wave", url: "/api/media/wave.png" }],
        link_preview: { url: "https://news.example.org/story", title: "Tango in the park", site_name: "News" },
        attachments: [
          { id: "f1", filename: "clip.webm", media_type: "video", size_bytes: 4096 },
          { id: "f2", filename: "steps.pdf", media_type: "file", size_bytes: 2048 },
        ],
      },
    ],
  });
  fake.on("GET", "/api/dms/blocks", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [{ id: "p1", title: "Learn to sail" }] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [], sections: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, { json: { channels: [], sections: [] } });
  fake.on("GET", "/api/communities/g1/shelf", {
    json: {
      shelves: [
        {
          id: "s1",
          name: "Research",
          hue: "teal",
          position: 0,
          items: [
            {
              id: "i1",
              url: "https://example.test/deep",
              title: "Deep Work - Cal Newport Blog",
              added_by_name: "Bo",
              note_count: 1,
            },
          ],
        },
      ],
    },
  });
  fake.on("GET", "/api/communities/g1/channels", {
    json: {
      channels: [{ id: "ch1", kind: "text", name: "general", section_id: "main", unread_count: 0 }],
      sections: [{ id: "main", name: "Main", position: 0 }],
      chat_channel_id: "chat",
    },
  });
  fake.on("GET", /^\/api\/communities\/g1\/channels\/ch1\/messages$/, {
    json: {
      revision: 3,
      messages: [
        {
          id: "cm1",
          sender_id: "u2",
          sender: { id: "u2", display_name: "Bo" },
          body: "Who reads tonight?",
          created_at: "2026-12-20T10:00:00Z",
          reply_count: 1,
          reactions: [{ emoji: "🔥", count: 1 }],
        },
        {
          id: "cm2",
          sender_id: "u1",
          body: "I do",
          created_at: "2026-12-20T10:01:00Z",
          edited_at: "2026-12-20T10:02:00Z",
        },
      ],
    },
  });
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
  paths.seed({
    id: "lp-ed",
    goal_text: "how tides work",
    status: "active",
    display_title: "The Pull of the Moon",
    path: {
      cover_image_url: "/bookCovers/dover-apis.webp",
      cover_spot_urls: ["/bookCovers/deco-architecture.webp"],
    },
  });
  paths.outline("lp-ed", [{ title: "Gravity" }, { title: "Coastlines" }]);
  paths.addLessons("lp-ed", [{ title: "Two bulges", kind: "opening" }]);
  installMarginNotes(fake);
  const lessons = installLessons(fake, paths);
  lessonModel = lessons;
  lessons.addBeats(
    "lp-a11y",
    "lp-a11y-c1",
    [
      { type: "teach", payload: { markdown: "# Grind size\nFiner grounds extract faster." } },
      { type: "check", payload: { question_md: "Why do finer grounds extract faster?" } },
      {
        type: "interactive",
        payload: {
          intro_md: "Slide the pressure.",
          widget: {
            kind: "param_explorer",
            config: {
              expr: "a * x ^ 2",
              x_range: [-2, 2],
              x_label: "time",
              y_label: "yield",
              params: [{ name: "a", label: "Pressure", min: 0, max: 5, step: 0.5, default: 1 }],
              prediction: {
                prompt_md: "What happens?",
                options: [
                  { id: "o1", label: "It rises" },
                  { id: "o2", label: "It falls" },
                ],
              },
            },
          },
        },
      },
      {
        type: "interactive",
        payload: {
          widget: {
            kind: "ordering",
            config: {
              prompt_md: "Order the steps.",
              items: [
                { id: "a", label_md: "Grind" },
                { id: "b", label_md: "Tamp" },
              ],
            },
          },
        },
      },
      {
        type: "teach",
        payload: { markdown: "Run it.", code: { language: "python", source: "print('hi')", editable: true } },
      },
    ],
    { quiet: true },
  );
  lessons.finish("lp-a11y", "lp-a11y-c1");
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
  integrations.chrome.enabled = true;
  integrations.chrome.devices.push({
    id: "d1",
    name: "Work laptop",
    online: false,
    last_seen_at: "2026-12-01T10:00:00Z",
  });
  integrations.chrome.grants.push({ id: "g1", origin: "https://docs.example.org", access: "read" });
  integrations.chrome.actions.push({
    id: "a1",
    summary: "Opened the report",
    origin: "https://docs.example.org",
    decision: "refused",
  });
  integrations.catalog.push({
    id: "googlecalendar",
    kind: "calendar",
    name: "Google Calendar",
    description: "Meetings.",
    status: "connected",
    logo: null,
  });
  integrations.catalog.push({
    id: "linkedin",
    kind: "browser",
    name: "LinkedIn",
    description: "Posts.",
    status: "not_connected",
    logo: null,
  });
  integrations.browser.connections.push({
    id: "pb-1",
    site: "linkedin",
    label: "LinkedIn",
    state: "ready",
    version: 1,
    has_saved_browser: true,
  });
  integrations.calendar = { available: true, status: "connected", email: "ada@example.test" };
  integrations.context.accounts.push({
    id: "acc-1",
    toolkit: "googledrive",
    label: "ada@example.test",
    status: "active",
  });
  integrations.context.sources.push({
    id: "s1",
    account_id: "acc-1",
    remote_id: "d1",
    title: "Reading notes",
    status: "synced",
    error: null,
    synced_at: "2026-12-01T10:00:00Z",
  });
  integrations.files.set("acc-1", {
    "": [
      { remote_id: "f1", title: "Plans", kind: "folder" },
      { remote_id: "d1", title: "Reading notes", kind: "document" },
    ],
  });
  integrations.appAccess.set("googledrive", {
    access: "read",
    tools: [
      { tool: "find", name: "Find files", tier: "read", reason: null },
      { tool: "rename", name: "Rename a file", tier: "change", reason: null },
    ],
    notes: { connected: true, enabled: false },
  });
  const signIns = installSignIns(fake);
  signIns.entries.push({ host: "x.com", label: "X", login: "ada", status: "needs_attention", code_method: "text" });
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

/** One of a path's actions: from the phone's sheet, or the wide page's own button. */
async function choosePathAction(p: Page, name: string) {
  const more = p.getByRole("button", { name: "More options for this path" });
  if (await more.count()) {
    await more.click();
    await p.getByRole("dialog", { name: "This path" }).getByRole("button", { name }).click();
  } else await p.getByRole("button", { name }).click();
}

const SIGNED_IN: Array<{
  name: string;
  path: string;
  ready: string;
  admin?: boolean;
  open?: (page: Page) => Promise<void>;
}> = [
  { name: "the general chat", path: "/chat/gen-1", ready: '[data-component="ChatScreen"]' },
  { name: "a screen not in this build", path: "/profile", ready: '[data-component="ContentSheet"]' },
  { name: "the groups page", path: "/social", ready: '[data-component="SocialGroup"]' },
  { name: "a group's channel", path: "/social/g1?channel=ch1", ready: '[data-component="ChannelMessage"]' },
  { name: "a group's library", path: "/social/g1?channel=bookshelf", ready: '[data-component="LibraryBook"]' },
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
  {
    name: "a path in the edition look",
    path: "/learn/v4/lp-ed",
    ready: '[data-component="JourneyStep"], [data-component="PathTimelineRow"]',
    open: async (p) => void (await stepsSettled(p)),
  },
  {
    name: "a path's groups to share to",
    path: "/learn/v4/lp-a11y",
    ready: '[data-component="JourneyStep"], [data-component="PathTimelineRow"]',
    open: async (p) => {
      await choosePathAction(p, "Share to a group");
      await p.getByRole("button", { name: /Tango/ }).click();
      await stepsSettled(p);
    },
  },
  {
    name: "a path's share link, made",
    path: "/learn/v4/lp-a11y",
    ready: '[data-component="JourneyStep"], [data-component="PathTimelineRow"]',
    open: async (p) => {
      await choosePathAction(p, "Share a link");
      await p.getByRole("button", { name: /Make a share link|Generate share link/ }).click();
      await p.getByRole("textbox", { name: "Share link" }).waitFor();
      await stepsSettled(p);
    },
  },
  {
    name: "a lesson, its first scene",
    path: "/learn/v4/lp-a11y/session/lp-a11y-c1",
    ready: '[data-beat-type="check"]',
  },
  {
    name: "a lesson edit's review, its changes marked in the rendered text",
    path: "/learn/v4/lp-a11y/session/lp-a11y-c1",
    ready: '[data-beat-type="check"]',
    open: async (p) => {
      const teach = {
        id: "t-rev",
        type: "teach",
        payload: { markdown: "## Grind\n\nA **finer** grind [extracts](https://example.test/x) faster." },
      };
      lessonModel!.revise("lp-a11y", "lp-a11y-c1", {
        status: "ready",
        request: "Say it plainer",
        changes: [
          {
            before: teach,
            after: {
              ...teach,
              payload: { markdown: "## Grind\n\nA **smaller** grind [pulls](https://example.test/y) faster." },
            },
          },
        ],
      });
      await p.getByRole("button", { name: "Review edits" }).focus();
      await p.keyboard.press("Enter");
      const dialog = p.getByRole("dialog", { name: "Review lesson edits" });
      await dialog.locator('[data-section-diff="text"] ins').first().waitFor();
      await dialog.getByRole("button", { name: "Show full sections" }).click();
      await dialog.getByRole("heading", { name: "Grind" }).first().waitFor();
    },
  },
  {
    name: "a lesson's widgets",
    path: "/learn/v4/lp-a11y/session/lp-a11y-c1",
    ready: '[data-beat-type="check"]',
    open: async (p) => {
      await p.getByRole("button", { name: "Continue" }).click();
      await p.locator('[data-component="ParamExplorer"] svg').waitFor();
      await p.getByRole("button", { name: "Continue" }).click();
      await p.locator('[data-component="OrderingWidget"] li').first().waitFor();
      await p.waitForFunction(() =>
        document
          .getAnimations()
          .every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity),
      );
    },
  },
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
    name: "the integrations, Pelloch in Chrome connected",
    path: "/integrations?app=chrome",
    ready: '[data-component="ChromeExtensionCard"], [data-component="PhoneHeader"]',
    open: async (p) => {
      if (await p.locator('[data-component="PhoneHeader"]').count()) return;
      await p.evaluate(() => document.documentElement.setAttribute("data-pelloch-chrome", ""));
      await p.locator('[data-component="BrowsersCard"] [data-browser]').waitFor();
    },
  },
  {
    name: "the integrations, a Drive account choosing files",
    path: "/integrations?app=googledrive",
    ready: '[data-component="AppAccessPanel"] [data-tier]',
    open: async (p) => {
      await p.getByRole("button", { name: "Choose files and pages" }).click();
      await p.locator('[data-component="ContextSourcePicker"] [data-item]').first().waitFor();
    },
  },
  {
    name: "the integrations, the private browser open",
    path: "/integrations?app=linkedin",
    ready: '[data-component="PrivateBrowserCard"] [data-sign-in-host]',
  },
  {
    name: "the integrations, the calendar open",
    path: "/integrations?app=googlecalendar",
    ready: '[data-component="CalendarConnectionCard"] button',
  },
  {
    name: "the saved sign-ins with the vault open",
    path: "/settings",
    ready: '[data-component="SavedSignInsCard"] [data-sign-in-host]',
    open: async (p) => {
      await p.locator('[data-sign-in-host="linkedin.com"]').getByRole("button", { name: "Add login" }).click();
      await p.locator('[data-component="SavedSignInForm"]').waitFor();
    },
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
  { name: "settings", path: "/settings", ready: '[data-screen="Settings"], [data-component="Settings"]' },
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
    [
      "no conversation open beside the messages column",
      1200,
      "/chat?filter=people",
      '[data-component="DmNoConversation"]',
    ],
  ])("%s at %i px", async (_name, width, path, ready) => {
    await signedIn();
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt(path, width);
    await page.locator(ready).first().waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(true);
    expect(await seriousFindings()).toEqual([]);
  });
});

describe("axe-core over the group page in the dark", () => {
  it.each([360, 1200])("the library at %i px", async (width) => {
    await signedIn();
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt("/social/g1?channel=bookshelf", width);
    await page.locator('[data-component="LibraryBook"]').waitFor();
    expect(await seriousFindings()).toEqual([]);
  });

  it.each([360, 1200])("a channel with a thread open at %i px", async (width) => {
    await signedIn();
    fake.on("GET", /^\/api\/communities\/g1\/channels\/ch1\/messages\/cm1\/replies$/, {
      json: {
        replies: [
          { id: "r1", parent_message_id: "cm1", sender_id: "u1", body: "Me", created_at: "2026-12-20T10:03:00Z" },
        ],
      },
    });
    await page.emulateMedia({ colorScheme: "dark" });
    await openAt("/social/g1?channel=ch1&thread=cm1", width);
    await page.locator('[data-component="ChannelThread"] [data-component="DmMessage"]').nth(1).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(true);
    expect(await seriousFindings()).toEqual([]);
  });
});

describe("the group chat with its assistant, light and dark, at 360 px and on a desktop", () => {
  it.each([
    [360, "light"],
    [360, "dark"],
    [1200, "light"],
    [1200, "dark"],
  ] as const)(
    "at %i px, %s: the live composer, the coach on a message and a private lane, by keyboard",
    async (width, scheme) => {
      const world = serveCoachGroup();
      world.channels.post(world.group, CHAT, "u2", "@Tutu plan our practice night");
      await context.addInitScript((token) => {
        localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
      }, tokenOf(ana.username));
      page = await context.newPage();
      await page.emulateMedia({ colorScheme: scheme });
      await openAt(`/social/${world.group}`, width);
      await page.locator('[data-part="coach-on-it"]').waitFor();
      await page.getByRole("button", { name: "About Tutu" }).click();
      await page.locator('[data-component="CoachPanel"]').waitFor();
      expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(
        scheme === "dark",
      );
      const field = page.getByRole("textbox", { name: "Message Tango" });
      // Keyboard alone: focus reaches the field, a private request goes with Return, "@" lists names.
      await field.focus();
      await page.keyboard.type("@pelloch what did we read last week?");
      await page.keyboard.press("Enter");
      await page.locator('[data-component="GroupPellochMessage"][data-role="assistant"]').waitFor();
      await page.keyboard.type("@b");
      await page.getByRole("option", { name: /Bo/ }).waitFor();
      expect(await seriousFindings()).toEqual([]);
      await page.keyboard.press("Enter");
      expect(await field.inputValue()).toBe("@Bo ");
      // The coach's cancel is a button that works from the keyboard.
      const cancel = page.getByRole("button", { name: "Cancel what Tutu is doing for this message" });
      await cancel.focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-part="coach-on-it"]').waitFor({ state: "detached" });
    },
  );
});

describe("axe-core over the channel list's tools and a message's, light and dark, at 360 px and on a desktop", () => {
  it.each([
    [360, "light"],
    [360, "dark"],
    [1200, "light"],
    [1200, "dark"],
  ] as const)("at %i px, %s", async (width, scheme) => {
    const world = serveCoachGroup();
    const ch = world.channels as unknown as {
      section(g: string, name: string): { id: string };
      add(g: string, u: string, f: object): { id: string };
      post(g: string, place: string, u: string, body: string): { id: string };
    };
    const projects = ch.section(world.group, "Projects");
    const general = ch.add(world.group, ana.id, { name: "general" });
    ch.add(world.group, ana.id, { name: "ideas", section_id: projects.id });
    ch.post(world.group, general.id, "u2", "Bring a kite");
    ch.post(world.group, general.id, ana.id, "Meet at six");
    await context.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, tokenOf(ana.username));
    page = await context.newPage();
    await page.emulateMedia({ colorScheme: scheme });
    await openAt(`/social/${world.group}?channel=${general.id}`, width);
    await page.locator('[data-component="ChannelMessage"]').nth(1).waitFor();
    const check = async (what: string) => {
      expect({ what, found: await seriousFindings() }).toEqual({ what, found: [] });
      expect(await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth)).toBe(false);
    };
    // The room full width on a phone, its pinned list and a message's move dialog.
    await page.getByRole("button", { name: "Pinned messages" }).click();
    await page.getByText("Nothing is pinned here yet.").waitFor();
    await check("the room");
    const own = page.locator('[data-component="ChannelMessage"]').filter({ hasText: "Meet at six" });
    await own.getByRole("button", { name: "Move" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Move this message" }).waitFor();
    await check("the move dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Move this message" }).waitFor({ state: "detached" });

    // The channel list: on a phone a sheet opened from the header, by keyboard alone.
    if (width < 768) {
      expect(await page.locator('[data-component="ChannelSidebar"]').isVisible()).toBe(false);
      await page.getByRole("link", { name: "Channels" }).focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-component="ChannelSidebar"]').waitFor();
      expect(await page.locator('[data-component="ChannelRoom"]').isVisible()).toBe(false);
    }
    await page.getByRole("button", { name: "Options for the section Projects" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Options for #general" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Mute Channel" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Notification Settings" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Only @mentions" }).waitFor();
    await check("the open menus");
    await page.getByRole("button", { name: "Rename Section" }).click();
    await page.getByRole("dialog", { name: "Rename Section" }).waitFor();
    await check("the rename dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Copy to Another Group" }).click();
    await page.getByRole("dialog", { name: "Copy #general to another group" }).waitFor();
    await check("the copy dialog");
    await page.keyboard.press("Escape");
    if (width < 768) {
      // Choosing a channel closes the sheet and shows its room.
      await page.getByRole("link", { name: /^# ideas/ }).focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-component="ChannelRoom"]').waitFor();
      expect(await page.locator('[data-component="ChannelSidebar"]').isVisible()).toBe(false);
    }

    // A message opened far back, marked, with the way to the latest; and the home tab.
    const far = (ch as unknown as { fill(g: string, p: string, u: string, n: number): Array<{ id: string }> }).fill(
      world.group,
      general.id,
      "u2",
      80,
    );
    await openAt(`/social/${world.group}?channel=${general.id}&message=${far[0]!.id}`, width);
    await page.locator('[data-component="ChannelMessage"][data-marked="true"]').waitFor();
    await page.getByRole("button", { name: "Jump to the latest" }).waitFor();
    await check("a window far back");
    await page.getByRole("link", { name: "Home", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-component="CommunityHomeTab"] li').first().waitFor();
    await check("the home tab");
  });
});

describe("the coach's cards, Jump to, the + menu, the channel's assistant and the rules, light and dark, at 360 px and on a desktop", () => {
  it.each([
    [360, "light"],
    [360, "dark"],
    [1200, "light"],
    [1200, "dark"],
  ] as const)("at %i px, %s, by keyboard", async (width, scheme) => {
    const world = serveCoachGroup();
    const ask = world.channels.post(world.group, CHAT, "u2", "@Tutu set up Friday").id;
    world.coach.add(world.group, "lendCalls", {
      message_id: ask,
      app: "gcal",
      app_name: "Google Calendar",
      tool_name: "Create event",
      lender_id: ana.id,
      status: "pending",
      arguments: { title: "Practice", event_notes: "Bring shoes and water" },
    });
    world.coach.add(world.group, "offers", { message_id: ask, status: "open", text: "A practice channel?" });
    world.coach.add(world.group, "rules", {
      message_id: ask,
      said_by: "Bo",
      words: "Only speak when asked",
      can_undo: true,
    });
    world.coach.add(world.group, "banners", {
      message_id: ask,
      status: "ready",
      options: [{ id: "a", label: "Warm dusk" }],
    });
    world.coach.add(world.group, "moments", { message_id: ask, app: "notion", app_name: "Notion" });
    const channel = world.channels.add(world.group, ana.id, { name: "practice", coach_brief: "Plans the nights" });
    await context.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, tokenOf(ana.username));
    page = await context.newPage();
    page.setDefaultTimeout(8_000);
    await page.emulateMedia({ colorScheme: scheme });
    await openAt(`/social/${world.group}`, width);
    await page.locator('[data-part="coach-card"][data-kind="lend-moment"]').waitFor();
    expect(await seriousFindings()).toEqual([]);
    // The lender runs the call from the keyboard.
    await page.getByRole("button", { name: "Run it with your Google Calendar" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator('[data-kind="lend-call"]').innerText()).toContain("Ana let it run");

    const field = page.getByRole("textbox", { name: "Message Tango" });
    await field.focus();
    await page.keyboard.type("set up");
    await page.keyboard.press("Tab");
    await page.locator('[data-part="jump"] [role="option"]').first().waitFor();
    expect(await seriousFindings()).toEqual([]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("?");
    await page.getByRole("region", { name: "All shortcuts" }).waitFor();
    expect(await seriousFindings()).toEqual([]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Add", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("group", { name: "Add to the line" }).getByRole("button", { name: "Poll" }).focus();
    expect(await seriousFindings()).toEqual([]);
    await page.keyboard.press("Enter");
    await page.locator('[data-part="attached"]').waitFor();

    // The channel's assistant, asked and working.
    await page.goto(`${fake.origin}/social/${world.group}?channel=${channel.id}`);
    const open = page.getByRole("button", { name: "Ask for help with this channel." });
    await open.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("textbox", { name: "Ask for help with this channel." }).focus();
    await page.keyboard.type("what do we need?");
    await page.keyboard.press("Enter");
    await page.getByRole("textbox", { name: "Add to this while Tutu works" }).waitFor();
    expect(await seriousFindings()).toEqual([]);
    world.coach.finishAssist(world.group, channel.id);
    await page.locator('[data-part="assist-reply"]').waitFor();

    await page.goto(`${fake.origin}/social/${world.group}?tab=settings`);
    await page.locator('[data-component="CoachRules"] [data-part="rule"]').waitFor();
    expect(await seriousFindings()).toEqual([]);
  });
});

describe("axe-core over the group settings and the admin's group management", () => {
  const serveSettings = () => {
    fake.on("GET", "/api/communities/g1", {
      json: { id: "g1", name: "Tango", membership_status: "active", current_user_role: "owner", member_count: 2 },
    });
    fake.on("GET", "/api/communities/g1/members", {
      json: [
        { user_id: "u1", user: { id: "u1", display_name: "Ada" }, role: "owner", status: "active" },
        { user_id: "u2", user: { id: "u2", display_name: "Bo" }, role: "member", status: "active" },
      ],
    });
    fake.on("GET", "/api/communities/g1/invites/pending", { json: [] });
    fake.on("GET", "/api/communities/g1/search", {
      json: {
        results: [
          { id: "cm1", channel_id: "ch1", body: "Who reads tonight?" },
          { id: "m9", body: "Reading club" },
        ],
      },
    });
    fake.on("GET", "/api/communities/notifications", {
      json: {
        notifications: [
          { id: "n1", type: "mention", community_id: "g1", payload: { actor_name: "Bo" }, read_at: null },
          { id: "n2", type: "post_reply", community_id: "g1", target_id: "cm1", read_at: "2026-12-20T10:00:00Z" },
          {
            id: "n3",
            type: "join_request",
            community_id: "g1",
            target_id: "jr1",
            payload: { request_id: "jr1", asker: { name: "Cy" }, note: "Hello" },
          },
        ],
        unread_count: 1,
        next_cursor: "n3",
      },
    });
    fake.on("GET", "/api/admin/communities", {
      json: {
        communities: [{ id: "g1", name: "Tango", owner: { display_name: "Ada" }, member_count: 2 }],
      },
    });
    fake.on("GET", "/api/admin/communities/g1", {
      json: {
        community: { name: "Tango", join_policy: "approval" },
        members: [
          { id: "m1", user_id: "u1", user: { id: "u1", display_name: "Ada" }, role: "owner" },
          { id: "m2", user_id: "u2", user: { id: "u2", display_name: "Bo", username: "bo" }, role: "member" },
        ],
      },
    });
  };
  describe.each([
    { width: 1200, colorScheme: "light" as const },
    { width: 1200, colorScheme: "dark" as const },
    { width: 360, colorScheme: "light" as const },
    { width: 360, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, colorScheme }) => {
    it.each([
      { name: "the owner's group settings", path: "/social/g1?tab=settings", ready: '[data-user-id="u2"]' },
      { name: "the banner choice", path: "/social/g1?tab=settings", ready: '[data-user-id="u2"]', banner: true },
      { name: "the members view", path: "/social/g1?channel=members", ready: '[data-component="GroupMembers"] li' },
      {
        name: "the add dialog",
        path: "/social/g1?view=channels",
        ready: '[data-component="ChannelSidebar"]',
        add: true,
      },
      {
        name: "the notifications panel",
        path: "/social/g1?view=channels",
        ready: '[data-component="ChannelSidebar"]',
        bell: true,
      },
      {
        name: "the search results",
        path: "/social/g1?view=channels",
        ready: '[data-component="ChannelSidebar"]',
        search: true,
      },
      { name: "the admin's group list", path: "/admin/groups", ready: '[data-group-id="g1"]' },
      { name: "the admin's group members", path: "/admin/groups/g1", ready: '[data-user-id="u2"]' },
    ])("$name", async ({ path, ready, banner, add, bell, search }) => {
      await signedIn();
      installAdmin(fake, { token: TOKEN, admin: USER, users: [] });
      serveSettings();
      await page.emulateMedia({ colorScheme });
      await openAt(path, width);
      await page.locator(ready).first().waitFor();
      if (banner) {
        await page.getByRole("button", { name: "Change the banner" }).click();
        await page.getByRole("dialog", { name: "Change banner" }).waitFor();
      }
      if (search) {
        await page.getByRole("searchbox", { name: "Search this group" }).fill("read");
        await page.locator('[data-component="GroupSearch"] [data-hit-id]').first().waitFor();
      }
      if (bell) {
        await page.getByRole("button", { name: /^Notifications, / }).click();
        await page.locator('[data-component="GroupNotifications"] li').first().waitFor();
      }
      if (add) {
        if (width < 768)
          await page.getByRole("button", { name: "Add a channel or the bookshelf" }).scrollIntoViewIfNeeded();
        await page.getByRole("button", { name: "Add a channel or the bookshelf" }).click();
        await page.getByRole("dialog", { name: "Add" }).waitFor();
      }
      expect(await seriousFindings()).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth)).toBe(false);
    });
  });

  it("the owner's settings by keyboard alone: rename the group", async () => {
    await signedIn();
    serveSettings();
    fake.on("PATCH", "/api/communities/g1", (req) => ({
      json: {
        id: "g1",
        name: (req.json as { name: string }).name,
        membership_status: "active",
        current_user_role: "owner",
      },
    }));
    await openAt("/social/g1?tab=settings", 360);
    await page.locator('[data-user-id="u2"]').waitFor();
    const button = page.getByRole("button", { name: "Change the name" });
    for (let i = 0; i < 60 && !(await button.evaluate((b) => b === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id ?? "")).toBe("group-name-g1");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Tango Club");
    await page.keyboard.press("Enter");
    await expect
      .poll(() => page.locator('[data-component="CommunityScreen"] header h1').innerText())
      .toBe("Tango Club");
  });
});

describe("axe-core over a group app's room", () => {
  it.each([
    [360, "dark"],
    [1200, "light"],
  ] as const)("the app and its post confirmation at %i px, %s", async (width, scheme) => {
    await signedIn();
    fake.on("GET", "/api/communities/g1/channels", {
      json: {
        channels: [
          { id: "ch1", kind: "text", name: "general", section_id: "main", unread_count: 0 },
          { id: "ap1", kind: "app", name: "poll", section_id: "main", unread_count: 0, content: { active_version: 1 } },
        ],
        sections: [{ id: "main", name: "Main", position: 0 }],
        chat_channel_id: "chat",
      },
    });
    fake.on("POST", "/api/communities/apps/open", {
      json: [
        {
          channel_id: "ap1",
          code: { version: 1, files: { "index.html": "<main><h1>Poll</h1><button>Vote</button></main>" }, assets: {} },
          answers: [],
        },
      ],
    });
    await page.emulateMedia({ colorScheme: scheme });
    await openAt("/social/g1?channel=ap1", width);
    const frame = (await page.waitForSelector('[data-component="AppRoom"] iframe[title="App poll"]'))!;
    const app = (await frame.contentFrame())!;
    await app.waitForFunction(() => typeof (window as { orrivale?: unknown }).orrivale === "object");
    expect(await seriousFindings()).toEqual([]);
    void app.evaluate(() =>
      (window as unknown as { orrivale: { room: { post(t: string): Promise<unknown> } } }).orrivale.room.post(
        "Vote by Friday",
      ),
    );
    const dialog = page.getByRole("dialog", { name: "Post this in the chat as you?" });
    await dialog.waitFor();
    expect(await seriousFindings()).toEqual([]);
    // The dialog's own buttons by keyboard: Escape refuses.
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
  });
});

describe("axe-core over an app's bar and history", () => {
  it.each([
    [360, "dark"],
    [1200, "light"],
  ] as const)("the services, approvals and history at %i px, %s, by keyboard", async (width, scheme) => {
    await signedIn();
    fake.on("GET", "/api/communities/g1/channels", {
      json: {
        channels: [
          { id: "ch1", kind: "text", name: "general", section_id: "main", unread_count: 0 },
          {
            id: "ap1",
            kind: "app",
            name: "poll",
            section_id: "main",
            unread_count: 0,
            created_by: "u1",
            content: { active_version: 2 },
          },
        ],
        sections: [{ id: "main", name: "Main", position: 0 }],
        chat_channel_id: "chat",
      },
    });
    fake.on("POST", "/api/communities/apps/open", {
      json: [
        {
          channel_id: "ap1",
          code: { version: 2, files: { "index.html": "<main><h1>Poll</h1></main>" }, assets: {} },
          answers: [],
        },
      ],
    });
    const gh = { name: "gh", label: "GitHub", service: "GitHub", via: "http", yours: false, lent_by: null, asks: null };
    fake.on("GET", "/api/communities/g1/channels/ap1/app/connections", {
      json: [
        { ...gh, as: "group", ready: false },
        { ...gh, name: "cal", label: "Calendar", service: "Calendar", as: "viewer", via: "composio", ready: false },
      ],
    });
    fake.on("GET", "/api/communities/g1/channels/ap1/app/capabilities", {
      json: [{ id: "watch", label: "Check a page every hour", approved: false }],
    });
    fake.on("GET", "/api/communities/g1/channels/ap1/app/proposals", {
      json: [
        {
          id: "p1",
          label: "Label issue 4",
          tier: "ask",
          confirmed_once: false,
          action: "label",
          inputs: { n: 4 },
          connection: "gh",
          voice: "group",
        },
      ],
    });
    fake.on("GET", "/api/communities/g1/channels/ap1/app/code", {
      json: { version: 2, files: { "index.html": "<main><h1>Poll</h1></main>" }, source: { "main.ts": "" } },
    });
    fake.on("GET", "/api/communities/g1/channels/ap1/app/versions", {
      json: [
        { version: 2, summary: "Bigger buttons", requested_by: "u1", created_at: "2026-12-20T10:00:00Z" },
        { version: 1, summary: "", requested_by: "u1", created_at: "2026-12-19T10:00:00Z" },
      ],
    });
    await page.emulateMedia({ colorScheme: scheme });
    await openAt("/social/g1?channel=ap1", width);
    await page.locator('[data-component="AppProposalsCard"]').waitFor();
    await page.locator('[data-component="AppConnectionPrompt"][data-ask="add-group-key"]').waitFor();
    expect(await seriousFindings()).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    // The history by keyboard alone: focus the button, Enter opens, Escape closes.
    await page.getByRole("button", { name: "History" }).focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "poll history" });
    await dialog.getByRole("button", { name: "Go back to this" }).waitFor();
    await dialog.getByLabel("Only you").waitFor();
    expect(await seriousFindings()).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    // The code tool the same way, its text field reached by Tab.
    await page.getByRole("button", { name: "Code" }).focus();
    await page.keyboard.press("Enter");
    const code = page.getByRole("dialog", { name: "poll code" });
    await code.getByLabel("index.html").waitFor();
    expect(await seriousFindings()).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    await page.keyboard.press("Escape");
    await expect.poll(() => code.count()).toBe(0);
  });
});

describe("axe-core over the integrations and saved sign-ins in the dark at 360 px", () => {
  it.each(SIGNED_IN.filter((s) => s.path.startsWith("/integrations") || s.name.startsWith("the saved sign-ins")))(
    "$name",
    async ({ path, ready, open }) => {
      await signedIn();
      await page.emulateMedia({ colorScheme: "dark" });
      await openAt(path, 360, 740);
      await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
      await page.locator(ready).first().waitFor();
      await open?.(page);
      expect(await seriousFindings()).toEqual([]);
      // Nothing sticks out sideways at the narrowest width.
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    },
  );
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

describe("the path's phone actions by keyboard alone", () => {
  it("opens the sheet with Enter, keeps Tab inside it, and makes a share link without a pointer", async () => {
    await signedIn();
    await openAt("/learn/v4/lp-a11y", 360);
    const more = page.getByRole("button", { name: "More options for this path" });
    await more.waitFor();
    for (let i = 0; i < 30 && !(await more.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    // The phone sheet, named by its heading.
    const sheet = '[data-component="PhoneSheet"] [role="dialog"]';
    await expect.poll(() => page.getByRole("dialog", { name: "This path" }).count()).toBe(1);
    await page.locator(sheet).waitFor();
    expect(await tabbingLeaves(sheet, 8)).toEqual([]);
    const share = page.locator(sheet).getByRole("button", { name: /Share a link/ });
    for (let i = 0; i < 8 && !(await share.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    const make = page.getByRole("button", { name: "Make a share link" });
    await make.waitFor();
    for (let i = 0; i < 8 && !(await make.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.getByRole("textbox", { name: "Share link" }).waitFor();
  });
});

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

    it("the reader's contents and notes (the phone's sheet, open)", async () => {
      await openAt("/read/doc-1", width);
      await page.locator('mark[data-reader-id="n1"]').waitFor();
      const sheet = page.getByRole("button", { name: "Contents & notes" });
      if (await sheet.count()) {
        await sheet.click();
        await page.getByRole("dialog", { name: "Contents & notes" }).waitFor();
      } else await page.locator('[data-component="ReaderNotesIndex"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });

    it("the workspace file viewer", async () => {
      await openAt(`/settings?workspace=${encodeURIComponent("notes/plan.md")}`, width);
      await page.locator('[data-component="WorkspaceMarkdown"]').waitFor();
      expect(await seriousFindings()).toEqual([]);
    });
  });

  it("the reader's phone sheet by keyboard alone: opened with Enter, Tab kept inside, a note opened from it", async () => {
    await signedIn();
    serveReading();
    await openAt("/read/doc-1", 360);
    await page.locator('mark[data-reader-id="n1"]').waitFor();
    const button = page.getByRole("button", { name: "Contents & notes" });
    for (let i = 0; i < 30 && !(await button.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    const dialog = '[data-component="PhoneSheet"] [role="dialog"]';
    await expect.poll(() => page.getByRole("dialog", { name: "Contents & notes" }).count()).toBe(1);
    expect(await tabbingLeaves(dialog, 8)).toEqual([]);
    const entry = page.locator(`${dialog} [data-component="ReaderNotesIndex"] button`).first();
    for (let i = 0; i < 10 && !(await entry.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.locator('[data-component="ReaderNoteCard"]').getByText("Gravity").waitFor();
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

describe("the invite screens", () => {
  const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
  const ana = { id: "u1", name: "Ana", display_name: "Ana", username: "ana", has_app_access: true };
  const bo = { id: "u2", name: "Bo", display_name: "Bo", username: "bo", has_app_access: true };

  async function groups(signedIn: boolean) {
    const { installCommunities } = await import("../../tests/fake-service/communities.mjs" as string);
    const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
    const model = installCommunities(fake, { accounts });
    const owls = model.create(ana.id, { name: "Night Owls", description: "We read late", id: "owls" });
    model.code("TANGO", owls.id, { invitedBy: "Ana" });
    if (signedIn) {
      fake.signIn({ token: tokenOf("bo"), user: bo });
      await context.addInitScript(
        (t) => localStorage.setItem(`orrivale_session_token:${location.origin}`, t),
        tokenOf("bo"),
      );
    }
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
    fake.on("GET", "/api/auth/gate-status", { json: { enabled: true } });
    return model;
  }

  it.each([
    [360, "light"],
    [1280, "dark"],
  ] as const)(
    "the invite page at %i px, %s: by keyboard alone the poster opens its card and the sign-up",
    async (width, scheme) => {
      await groups(false);
      const p = await context.newPage();
      await p.emulateMedia({ colorScheme: scheme });
      await p.setViewportSize({ width, height: 760 });
      await p.goto(`${fake.origin}/join/TANGO`);
      const own = p.getByRole("button", { name: "Open the invite to Night Owls" });
      await own.waitFor();
      // Tab reaches the group's bill; Enter opens the card.
      for (let i = 0; i < 4 && !(await own.evaluate((e) => e === document.activeElement)); i++)
        await p.keyboard.press("Tab");
      expect(await own.evaluate((e) => e === document.activeElement)).toBe(true);
      await p.keyboard.press("Enter");
      const card = p.locator('[data-component="PosterJoinCard"]');
      await card.waitFor();
      const join = card.getByRole("button", { name: "Join Night Owls" });
      for (let i = 0; i < 6 && !(await join.evaluate((e) => e === document.activeElement)); i++)
        await p.keyboard.press("Tab");
      await p.keyboard.press("Enter");
      await p.locator('[data-component="OnboardingAuthCard"]').waitFor();
      // The card has grown into place.
      await p.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
      expect(await seriousAxeFindings(p)).toEqual([]);
      expect(await p.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    },
  );

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("the join dialog and the failed code at %i px, %s", async (width, scheme) => {
    await groups(true);
    const p = await context.newPage();
    await p.emulateMedia({ colorScheme: scheme });
    await p.setViewportSize({ width, height: 760 });
    const made = await p.request.post(`${fake.origin}/api/communities/owls/invites`, {
      headers: { authorization: `Bearer ${tokenOf("ana")}` },
      data: { role: "member" },
    });
    const { token } = (await made.json()) as { token: string };
    await p.goto(`${fake.origin}/chat?community_invite=${token}`);
    const dialog = p.getByRole("dialog", { name: "Join group" });
    await dialog.getByRole("button", { name: "Accept" }).waitFor();
    expect(await seriousAxeFindings(p)).toEqual([]);
    await p.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    await p.goto(`${fake.origin}/join/NOPE`);
    await p.getByRole("heading", { name: "This invite didn't open" }).waitFor();
    expect(await seriousAxeFindings(p)).toEqual([]);
  });

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("the group's invite settings at %i px, %s", async (width, scheme) => {
    await groups(true);
    const p = await context.newPage();
    await p.emulateMedia({ colorScheme: scheme });
    await p.setViewportSize({ width, height: 760 });
    await p.goto(`${fake.origin}/__e2e/invites.html?group=owls&token=${tokenOf("ana")}`);
    const section = p.locator('[data-component="GroupInviteSettings"]');
    // By keyboard: type a handle and press Return.
    await section.getByLabel("Invite by handle").focus();
    await p.keyboard.type("bo");
    await p.keyboard.press("Enter");
    await section.locator('[data-part="pending-invite"]').waitFor();
    expect(await seriousAxeFindings(p)).toEqual([]);
    expect(await p.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
  });
});

describe("the Discord import wizard", () => {
  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("choosing channels at %i px, %s, by keyboard", async (width, scheme) => {
    const { installDiscordImport } = await import("../../tests/fake-service/discord-import.mjs" as string);
    fake.signIn({ token: TOKEN, user: USER });
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
    const model = installDiscordImport(fake, { tokens: [TOKEN] });
    model.add({
      id: "imp1",
      guild_name: "Owl Club",
      channels: [
        { id: "c1", name: "general", category: "Text", readable: true },
        { id: "c2", name: "mods", category: "Text", readable: false },
      ],
    });
    await context.addInitScript((t) => localStorage.setItem(`orrivale_session_token:${location.origin}`, t), TOKEN);
    const p = await context.newPage();
    await p.emulateMedia({ colorScheme: scheme });
    await p.setViewportSize({ width, height: 760 });
    await p.goto(`${fake.origin}/discord-import/imp1`);
    const wizard = p.getByRole("dialog", { name: "Import from Discord" });
    await wizard.getByRole("button", { name: "Next" }).focus();
    await p.keyboard.press("Enter");
    const general = wizard.getByRole("checkbox", { name: "#general" });
    await general.focus();
    await p.keyboard.press("Space");
    await expect.poll(() => general.isChecked()).toBe(true);
    expect(await seriousAxeFindings(p)).toEqual([]);
    expect(await p.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
  });
});

describe("after a Discord import", () => {
  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("the finished import, the group's prompts and the claim's return at %i px, %s", async (width, scheme) => {
    const { installDiscordImport } = await import("../../tests/fake-service/discord-import.mjs" as string);
    fake.signIn({ token: TOKEN, user: USER });
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
    const model = installDiscordImport(fake, { tokens: [TOKEN] });
    model.add({ id: "imp1", guild_name: "Owl Club", community_id: "owls", plan: { leave_when_done: false } });
    model.finish("imp1", { messages: 40, skipped: 2 });
    model.groups.set("owls", {
      from_discord: true,
      guild_name: "Owl Club",
      bot_in_server: true,
      import_id: "imp1",
      claim: { discord_name: "ada.k", messages: 3 },
    });
    await context.addInitScript((t) => localStorage.setItem(`orrivale_session_token:${location.origin}`, t), TOKEN);
    const p = await context.newPage();
    await p.emulateMedia({ colorScheme: scheme });
    await p.setViewportSize({ width, height: 760 });
    const clean = async () => {
      expect(await seriousAxeFindings(p)).toEqual([]);
      expect(await p.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    };
    await p.goto(`${fake.origin}/discord-import/imp1`);
    const wizard = p.getByRole("dialog", { name: "Import from Discord" });
    // By keyboard: the bot is taken out of the server.
    await wizard.getByRole("button", { name: "Remove the bot from Discord" }).focus();
    await p.keyboard.press("Enter");
    await wizard.getByRole("button", { name: "Add it back" }).waitFor();
    await clean();
    await p.goto(`${fake.origin}/__e2e/invites.html?group=owls&user=${USER.id}&admin=1&token=${TOKEN}`);
    await p.locator('[data-component="DiscordClaimPrompt"]').waitFor();
    model.groups.get("owls").bot_in_server = true;
    await p.reload();
    await p.getByRole("heading", { name: "Retrieve the bot from Discord?" }).waitFor();
    await clean();
    await p.goto(`${fake.origin}/discord-import/claim/owls?claimed=1`);
    await p.getByRole("button", { name: "Use it" }).focus();
    await p.keyboard.press("Enter");
    await p.getByText("Done. It's your picture now.").waitFor();
    await clean();
  });
});

describe("the admin console's screens at 360 px and on a desktop, light and dark", () => {
  const recent = new Date(Date.now() - 600_000).toISOString();
  const ADMIN_DATA = {
    users: [{ user_id: "u2", display_name: "Bo" }],
    costs: {
      calls: [
        {
          id: "cc1",
          at: new Date().toISOString(),
          task: "chat.reply",
          model: "gpt-m",
          provider: "openai",
          cost_usd: 0.02,
          trace_id: "T1",
          request: { messages: [{ role: "user", content: "hi" }] },
          response: "hello",
          cache: { verdict: "prompt_changed", changed: ["tools", "history"] },
        },
      ],
      units: [
        {
          key: "reply",
          label: "Chat reply",
          noun: "replies",
          match: { task: "chat.reply" },
          at: [new Date().toISOString()],
        },
      ],
    },
    profiles: {
      u2: {
        profile: {
          fields: [{ name: "Fractions", mastery: 0.6 }],
          interests: [{ topic: "Owls", strength: 0.6, type: "hobby", evidence: ["Asked about barn owls"] }],
          knowledge_gap_hypotheses: [
            { hypothesis: "Ratios", type: "conceptual", priority: "high", confidence: 0.5, evidence: ["Mixed up 2:3"] },
          ],
          learning_style: "Short sessions",
          analysis_metadata: { events_analyzed: 9 },
        },
        events_since_analysis: 1,
      },
    },
    settings: [
      {
        key: "beta.enabled",
        title: "Beta features",
        area: "features",
        kind: "switch",
        default: false,
        blocked_by: [{ key: "m", title: "Mail" }],
      },
      {
        key: "chat.tone",
        title: "Tone",
        area: "features",
        kind: "choice",
        choices: ["calm", "bright"],
        default: "calm",
      },
      {
        key: "chat.max_turns",
        title: "Turns",
        area: "limits",
        kind: "integer",
        minimum: 1,
        maximum: 200,
        default: 40,
        ignored_env: "60",
      },
      { key: "mail.domains", title: "Mail domains", area: "limits", kind: "list", default: [] },
    ],
    invites: {
      invites: [
        {
          id: "i1",
          code: "QVRABCDEFGHIJKL",
          label: "Brevanto 2",
          created_at: recent,
          redeemed_by: { user_id: "u5", name: "Eve" },
          status: "redeemed",
        },
        {
          id: "i2",
          code: "QVRZZZZYYYYXXXX",
          label: "brevanto-2",
          created_at: recent,
          community: { id: "g1", name: "Makers" },
        },
      ],
      grants: [{ user: { user_id: "u9", name: "Ivo" }, granted_at: recent }],
      groups: [{ id: "g1", name: "Makers" }],
      emailDefaults: { subject: "Join us", body: "Your code: {{code}}" },
    },
    traces: {
      spans: [
        {
          id: "sp1",
          trace_id: "T1",
          created_at: recent,
          response: {
            content: [
              { type: "tool_use", id: "t1", name: "search", input: { q: "owls" } },
              { type: "tool_result", tool_use_id: "t1", content: "3 hits" },
            ],
          },
        },
      ],
      conversations: [{ id: "c1", title: "Owls", kind: "general", messages: [] }],
      jobs: [
        { id: "j1", path_id: "p1", title: "Owls, part 1", authoring_status: "authoring", authoring_run_id: "r1" },
        { id: "j2", path_id: "p1", title: "Owls, part 2", authoring_status: "stopped" },
      ],
    },
  };
  /** Opens a ledger row's editor by keyboard: focus its button and press Enter. */
  const byKeyboard = (button: RegExp, dialog: string) => async (p: Page) => {
    await p.getByRole("button", { name: button }).focus();
    await p.keyboard.press("Enter");
    await p.getByRole("dialog", { name: dialog }).waitFor();
    await p.keyboard.press("Tab");
  };
  const SCREENS: Array<{ name: string; path: string; ready: string; open?: (p: Page) => Promise<void> }> = [
    { name: "settings", path: "/admin/settings", ready: "[data-setting-key]" },
    { name: "invites, the e-mail panel", path: "/admin/invites", ready: "tr[data-invite-id]" },
    {
      name: "invites, the label suggestions and the bulk-add bar",
      path: "/admin/invites",
      ready: "tr[data-invite-id]",
      open: async (p) => {
        await p.getByRole("checkbox", { name: "Select all listed accounts" }).check();
        await p
          .locator('[data-component="InviteCommunityBar"] option', { hasText: "Choose a group…" })
          .waitFor({ state: "attached" });
        await p.locator('[data-component="InviteEmailPanel"]').getByRole("combobox", { name: "Label" }).fill("brev");
        await p.getByRole("listbox", { name: "Labels in use" }).waitFor();
      },
    },
    ...["One-time", "Reusable", "Labels"].map((tab) => ({
      name: `invites, the ${tab} panel`,
      path: "/admin/invites",
      ready: "tr[data-invite-id]",
      open: async (p: Page) => {
        await p.getByRole("tab", { name: new RegExp(`^${tab}`) }).click();
        await p.getByRole("tabpanel").waitFor();
      },
    })),
    {
      name: "the cost explorer's unit tiles, a row's calls and a call's card",
      path: "/admin/costs",
      ready: '[data-part="legend"]',
      open: async (p) => {
        await p.locator("[data-unit]").first().waitFor();
        await p
          .getByRole("button", { name: /^Calls of / })
          .first()
          .focus();
        await p.keyboard.press("Enter");
        await p.locator("[data-call] button").first().focus();
        await p.keyboard.press("Enter");
        await p.getByRole("region", { name: "Prompt cache" }).getByText("Prompt changed").waitFor();
      },
    },
    { name: "traces, a request's timeline", path: "/admin/traces?trace=T1", ready: '[data-part="timeline"]' },
    { name: "traces, the conversations", path: "/admin/traces", ready: "[data-conversation-id]" },
    { name: "trace sync", path: "/admin/trace-sync", ready: '[data-part="tiles"]' },
    { name: "the learning dashboard", path: "/admin/dashboard?user=u2", ready: '[data-section="interests"]' },
    {
      name: "one's own learning dashboard with the skill tree",
      path: "/admin/dashboard",
      ready: '[data-section="skill_tree"]',
    },
    {
      name: "invites, a code's poster picker",
      path: "/admin/invites",
      ready: "tr[data-invite-id]",
      open: byKeyboard(/^Poster: /, "Poster for Makers"),
    },
    {
      name: "invites, a code's card editor",
      path: "/admin/invites",
      ready: "tr[data-invite-id]",
      open: byKeyboard(/^Card: /, "Card for Makers"),
    },
    {
      name: "traces, a learning path's author jobs",
      path: "/admin/traces",
      ready: "[data-conversation-id]",
      open: async (p) => {
        await p.getByLabel("Activity type").selectOption("path");
        await p.getByLabel(/^Open an exact conversation/).focus();
        await p.keyboard.type("p1");
        await p.keyboard.press("Enter");
        await p.getByRole("button", { name: "Stop run" }).waitFor();
      },
    },
  ];

  describe.each([
    [360, "dark"],
    [360, "light"],
    [1280, "light"],
    [1280, "dark"],
  ] as const)("at %i px, %s", (width, scheme) => {
    it.each(SCREENS)("$name", async ({ path, ready, open }) => {
      await signedIn();
      installAdmin(fake, { token: TOKEN, admin: USER, ...ADMIN_DATA });
      fake.on("GET", "/api/profile", { json: { profile: { interests: ["Owls"] }, events_since_analysis: 0 } });
      fake.on("GET", "/api/skill-tree", {
        json: {
          domains: [{ id: "d1", slug: "birds", label: "Birds" }],
          skills: [{ id: "s1", domain_id: "d1", name: "Owls", state: "learning" }],
          gaps: [{ skill_id: "s1", name: "Calls", reason: "" }],
          suggestions: [],
          intersectional: [],
        },
      });
      await page.emulateMedia({ colorScheme: scheme });
      await openAt(path, width);
      await page.locator(ready).first().waitFor();
      await open?.(page);
      expect(await seriousFindings()).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    });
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
    // A sign-in with no login saved (the form), and one in the remote browser waiting for typing.
    installSignIns(fake);
    research.put({ id: "j4", status: "paused", pause_kind: "sign_in", site: "web", sign_in_host: "club.example" });
    research.put({ id: "j5", status: "paused", pause_kind: "sign_in", site: "x" });
    research.session("j5", { live_url: `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/x`, label: "X" });
    research.typing("j5", true);
    // The user controls the live browser of a site with no login saved: the form and the keyboard.
    research.put({ id: "j6", status: "running", sign_in_host: "club.example" });
    research.watch("j6", {
      watch_state: "live",
      controller: "user",
      control: { version: 3, connection_id: "c1", connection_version: 1 },
      live_url: `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/page`,
      viewer_id: "v1",
    });
    research.typing("j6", true);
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
      attachments: [{ id: "f1", filename: "certificate.pdf", content_type: "application/pdf", size: 48_000 }],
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
    { name: "the browser hand-off's login form", path: "/chat/gen-1?browser=j4", ready: '[data-part="handoff-login"]' },
    {
      name: "the browser hand-off's remote browser and keyboard",
      path: "/chat/gen-1?browser=j5",
      ready: '[data-component="RemoteKeyboard"]',
    },
    {
      name: "the live watch under the user's control, with the login form and keyboard",
      path: "/chat/gen-1?watch=j6",
      ready: '[data-component="RemoteKeyboard"]',
    },
    {
      name: "the email draft's attachments while editing",
      path: "/chat?new=1&mail=1&draft=d1",
      ready: '[data-part="email-attachments"]',
      open: async (p) => {
        await p.getByRole("button", { name: "Edit draft" }).click();
        await p.getByRole("button", { name: "Remove certificate.pdf" }).waitFor();
      },
    },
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

  it("the browser hand-off's login form by keyboard alone: filled and saved without a pointer", async () => {
    await signedIn();
    serveChatCards();
    await openAt("/chat/gen-1?browser=j4", 360);
    const login = page.getByLabel("club.example email, phone or username");
    await login.waitFor();
    for (let i = 0; i < 30 && !(await login.evaluate((e) => e === document.activeElement)); i++)
      await page.keyboard.press("Tab");
    await page.keyboard.type("ada");
    await page.keyboard.press("Tab");
    await page.keyboard.type(["pw", "k3", "y"].join("-"));
    await page.keyboard.press("Enter");
    await expect
      .poll(() => fake.requests("POST", "/api/pelloch/browser-research/j4/browser/saved-login").length)
      .toBe(1);
    await page.locator('[data-component="PursuitBrowserHandoff"]').waitFor({ state: "detached" });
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

describe("the pursuit screens at 360 px and on a desktop, light and dark", () => {
  /** A pursuit with a route under way, a lesson raised at its current step and a file made there. */
  function servePursuit(): string {
    const pursuits = installPursuits(fake);
    const id = pursuits.seed({ title: "Build a canoe", goal: "Paddle across the lake", share_token: "tok-a11y" });
    pursuits.route(
      id,
      [
        {
          id: "a",
          title: "Draw the plans",
          state: "reached",
          marks: [{ text: "Sketched the hull", cite: "files/hull.md" }],
        },
        {
          id: "b",
          title: "Steam the ribs",
          state: "in_motion",
          arrival: "Ribs hold their curve",
          track: "Bending wood",
        },
        { id: "c", title: "Stretch the skin" },
      ],
      "From plans to paddling.",
    );
    pursuits.record(id, "lesson_created", { path_id: "lp-wood", goal_text: "Which wood bends best?" });
    pursuits.saveFile(id, "files/hull.md", "# Hull\n\nLong and narrow.");
    pursuits.setLessons(id, [{ path_id: "lp-wood", title: "Bending wood", state: "started", progress: 0.4 }]);
    pursuits.get(id).moments.push({
      id: "m1",
      media_url:
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
      caption: "First rib",
      created_at: new Date().toISOString(),
    });
    const research = installResearch(fake);
    research.put({
      id: "rq",
      pursuit_id: id,
      status: "paused",
      pause_kind: "input",
      pause_reason: "Which lake?",
      objective: "Lakes near town",
      created_at: "2026-11-01T10:00:00Z",
    });
    return id;
  }

  describe.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 1200, height: 800, colorScheme: "dark" as const },
    { width: 360, height: 740, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, height, colorScheme }) => {
    it.each([
      { name: "the list", at: () => "/pursuits", ready: '[data-component="Pursuits"] [data-library-key]' },
      {
        name: "the workspace with a step open",
        at: (id: string) => `/pursuits/${id}`,
        ready: '[data-component="PursuitPlacePill"], [data-component="PursuitWorkspaceMobile"]',
        step: true,
      },
      {
        name: "the workspace's file",
        at: (id: string) => `/pursuits/${id}?file=files/hull.md`,
        ready: '[data-component="PursuitFileArticle"]',
      },
      { name: "a new pursuit", at: () => "/pursuits/new", ready: '[data-component="AssistantComposer"]' },
      { name: "the shared pursuit", at: () => "/shared/tok-a11y", ready: '[data-component="SharedPath"] button' },
      {
        name: "the workspace's research",
        at: (id: string) => `/pursuits/${id}`,
        ready: '[data-component="PursuitPlacePill"], [data-component="PursuitWorkspaceMobile"]',
        research: true,
      },
      {
        name: "a photo of the day opened large",
        at: (id: string) => `/pursuits/${id}`,
        ready: '[data-component="PursuitPlacePill"], [data-component="PursuitWorkspaceMobile"]',
        photo: true,
      },
    ])("$name", async ({ at, ready, step, research, photo }) => {
      await signedIn();
      const id = servePursuit();
      await page.emulateMedia({ colorScheme });
      await openAt(at(id), width, height);
      await page.locator(ready).first().waitFor();
      if (step) {
        if (width < 450) await page.getByRole("button", { name: "See the whole way" }).click();
        await page.locator('[data-waypoint-id="b"]').click();
        await page.locator('[data-component="WaypointRecord"]').waitFor();
      }
      if (research || photo) {
        if (width < 450) await page.getByRole("button", { name: "See the whole way" }).click();
        else if (research) await page.locator('[data-component="PursuitPlacePill"] button').click();
      }
      if (research) await page.locator('[data-component="PursuitResearchJob"]').getByLabel("Your reply").waitFor();
      if (photo) {
        await page.getByRole("button", { name: "By day" }).click();
        await page.getByRole("button", { name: "Show “First rib” large" }).click();
        await page.locator('[data-component="PursuitPhotoLarge"]').waitFor();
      }
      expect(await seriousFindings()).toEqual([]);
    });
  });

  it("research starts, the place pill opens and the column resizes by keyboard alone", async () => {
    await signedIn();
    const id = servePursuit();
    await openAt(`/pursuits/${id}`, 1200, 800);
    const objective = page.locator('[data-component="StartResearch"] textarea');
    await objective.waitFor();
    await objective.focus();
    await page.keyboard.type("Canoe clubs nearby");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => fake.requests("POST", `/api/pursuits/${id}/browser-research`).length).toBe(1);
    await page.locator('[data-component="PursuitResearchJob"]').getByText("Canoe clubs nearby").waitFor();

    const pill = page.locator('[data-component="PursuitPlacePill"] button').first();
    await pill.focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-part="place-panel"]').getByText("1 of 3 done").waitFor();
    expect(await pill.getAttribute("aria-expanded")).toBe("true");
    await page.keyboard.press("Enter");
    expect(await pill.getAttribute("aria-expanded")).toBe("false");

    const handle = page.getByRole("separator", { name: "Resize the conversation" });
    const before = Number(await handle.getAttribute("aria-valuenow"));
    await handle.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(async () => Number(await handle.getAttribute("aria-valuenow"))).toBe(before + 24);
  });

  it("a step opens and closes by keyboard alone, and the lesson in it is marked known", async () => {
    await signedIn();
    const id = servePursuit();
    await openAt(`/pursuits/${id}`, 1200, 800);
    const step = page.locator('[data-waypoint-id="b"]');
    await step.waitFor();
    await step.focus();
    await page.keyboard.press("Enter");
    const record = page.locator('[data-component="WaypointRecord"]');
    await record.waitFor();
    expect(await step.getAttribute("aria-expanded")).toBe("true");
    await record.getByRole("button", { name: "I already know this" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => fake.requests("POST", `/api/pursuits/${id}/lessons/lp-wood/known`).length).toBe(1);
    await record.getByText("You said you already knew this").waitFor();
    await record.getByRole("button", { name: "Close step details" }).focus();
    await page.keyboard.press("Enter");
    await record.waitFor({ state: "detached" });
  });
});

describe("a taken-up path reading along, at 360 px and on a desktop, light and dark", () => {
  function serveTakenUp(): string {
    const paths = installLearningPaths(fake, { nextId: () => "lp-along" });
    const id = paths.seed({ goal_text: "Knots", status: "ready" });
    Object.assign(paths.get(id).path, { original_path_id: "lp-src", personalized_at: "2026-11-02T09:00:00Z" });
    paths.readAlong(id, {
      author: { id: "u9", username: "grace", display_name: "Grace" },
      companions: [
        { user: { id: "c1", display_name: "Bo" }, state: "reading" },
        { user: { id: "c2", display_name: "Cy" } },
        { user: { id: "c3", display_name: "Di" } },
      ],
      companion_count: 3,
      sources: [{ index: 0, kind: "pdf", title: "Knot book" }],
    });
    paths.propose(id, {
      has_reading: true,
      known: [{ topic: "Square knot", evidence: "You tied it" }],
      gaps: [{ topic: "Splicing" }],
      changes: [{ id: "c1", kind: "add", title: "Eye splice", reason: "A gap" }],
    });
    paths.cuts(id, {
      original: {
        author: { id: "u9", display_name: "Grace" },
        path_id: "lp-src",
        lines: [{ kind: "chapter", text: "Loops" }],
      },
      cuts: [
        {
          id: "k",
          path_id: id,
          version: 2,
          user: { id: "u1" },
          is_you: true,
          is_current: true,
          at: "2026-11-02T09:00:00Z",
          added: 1,
          removed: 0,
          changed: 0,
          diff: [{ op: "add", kind: "lesson", text: "Eye splice" }],
        },
      ],
    });
    return id;
  }

  describe.each([
    { width: 1200, colorScheme: "light" as const },
    { width: 1200, colorScheme: "dark" as const },
    { width: 360, colorScheme: "light" as const },
    { width: 360, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, colorScheme }) => {
    it.each([
      { name: "the read-along header, its sources open", open: "Derived from", ready: '[data-part="sources"] li' },
      {
        name: "the personalisation dialog",
        open: "Personalize again",
        ready:
          '[data-component="PersonalizePathDialog"] [role="checkbox"], [data-component="PersonalizePathDialog"] input[type="checkbox"]',
      },
      {
        name: "the cuts dialog",
        open: "Compare versions",
        ready: '[data-component="CutsDialog"] [data-part="caption"]',
      },
    ])("$name", async ({ open, ready }) => {
      await signedIn();
      const id = serveTakenUp();
      await page.emulateMedia({ colorScheme });
      await openAt(`/learn/v4/${id}`, width, 780);
      await page.getByRole("button", { name: new RegExp(open) }).click();
      await page.locator(ready).first().waitFor();
      expect(await seriousFindings()).toEqual([]);
    });
  });

  it("personalising and comparing work by keyboard alone", async () => {
    await signedIn();
    const id = serveTakenUp();
    await openAt(`/learn/v4/${id}`, 1200, 800);
    const personalize = page.getByRole("button", { name: "Personalize again" });
    await personalize.focus();
    await page.keyboard.press("Enter");
    const dialog = page.locator('[data-component="PersonalizePathDialog"]');
    await dialog.getByText("Eye splice").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    const compare = page.getByRole("button", { name: "Compare versions" });
    await compare.focus();
    await page.keyboard.press("Enter");
    const cuts = page.locator('[data-component="CutsDialog"]');
    await cuts.getByRole("button", { name: "The original" }).focus();
    await page.keyboard.press("Enter");
    await cuts.getByText("The plan Grace published, before anyone made it their own.").waitFor();
    await page.getByRole("button", { name: "Follow the original" }).focus();
    await page.keyboard.press("Enter");
    await cuts.waitFor({ state: "detached" });
  });
});

describe("axe-core over the profiles", () => {
  const grace = {
    id: "u2",
    username: "grace",
    display_name: "Grace Hopper",
    bio: "Compilers, mostly.",
    learning_now: "Rust",
    interests: [{ topic: "Type systems", strength: 0.6 }],
    stats: { points: 40, checkpoints_completed: 3, captures_count: 1, streak_days: 2 },
    member_profile: {
      displayName: "Grace Hopper",
      orrivale: "Compilers anyone can read",
      location: "Arlington | VA",
      knows: ["COBOL"],
      learning: ["Rust"],
      lookingFor: ["A Rust reviewer"],
      building: [{ id: "p1", title: "Compiler notes", line: "old manuals", group: { memberCount: 4 } }],
      updatedAt: "2026-01-01T00:00:00Z",
    },
  };
  // One's own profile, with a card to edit: projects in both groups, stamps, skills.
  const own = {
    id: USER.id,
    username: "ada",
    display_name: "Ada",
    stats: { points: 120, checkpoints_completed: 9, captures_count: 4, streak_days: 3, member_since: "2025-03-01" },
    interests: [{ topic: "Analytical engines", strength: 0.8 }],
    member_profile: {
      displayName: "Ada",
      orrivale: "Engines that weave patterns",
      knows: ["Rust"],
      learning: ["COBOL"],
      communities: [{ name: "Makers" }, { name: "Looms" }],
      building: [
        { id: "b1", title: "Loom", line: "weaves" },
        { id: "b2", title: "Engine", url: "/pursuits/b2" },
      ],
      built: [{ id: "d1", title: "Notes" }],
      updatedAt: "2026-01-01T00:00:00Z",
    },
  };
  const days = Array.from({ length: 30 }, (_, i) => ({
    date: new Date(Date.UTC(2026, 0, 1 + i)).toISOString().slice(0, 10),
    lessons: i % 11,
  }));
  const learning = {
    days: days.map((d) => ({ date: d.date })),
    courses: Array.from({ length: 6 }, (_, i) => ({
      title: `Course ${i + 1}`,
      session_id: `s${i}`,
      days: days.map((d, j) => ({ date: d.date, level: (i + j) % 5 })),
    })),
    streak: { current: 4 },
  };
  describe.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 1200, height: 800, colorScheme: "dark" as const },
    { width: 360, height: 740, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, height, colorScheme }) => {
    const phone = width < 450;
    const editing = (button?: string) => async (p: Page) => {
      await p.getByRole("button", { name: "Edit profile" }).click();
      if (!button) return p.locator('[data-component="ProfileThingsPicker"]').waitFor();
      await p.getByRole("button", { name: button }).click();
      await p.getByRole("dialog").waitFor();
    };
    // On a phone one's own profile is the hub, which has no editing.
    const cases = [
      { name: "someone's profile", path: "/profile/@grace", hub: false },
      { name: "one's own profile", path: "/profile", hub: phone },
      ...(phone
        ? []
        : [
            { name: "one's own profile, editing its card", path: "/profile", hub: false, open: editing() },
            {
              name: "one's own profile, editing its name",
              path: "/profile",
              hub: false,
              open: editing("Name and handle"),
            },
            { name: "one's own profile, its portrait", path: "/profile", hub: false, open: editing("Change photo") },
          ]),
    ];
    it.each(cases)("$name", async ({ path, open, hub }) => {
      await signedIn();
      fake.signIn({ token: TOKEN, user: USER, profile: own });
      installProfiles(fake, { people: [grace], activity: { u2: days, own: days } });
      fake.on("GET", "/api/integrations", { json: [{ provider: "x", status: "needs_reauth", username: "ada" }] });
      fake.on("GET", "/api/user-profile/learning-activity", { json: learning });
      await page.emulateMedia({ colorScheme });
      await openAt(path, width, height);
      if (hub) {
        await page.locator('[data-component="ProfileActivityHeatmap"] ol').first().waitFor();
      } else {
        await page.locator('[data-component="ProfileScreen"]:not([aria-busy])').waitFor();
        await page.locator('[data-component="ProfileYearHeatmap"]').waitFor();
        await page.locator('[data-component="MemberCard"]').waitFor();
      }
      await open?.(page);
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth)).toBe(true);
      expect(await seriousFindings()).toEqual([]);
    });
  });
});

describe("axe-core over finding people", () => {
  const matches = [
    { id: "m1", status: "proposed", person: { id: "u2", display_name: "Grace Hopper", headline: "Compilers" } },
    { id: "m2", status: "proposed", their_response: "accepted", person: { id: "u3", display_name: "Alan Turing" } },
    { id: "m3", status: "connected", person: { id: "u4", display_name: "Edsger Dijkstra" } },
  ];
  describe.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 1200, height: 800, colorScheme: "dark" as const },
    { width: 360, height: 740, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])("at $width px, $colorScheme", ({ width, height, colorScheme }) => {
    it.each([
      { name: "the card to write", seed: {}, ready: "textarea" },
      {
        name: "the matches",
        seed: { card: { status: "ready", headline: "Builds looms" }, matches },
        ready: "[data-match]",
      },
    ])("$name", async ({ seed, ready }) => {
      await signedIn();
      installPeople(fake, seed);
      await page.emulateMedia({ colorScheme });
      await openAt("/social/people", width, height);
      await page.locator(`[data-component="FindMyPeople"] ${ready}`).first().waitFor();
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth)).toBe(true);
      expect(await seriousFindings()).toEqual([]);
    });
  });
});

describe("axe-core over the group's reading, its canvas and starting a group", () => {
  const PLACES: Array<{ name: string; path: (g: string, ch: Record<string, string>) => string; ready: string }> = [
    {
      name: "a book in the group's reader",
      path: (g) => `/social/${g}?channel=bookshelf&read=d1`,
      ready: "mark.reader-mark",
    },
    {
      name: "a reading channel's choice",
      path: (g, ch) => `/social/${g}?channel=${ch.reading}`,
      ready: '[data-component="ReadingChannel"] li',
    },
    {
      name: "a canvas with a sticky",
      path: (g, ch) => `/social/${g}?channel=${ch.board}`,
      ready: '[data-component="CanvasItem"] textarea',
    },
    { name: "the start-a-group dialog", path: () => "/social", ready: '[data-component="StartGroupDialog"]' },
  ];
  describe.each([
    { width: 1200, scheme: "light" as const },
    { width: 360, scheme: "dark" as const },
  ])("at $width px, $scheme", ({ width, scheme }) => {
    it.each(PLACES)("$name", async ({ name, path, ready }) => {
      const { installCommunities } = await import("../../tests/fake-service/communities.mjs" as string);
      const { installChannels } = await import("../../tests/fake-service/channels.mjs" as string);
      const { installDms } = await import("../../tests/fake-service/dms.mjs" as string);
      const { installShelf } = await import("../../tests/fake-service/shelf.mjs" as string);
      const { installCanvas } = await import("../../tests/fake-service/canvas.mjs" as string);
      const { serveMembers } = await import("./members");
      const accounts = [{ token: TOKEN, user: { ...USER, display_name: "Ada" } }];
      serveMembers(accounts);
      fake.on("GET", "/api/pursuits", { json: [] });
      fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
      const dms = installDms(fake, { accounts });
      const groups = installCommunities(fake, { accounts, push: dms.push });
      const channels = installChannels(fake, { accounts, groups, dms });
      const shelf = installShelf(fake, { accounts, groups, push: dms.push });
      installCanvas(fake, { accounts, groups, push: dms.push });
      const reading = installReading(fake, { user: USER });
      const g = groups.create(USER.id, { name: "Tango" }).id;
      reading.addDoc({ id: "d1", title: "Tides", source_format: "markdown", markdown: "The moon pulls the sea." });
      reading.addMyNote("d1", { id: "n1", anchor: { exact: "the sea" }, body: "Both tides" });
      shelf.item(g, USER.id, { url: "https://example.test/tides", title: "Tides", doc_id: "d1" });
      const ch = {
        reading: channels.add(g, USER.id, { name: "reading", kind: "web" }).id,
        board: channels.add(g, USER.id, { name: "ideas", kind: "canvas" }).id,
      };
      await context.addInitScript((token) => {
        localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
      }, TOKEN);
      page = await context.newPage();
      await page.emulateMedia({ colorScheme: scheme });
      await openAt(path(g, ch), width);
      if (name === "the start-a-group dialog") await page.getByRole("button", { name: "Start a group" }).click();
      if (name === "a canvas with a sticky") {
        await page.getByRole("toolbar", { name: "Canvas tools" }).waitFor();
        // By keyboard alone: the tool, then the words.
        await page.getByRole("button", { name: "Add a sticky" }).focus();
        await page.keyboard.press("Enter");
        await page.getByRole("textbox", { name: "Sticky note" }).focus();
        await page.keyboard.type("Snacks");
      }
      await page.locator(ready).first().waitFor();
      expect(await seriousFindings()).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    });
  });
});

describe("the plan review's calendar and the arrival, light and dark, at 360 px and on a desktop", () => {
  it.each([
    [360, "light"],
    [360, "dark"],
    [1200, "light"],
    [1200, "dark"],
  ] as const)("at %i px, %s, by keyboard alone", async (width, scheme) => {
    const world = await serveWelcome(fake, context);
    page = await context.newPage();
    await page.emulateMedia({ colorScheme: scheme });
    await openAt("/welcome/plan", width);
    await page.getByRole("region", { name: "Your first path" }).waitFor();
    // Finish up, then mark a slot and confirm, all from the keyboard.
    const finish = page.getByRole("button", { name: "Finish up" });
    await finish.focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-component="AvailabilityGrid"]').waitFor();
    await page.locator('[data-slot-day="0"][data-slot-row="0"]').focus();
    await page.keyboard.press("Enter");
    await page.getByText("30 minutes marked.").waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Space");
    await page.getByText("1 hour marked.").waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(scheme === "dark");
    expect(await seriousFindings()).toEqual([]);
    const confirm = page.getByRole("button", { name: "Confirm" });
    await confirm.focus();
    await page.keyboard.press("Enter");
    await page.getByText("Availability confirmed.").waitFor();
    expect(await seriousFindings()).toEqual([]);

    await openAt(`/welcome/${world.pathId}`, width);
    await page.getByRole("heading", { name: "Weld at home" }).waitFor();
    await page.getByRole("textbox", { name: "Refine the plan" }).focus();
    await page.keyboard.type("Make it shorter");
    await page.keyboard.press("Enter");
    await page.getByText("On it - I'm folding that into the plan.").waitFor();
    expect(await seriousFindings()).toEqual([]);
  });
});
