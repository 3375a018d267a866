// The connection panels of the Integrations screen that keep copies or talk to one service:
// choosing the files and pages of a connected Drive or Notion account to keep searchable, and the
// kept copies, against the fake's integrations model.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "panels", "93ad1e5c70"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };

interface Model {
  catalog: Array<Record<string, unknown>>;
  context: { available: boolean; accounts: Array<Record<string, unknown>>; sources: Array<Record<string, unknown>> };
  files: Map<string, Record<string, Array<Record<string, unknown>>>>;
  filePageSize: number;
  fail(method: string, path: string, status: number, detail?: string): void;
}

function serve(): Model {
  fake.signIn({ token: TOKEN, user: USER });
  const model = installIntegrations(fake) as Model;
  model.catalog = [
    {
      id: "googledrive",
      kind: "composio",
      name: "Google Drive",
      description: "Files.",
      status: "connected",
      logo: null,
    },
  ];
  model.context.accounts.push({ id: "acc-1", toolkit: "googledrive", label: "ada@example.test", status: "active" });
  return model;
}

async function open(path: string): Promise<Page> {
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  const page = await context.newPage();
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}${path}`);
  return page;
}

/** The fake on another loopback origin: the same server reached by name instead of address. */
const secondOrigin = () => fake.origin.replace("127.0.0.1", "localhost");
/** Where the fake's provider pages live on that origin (the fake scripts only its /api/ paths). */
const providerBase = () => `${secondOrigin()}/api/fake-provider`;

const browses = () =>
  fake
    .apiRequests()
    .filter((r) => r.path === "/api/integrations/context/accounts/acc-1/browse")
    .map((r) => r.query);

describe("choosing files to keep searchable", () => {
  it("steps into folders, searches after a pause, loads more and keeps an item", async () => {
    const model = serve();
    model.filePageSize = 2;
    model.files.set("acc-1", {
      "": [
        { remote_id: "f-plans", title: "Plans", kind: "folder" },
        { remote_id: "d-notes", title: "Reading notes", kind: "document" },
        { remote_id: "d-budget", title: "Budget 2027", kind: "document" },
      ],
      "f-plans": [{ remote_id: "d-trip", title: "Trip plan", kind: "document" }],
    });
    const page = await open("/integrations?app=googledrive");
    const card = page.locator('[data-component="ConnectedContextCard"]');
    await card.getByRole("button", { name: "Choose files and pages" }).click();
    const picker = card.locator('[data-component="ContextSourcePicker"]');
    await picker.getByText("Reading notes").waitFor();
    expect(await picker.getByText("Budget 2027").count()).toBe(0);
    await picker.getByRole("button", { name: "Load more" }).click();
    await picker.getByText("Budget 2027").waitFor();
    expect(await picker.locator("[data-item]").count()).toBe(3);

    await picker.getByRole("button", { name: "Plans", exact: true }).click();
    await picker.getByText("Trip plan").waitFor();
    expect(browses().at(-1)).toEqual({ parent: "f-plans" });
    await picker.getByRole("button", { name: "Back to all files" }).click();
    await picker.getByText("Reading notes").waitFor();

    const before = browses().length;
    await picker.getByRole("searchbox", { name: "Find a file or page" }).pressSequentially("budg");
    await picker.locator('[data-item="d-budget"]').waitFor();
    await expect.poll(() => picker.locator("[data-item]").count()).toBe(1);
    // One request for the settled text, not one per key.
    expect(browses().slice(before)).toEqual([{ query: "budg" }]);

    await picker.getByRole("button", { name: "Keep searchable: Budget 2027" }).click();
    await picker.getByRole("button", { name: "Selected: Budget 2027" }).waitFor();
    expect(model.context.sources.map((s) => s.remote_id)).toEqual(["d-budget"]);
    await card.getByText("Budget 2027 - preparing").waitFor();
  });

  it("shows each kept copy's state and removes a copy", async () => {
    const model = serve();
    model.context.sources.push(
      {
        id: "s1",
        account_id: "acc-1",
        remote_id: "a",
        title: "Ready doc",
        status: "synced",
        error: null,
        synced_at: "2026-12-01T10:00:00Z",
      },
      {
        id: "s2",
        account_id: "acc-1",
        remote_id: "b",
        title: "Broken doc",
        status: "error",
        error: "gone",
        synced_at: null,
      },
    );
    const page = await open("/integrations?app=googledrive");
    const card = page.locator('[data-component="ConnectedContextCard"]');
    await card.getByText("Ready doc - searchable").waitFor();
    await card.getByText("Broken doc - update unavailable").waitFor();
    await card.getByRole("button", { name: "Remove copy of Broken doc" }).click();
    await card.locator('[data-source="s2"]').waitFor({ state: "detached" });
    expect(model.context.sources.map((s) => s.id)).toEqual(["s1"]);
  });

  it("offers another try when the files cannot be loaded, and says when there are none", async () => {
    const model = serve();
    model.fail("GET", "/api/integrations/context/browse", 500);
    const page = await open("/integrations?app=googledrive");
    const card = page.locator('[data-component="ConnectedContextCard"]');
    await card.getByRole("button", { name: "Choose files and pages" }).click();
    const picker = card.locator('[data-component="ContextSourcePicker"]');
    await picker.getByText("These files couldn't be loaded. Check the connection and try again.").waitFor();
    await picker.getByRole("button", { name: "Try again" }).click();
    await picker.getByText("No files found.").waitFor();
    await card.getByRole("button", { name: "Close file selection" }).click();
    await picker.waitFor({ state: "detached" });
  });
});

describe("the calendar panel", () => {
  interface CalendarModel extends Model {
    calendar: { available: boolean; status: string; email: string | null };
    providerOrigin: string;
  }
  function serveCalendar(calendar: CalendarModel["calendar"]): CalendarModel {
    const model = serve() as CalendarModel;
    model.catalog = [
      {
        id: "googlecalendar",
        kind: "calendar",
        name: "Google Calendar",
        description: "Meetings.",
        status: "not_connected",
        logo: null,
      },
    ];
    model.calendar = calendar;
    model.providerOrigin = providerBase();
    return model;
  }

  it("shows the connected address and disconnects", async () => {
    const model = serveCalendar({ available: true, status: "connected", email: "ada@example.test" });
    const page = await open("/integrations?app=googlecalendar");
    const card = page.locator('[data-component="CalendarConnectionCard"]');
    await card.getByText("ada@example.test").waitFor();
    expect(await card.getByRole("button", { name: "Connect Google Calendar" }).count()).toBe(0);
    await card.getByRole("button", { name: "Disconnect" }).click();
    await card.getByRole("button", { name: "Connect Google Calendar" }).waitFor();
    expect(model.calendar.status).toBe("disconnected");
  });

  it("goes to the provider with this page's origin, and asks again when the connection needs it", async () => {
    serveCalendar({ available: true, status: "needs_reauth", email: "ada@example.test" });
    // The provider's page is on another origin than the app's.
    fake.on("GET", "/api/fake-provider/oauth/calendar", {
      body: "<title>provider</title><p>Choose an account</p>",
      headers: { "Content-Type": "text/html" },
    });
    const page = await open("/integrations?app=googlecalendar");
    const card = page.locator('[data-component="CalendarConnectionCard"]');
    await card.getByRole("button", { name: "Connect again" }).click();
    await page.waitForURL(/\/oauth\/calendar/);
    expect(new URL(page.url()).origin).toBe(secondOrigin());
    await page.getByText("Choose an account").waitFor();
    expect(new URL(page.url()).searchParams.get("frontend_origin")).toBe(fake.origin);
  });

  it.each([
    ["cancelled", "Calendar connection was cancelled."],
    ["failed", "Google Calendar couldn't be connected. Please try again."],
    ["missing_permission", "Allow calendar access in Google to finish connecting."],
    ["already_linked", "That Google account is connected to another Orrivale account."],
  ])("opens on the return marker %s with its text", async (marker, text) => {
    serveCalendar({ available: true, status: "disconnected", email: null });
    const page = await open(`/integrations?calendar_connection=${marker}`);
    await page.locator('[data-component="CalendarConnectionCard"]').getByText(text).waitFor();
  });

  it("says so when the connection cannot be read", async () => {
    const model = serveCalendar({ available: true, status: "connected", email: null });
    model.fail("GET", "/api/pelloch/calendar/connection", 500);
    const page = await open("/integrations?app=googlecalendar");
    await page.getByText("Your calendar connection couldn't be loaded.").waitFor();
  });
});

describe("what Pelloch can do in an app", () => {
  interface AccessModel extends Model {
    appAccess: Map<
      string,
      { access: string; tools: Array<Record<string, unknown>>; notes: { connected: boolean; enabled: boolean } }
    >;
  }
  function serveAccess(): AccessModel {
    const model = serve() as AccessModel;
    model.appAccess.set("googledrive", {
      access: "read",
      tools: [
        { tool: "find", name: "Find files", tier: "read", reason: "Looks files up" },
        { tool: "list", name: "List folders", tier: "read", reason: null },
        { tool: "rename", name: "Rename a file", tier: "change", reason: null },
        { tool: "delete", name: "Delete a file", tier: "ask_twice", reason: "Deleted for good" },
      ],
      notes: { connected: true, enabled: false },
    });
    return model;
  }

  it("groups the tools by tier, dims what needs change access, and saves a change", async () => {
    const model = serveAccess();
    const page = await open("/integrations?app=googledrive");
    const panel = page.locator('[data-component="AppAccessPanel"]');
    await panel.getByText("What Pelloch can do in Google Drive").waitFor();
    expect(
      await panel.locator("[data-tier]").evaluateAll((els) => els.map((e) => e.getAttribute("data-tier"))),
    ).toEqual(["read", "change", "ask_twice"]);
    await panel.locator('[data-tier="change"]').getByText("Off while Pelloch can only read.").waitFor();
    expect(await panel.locator('[data-tier="change"]').getAttribute("data-dimmed")).toBe("true");
    expect(await panel.locator('[data-tier="read"]').getAttribute("data-dimmed")).toBeNull();
    await panel.locator('[data-tier="read"]').getByRole("button", { name: "Show" }).click();
    await panel.getByText("Find files").waitFor();
    expect(await panel.getByText("Find files").getAttribute("title")).toBe("Looks files up");

    await panel.getByRole("button", { name: "Read and change" }).click();
    await panel
      .locator('[data-tier="ask_twice"]')
      .getByText("These can't be undone, so you approve them twice.")
      .waitFor();
    await expect.poll(() => model.appAccess.get("googledrive")?.access).toBe("write");
    expect(await panel.locator('[data-tier="change"]').getAttribute("data-dimmed")).toBeNull();

    await panel.getByRole("switch", { name: "Keep notes from Google Drive" }).click();
    await expect.poll(() => model.appAccess.get("googledrive")?.notes.enabled).toBe(true);
  });

  it("rolls a refused change back", async () => {
    const model = serveAccess();
    model.fail("PUT", "/api/integrations/context/apps/access", 500);
    model.fail("PUT", "/api/integrations/context/apps/notes", 500);
    const page = await open("/integrations?app=googledrive");
    const panel = page.locator('[data-component="AppAccessPanel"]');
    await panel.getByRole("button", { name: "Read and change" }).click();
    await panel.getByText("That change didn't save. Please try again.").waitFor();
    expect(await panel.getByRole("button", { name: "Read only" }).getAttribute("aria-pressed")).toBe("true");
    const notes = panel.getByRole("switch", { name: "Keep notes from Google Drive" });
    await notes.click();
    await expect.poll(() => notes.getAttribute("aria-checked")).toBe("false");
    expect(model.appAccess.get("googledrive")).toMatchObject({ access: "read", notes: { enabled: false } });
  });

  it("says so when it cannot load", async () => {
    const model = serveAccess();
    model.fail("GET", "/api/integrations/context/apps", 500);
    const page = await open("/integrations?app=googledrive");
    await page.getByText("Couldn't load what Pelloch can do here.").waitFor();
  });
});

describe("the private browser", () => {
  interface BrowserModel extends Model {
    browser: { available: boolean; connections: Array<Record<string, unknown>> };
    browserOpens: Array<Record<string, unknown>>;
    liveOrigin: string;
  }
  function serveBrowser(): BrowserModel {
    const model = serve() as BrowserModel;
    model.catalog = [
      { id: "linkedin", kind: "browser", name: "LinkedIn", description: "Posts.", status: "not_connected", logo: null },
    ];
    model.liveOrigin = providerBase();
    fake.on("GET", /^\/api\/fake-provider\/live\//, {
      body: "<title>live</title><p>remote page</p>",
      headers: { "Content-Type": "text/html" },
    });
    return model;
  }

  it("opens a live view of another origin, saves and closes it, then forgets its logins", async () => {
    const model = serveBrowser();
    const page = await open("/integrations?app=linkedin");
    const card = page.locator('[data-component="PrivateBrowserCard"]');
    await card.getByRole("heading", { name: "Browser access" }).waitFor();
    expect(
      await card.locator("[data-site]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-site"))),
    ).toEqual(["linkedin"]);
    await card.getByRole("button", { name: "Open browser" }).click();
    const frame = card.locator("iframe");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-popups");
    expect(await frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(new URL((await frame.getAttribute("src"))!).origin).toBe(secondOrigin());
    await page.frameLocator('[data-component="PrivateBrowserLiveView"] iframe').getByText("remote page").waitFor();
    await card.getByRole("link", { name: "open in a new tab" }).waitFor();
    // A pointer device sends no viewport.
    expect(model.browserOpens).toEqual([{ site: "linkedin" }]);

    await card.getByRole("button", { name: "Return to browser" }).waitFor();
    await card.getByRole("button", { name: "Save and close" }).click();
    await card.getByRole("button", { name: "Forget saved logins" }).click();
    const confirm = page.getByRole("dialog", { name: "Forget saved logins?" });
    await confirm
      .getByText("Sign-in data saved in this linkedin browser will be removed. You can sign in again later.")
      .waitFor();
    model.fail("DELETE", "/api/private-browser", 500);
    await confirm.getByRole("button", { name: "Forget saved logins" }).click();
    await confirm.getByText("Saved logins could not be removed. Try again.").waitFor();
    await confirm.getByRole("button", { name: "Forget saved logins" }).click();
    await confirm.waitFor({ state: "detached" });
    await card.getByRole("button", { name: "Forget saved logins" }).waitFor({ state: "detached" });
  });

  it("refuses a live view on the page's own origin", async () => {
    const model = serveBrowser();
    model.liveOrigin = `${fake.origin}/api/fake-provider`;
    const page = await open("/integrations?app=linkedin");
    const card = page.locator('[data-component="PrivateBrowserCard"]');
    await card.getByRole("button", { name: "Open browser" }).click();
    await card.getByRole("button", { name: "Return to browser" }).waitFor();
    expect(await card.locator("iframe").count()).toBe(0);
  });

  it("waits while researching, and offers the site's saved sign-in", async () => {
    const model = serveBrowser();
    model.browser.connections.push({
      id: "pb-1",
      site: "linkedin",
      label: "LinkedIn",
      state: "researching",
      version: 1,
      has_saved_browser: false,
    });
    fake.on("GET", "/api/sign-ins", { json: { available: true, entries: [] } });
    const page = await open("/integrations?app=linkedin");
    const card = page.locator('[data-component="PrivateBrowserCard"]');
    expect(await card.getByRole("button", { name: "Research in progress" }).isDisabled()).toBe(true);
    await card.getByText("Let Pelloch sign in for you").waitFor();
    expect(
      await card
        .locator("[data-sign-in-host]")
        .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-sign-in-host"))),
    ).toEqual(["linkedin.com"]);
    expect(await card.getByRole("button", { name: "Add a website" }).count()).toBe(0);
  });

  it("sends the touch device's viewport, and types into the page from its own box", async () => {
    const model = serveBrowser() as BrowserModel & { browserTyped: unknown[] };
    const touchContext = await context
      .browser()!
      .newContext({ hasTouch: true, isMobile: true, viewport: { width: 300, height: 700 }, deviceScaleFactor: 2 });
    await touchContext.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, TOKEN);
    const page = await touchContext.newPage();
    await page.goto(`${fake.origin}/integrations?app=linkedin`);
    await page.locator('[data-component="PrivateBrowserCard"]').getByRole("button", { name: "Open browser" }).click();
    await expect.poll(() => model.browserOpens.length).toBe(1);
    expect(model.browserOpens[0]).toEqual({ site: "linkedin", viewport: { width: 320, height: 700, scale: 2 } });

    const keyboard = page.locator('[data-component="LiveBrowserKeyboard"]');
    const box = keyboard.getByRole("textbox", { name: "Text for the page" });
    await box.fill("ada@example.test");
    await keyboard.getByRole("button", { name: "Type" }).click();
    await expect.poll(() => box.inputValue()).toBe("");
    await box.fill("secret words");
    await keyboard.getByRole("button", { name: "Enter" }).click();
    await expect.poll(() => box.inputValue()).toBe("");
    expect(model.browserTyped).toEqual([
      { id: "pb-linkedin", text: "ada@example.test", enter: false },
      { id: "pb-linkedin", text: "secret words", enter: true },
    ]);
    // A session the service closed meanwhile takes nothing: the text stays, with the reason.
    (model.browser.connections[0] as { state: string }).state = "ready";
    await box.fill("late");
    await keyboard.getByRole("button", { name: "Type" }).click();
    await keyboard.getByRole("alert").getByText("That didn't reach the page.", { exact: false }).waitFor();
    expect(await box.inputValue()).toBe("late");
    await touchContext.close();
  });
});
