// The Integrations screen against the fake service's integrations model, in a browser and with
// the desktop shell's stand-in: vaults chosen through the folder picker, coding projects merged
// from the local discovery and connected, history changes that roll back, the progress poll, the
// X sign-in's return marker and the connected apps that keep reading while an account is revoked.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts, withShell } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { scratchDir } from "../../tests/fake-service/server.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "integr", "7f3a9c2e1b"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };
const DEVICE = { installation_key: "5b0c1f6e-8a51-4c2d-9f7e-1d2c3b4a5968", name: "ada-laptop", platform: "linux" };

interface Model {
  addFolder(fields: Record<string, unknown>): unknown;
  addProject(fields: Record<string, unknown>): unknown;
  setProject(directory: string, fields: Record<string, unknown>): void;
  project(directory: string): Record<string, unknown>;
  folders(): Array<Record<string, unknown>>;
  fail(method: string, path: string, status: number, detail?: string): void;
  finishRevoking(): void;
  accounts: Array<Record<string, unknown>>;
  apps: Array<Record<string, unknown>>;
  catalog: Array<Record<string, unknown>>;
  context: { available: boolean; accounts: Array<Record<string, unknown>>; sources: unknown[] };
  reviewAnswers: Map<string, unknown>;
  skillSources: Map<string, Array<Record<string, unknown>>>;
  blockedSkills: Map<string, string>;
  skills: Array<Record<string, unknown>>;
  uploads: Array<Array<{ filename: string; text: string }>>;
  mcp: Array<Record<string, unknown>>;
  mcpAdded: Array<Record<string, unknown>>;
  mcpSignIn: Record<string, unknown>;
  mcpPolls: Array<Record<string, unknown>>;
}

function serve(): Model {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  return installIntegrations(fake) as Model;
}

async function signedInPage(): Promise<Page> {
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  return context.newPage();
}

const discovery = (projects: Array<Record<string, unknown>>, agents: Array<Record<string, unknown>> = []) => ({
  agents,
  projects,
});

/** The main page in the shell's stand-in, moved to `path` inside the app (the shell opens on home). */
async function inShell(answers: Record<string, unknown> = {}, path = "/integrations") {
  const shell = await withShell(context, {
    answers: {
      get_session_token: () => TOKEN,
      check_agent_status: () => false,
      get_local_integration_device: () => DEVICE,
      discover_local_coding_projects: () => discovery([]),
      trigger_local_integration_sync: () => null,
      ...answers,
    },
  });
  const page = await signedInPage();
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}/`);
  await page.locator('[data-component="App"][data-status="authenticated"]').waitFor();
  // Home moves on to the general conversation first; a route pushed before that would be replaced.
  await page.waitForURL(/\/chat\/gen-1$/);
  await page.evaluate((to) => {
    history.pushState(null, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  }, path);
  await page.locator('[data-component="Integrations"]').waitFor();
  return { shell, page };
}

/**
 * Counts, in the page, the requests started for a path. A poll's timer starts its request at once,
 * so after the fake clock ran the count is final, with no wait for the network.
 */
async function countStartedRequests(page: Page): Promise<(path: string) => Promise<number>> {
  await page.addInitScript(() => {
    const started: string[] = [];
    (window as unknown as { __started: string[] }).__started = started;
    const original = window.fetch.bind(window);
    window.fetch = (input, init) => {
      started.push(new URL(input instanceof Request ? input.url : String(input), location.href).pathname);
      return original(input, init);
    };
  });
  return (path) =>
    page.evaluate((p) => (window as unknown as { __started: string[] }).__started.filter((s) => s === p).length, path);
}

const row = (page: Page, id: string) => page.locator(`[data-row="${id}"]`);
const rowStatus = (page: Page, id: string) => row(page, id).locator("[data-status]").textContent();
const posts = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body) as Record<string, unknown>);

describe("note folders", () => {
  it("choosing a vault sends the titled picker, posts the folder, then starts a pass against this backend", async () => {
    const model = serve();
    model.addFolder({ directory: "/home/ada/Elsewhere", label: "Elsewhere", device_id: "someone-else" });
    model.addFolder({ directory: "/srv/Shared", label: "Shared", file_count: 1 });
    const { shell, page } = await inShell({ "plugin:dialog|open": () => "/Users/me/Vault/" });

    await row(page, "obsidian").getByRole("button", { expanded: false }).click();
    const card = page.locator('[data-component="ObsidianVaultsCard"]');
    await expect.poll(() => card.getByText("/srv/Shared").count()).toBe(1);
    expect(await card.getByText("Elsewhere").count()).toBe(0);
    expect(await card.getByText("1 file in sync").count()).toBe(1);

    await card.getByRole("button", { name: "Choose" }).click();
    await expect.poll(() => card.getByLabel("Vault folder").inputValue()).toBe("/Users/me/Vault/");
    expect(shell.calls("plugin:dialog|open").map((c) => c.args)).toEqual([
      { options: { directory: true, multiple: false, title: "Choose an Obsidian vault" } },
    ]);
    await card.getByRole("button", { name: "Add another vault" }).click();

    await expect.poll(() => shell.calls("trigger_local_integration_sync").length).toBe(1);
    expect(posts("/api/integrations/desktop/folders")).toEqual([
      { ...DEVICE, directory: "/Users/me/Vault/", label: "Vault" },
    ]);
    expect(shell.calls("trigger_local_integration_sync")[0]!.args).toEqual({ url: fake.origin });
    await expect.poll(() => card.getByText("/Users/me/Vault/").count()).toBe(1);
    expect(await card.getByLabel("Vault folder").inputValue()).toBe("");
    expect(await rowStatus(page, "obsidian")).toBe("2 vaults connected");
  });

  it("a refused disconnect says so and keeps the folder", async () => {
    const model = serve();
    const { page } = await inShell({}, "/integrations?app=obsidian");
    await page.locator("#vault-folder").fill("/home/ada/Notes");
    await page.getByRole("button", { name: "Connect vault" }).click();
    const card = page.locator('[data-component="ObsidianVaultsCard"]');
    await card.getByRole("button", { name: "Disconnect Notes" }).waitFor();

    model.fail("DELETE", "/api/integrations/desktop/folders", 500);
    await card.getByRole("button", { name: "Disconnect Notes" }).click();
    await page.getByRole("alert").getByText("Could not disconnect that folder.").waitFor();
    expect(model.folders().map((f) => f.directory)).toEqual(["/home/ada/Notes"]);
    expect(await card.getByText("/home/ada/Notes").count()).toBe(1);
  });

  it("in a browser shows the service's folders, offers no connecting and asks nothing of a device", async () => {
    const model = serve();
    model.addFolder({ directory: "/Users/ada/Vault", label: "Vault", device_id: "d9", device_name: "ada-mac" });
    model.addProject({ directory: "/w/app", harnesses: ["codex"], connected: true });
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=obsidian`);
    const card = page.locator('[data-component="ObsidianVaultsCard"]');
    await card.getByText("Synced from ada-mac").waitFor();
    expect(await card.getByRole("button", { name: "Disconnect Vault" }).isDisabled()).toBe(true);
    expect(await page.locator("#vault-folder").count()).toBe(0);
    await card.getByText(/^To add another vault, open Orrivale for Mac/).waitFor();
    expect(await rowStatus(page, "codex")).toBe("1 project connected");
    expect(await rowStatus(page, "claude_code")).toBe("Open Mac app");
    expect(fake.requests("POST", "/api/integrations/desktop/sources")).toEqual([]);
    expect(await page.evaluate(() => "__ORRIVALE_IPC__" in window)).toBe(false);
  });
});

describe("the row list", () => {
  it("searches apps: a known slug shows its own row, others offer a sign-in or say they are not available", async () => {
    const model = serve();
    model.apps = [
      { slug: "obsidian", name: "Obsidian", description: "Notes", sign_in: false },
      { slug: "linear", name: "Linear", description: "Issues", sign_in: true },
      { slug: "lineup", name: "Lineup", description: "Rosters", sign_in: false },
    ];
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations`);
    await row(page, "codex").waitFor();
    await page.getByRole("searchbox", { name: "Search apps" }).fill("lin");
    const results = page.getByRole("region", { name: "Search results" });
    await results.locator('[data-row="linear"]').waitFor();
    expect(
      await results.locator("[data-row]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-row"))),
    ).toEqual(["linear", "lineup"]);
    expect(await rowStatus(page, "lineup")).toBe("Not available yet");
    await row(page, "lineup").getByRole("button").click();
    await page.getByText("Lineup needs a sign-in we haven't set up yet.").waitFor();

    await page.getByRole("searchbox", { name: "Search apps" }).fill("obsid");
    await results.locator('[data-row="obsidian"]').waitFor();
    expect(await rowStatus(page, "obsidian")).toBe("Open Mac app");
    await page.getByRole("searchbox", { name: "Search apps" }).fill("zzz");
    await page.getByText('No app matches "zzz".').waitFor();
  });

  it("a click on the open row closes it and cleans the address without a history entry", async () => {
    serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=obsidian&integration=x&calendar_connection=failed`);
    await page.locator('[data-component="ObsidianVaultsCard"]').waitFor();
    const length = await page.evaluate(() => history.length);
    await row(page, "obsidian").getByRole("button", { expanded: true }).click();
    await expect.poll(() => page.locator('[data-component="ObsidianVaultsCard"]').count()).toBe(0);
    expect(new URL(page.url()).search).toBe("");
    expect(await page.evaluate(() => history.length)).toBe(length);
  });

  it("/chat/email opens a new chat with the mail view, passing the draft on", async () => {
    serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/chat/email?draft=d%201&other=x`);
    await page.waitForURL((url) => url.pathname === "/chat" && url.searchParams.get("mail") === "1");
    expect(Object.fromEntries(new URL(page.url()).searchParams)).toEqual({ new: "1", mail: "1", draft: "d 1" });
  });
});

describe("coding projects", () => {
  const appProject = {
    directory: "/w/app",
    name: "app",
    harnesses: ["codex"],
    workspaces: ["/w/app", "/w/app-web"],
    last_session_at: "2026-12-19T10:00:00Z",
  };
  const localWorkspace = {
    directory: "/w/app-web",
    name: "app-web",
    harnesses: ["claude_code"],
    workspaces: ["/w/app-web"],
    last_session_at: "2026-12-20T08:00:00Z",
    available_session_count: 12,
    available_trace_bytes: 3 * 1_048_576,
    remote: null,
  };

  it("a local workspace of a service project is one project; connecting it registers it and starts a pass", async () => {
    const model = serve();
    model.addProject(appProject);
    const { shell, page } = await inShell({
      discover_local_coding_projects: () =>
        discovery([localWorkspace], [{ id: "claude_code", label: "Claude Code", detected: true, project_count: 1 }]),
    });
    await row(page, "claude_code").getByRole("button").first().click();
    const entries = page.locator(
      '[data-component="CodingAgentsCard"][data-agent="claude_code"] [data-component="CodingProjectEntry"]',
    );
    await expect.poll(() => entries.count()).toBe(1);
    await entries.getByText("Used with Codex, Claude Code 2 project folders grouped as one project").waitFor();

    await entries.getByRole("switch", { name: "app-web" }).click();
    await expect.poll(() => shell.calls("trigger_local_integration_sync").length).toBe(1);
    expect(posts("/api/integrations/desktop/coding-projects")).toEqual([
      { ...DEVICE, directory: "/w/app-web", workspaces: ["/w/app", "/w/app-web"], sync_scope: "last_30_days" },
    ]);
    await expect.poll(() => rowStatus(page, "claude_code")).toBe("1 project connected");
    // The merged project counts for both agents it was used with.
    expect(await rowStatus(page, "codex")).toBe("1 project connected");
    expect(await entries.getByRole("switch", { name: "app-web" }).getAttribute("aria-checked")).toBe("true");
  });

  it("can be found, opened and connected with the keyboard alone", async () => {
    serve();
    const { page } = await inShell({ discover_local_coding_projects: () => discovery([localWorkspace]) });
    await page.getByRole("searchbox", { name: "Search apps" }).focus();
    const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? "");
    for (let i = 0; i < 20 && !(await focusedText()).startsWith("CClaude Code"); i++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.locator('[data-component="CodingProjectEntry"]').waitFor();
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("switch");
    await page.keyboard.press("Space");
    await expect.poll(() => posts("/api/integrations/desktop/coding-projects").length).toBe(1);
  });

  it("a history change of a connected project re-posts it, and rolls back when the service fails", async () => {
    const model = serve();
    model.addProject({ ...localWorkspace, harnesses: ["claude_code"], workspaces: ["/w/app-web"] });
    const { page } = await inShell(
      { discover_local_coding_projects: () => discovery([localWorkspace]) },
      "/integrations?app=claude_code",
    );
    const entry = page.locator('[data-component="CodingProjectEntry"]');
    await entry.getByRole("switch", { name: "app-web" }).click();
    await expect.poll(() => entry.getByRole("switch").getAttribute("aria-checked")).toBe("true");

    const select = entry.getByLabel("Session history");
    await select.selectOption("all_history");
    await expect.poll(() => model.project("/w/app-web").sync_scope).toBe("all_history");
    await entry.getByText(/12 available sessions, about 3 MB\. Changes apply to new copying/).waitFor();

    model.fail("POST", "/api/integrations/desktop/coding-projects", 500);
    await select.selectOption("from_now");
    await page.getByRole("alert").getByText("Could not update that project's history access.").waitFor();
    expect(await select.inputValue()).toBe("all_history");
    expect(
      posts("/api/integrations/desktop/coding-projects").map((b) => (b as { sync_scope: string }).sync_scope),
    ).toEqual(["last_30_days", "all_history", "from_now"]);
  });

  it("an unconnected project keeps a history choice without a request; one not on this device is locked", async () => {
    const model = serve();
    model.addProject({ directory: "/far/away", name: "away", harnesses: ["claude_code"] });
    const { page } = await inShell(
      { discover_local_coding_projects: () => discovery([localWorkspace]) },
      "/integrations?app=claude_code",
    );
    const local = page.locator('[data-directory="/w/app-web"]');
    const away = page.locator('[data-directory="/far/away"]');
    await away.waitFor();
    expect(await away.getByRole("switch").isDisabled()).toBe(true);
    expect(await away.getByLabel("Session history").isDisabled()).toBe(true);
    await local.getByLabel("Session history").selectOption("from_now");
    await local.getByText("Only sessions active after you connect, plus future updates.").waitFor();
    expect(fake.requests("POST", "/api/integrations/desktop/coding-projects")).toEqual([]);
  });

  it("reads the projects every 5 s while one is copying, and stops once it is done", async () => {
    const model = serve();
    model.addProject({
      ...appProject,
      connected: true,
      connected_without_device: true,
      mirrored_sessions: 2,
      sync_remaining: 6,
    });
    const page = await signedInPage();
    const started = await countStartedRequests(page);
    await page.clock.install();
    await page.goto(`${fake.origin}/integrations?app=codex`);
    const progress = page.locator('[data-component="TraceSyncProgress"]');
    await progress.getByText("2 of 8 files").waitFor();
    const reads = () => started("/api/integrations/coding-agents");
    const before = await reads();

    model.setProject("/w/app", {
      mirrored_sessions: 8,
      sync_remaining: 0,
      processing_status: "processing",
      pending_sessions: 3,
    });
    await page.clock.runFor(5_000);
    await expect.poll(reads).toBe(before + 1);
    await page.getByText("Catching up with 3 new sessions").waitFor();
    expect(await progress.count()).toBe(0);

    model.setProject("/w/app", { processing_status: "ready" });
    await page.clock.runFor(5_000);
    await page.getByText("Ready to review").waitFor();
    const settled = await reads();
    await page.clock.runFor(20_000);
    expect(await reads()).toBe(settled);
  });

  it("maps recent work, saves a choice and opens a chat to learn it", async () => {
    const model = serve();
    model.addProject({ ...appProject, connected: true, connected_without_device: true, processing_status: "ready" });
    model.reviewAnswers.set("/w/app", {
      topics: [{ title: "Rust lifetimes", evidence: "borrow errors in parser.rs" }],
      sessions_considered: 4,
    });
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=codex`);
    const review = page.locator('[data-component="LearningTerritoryReview"]');
    await review.getByRole("button", { name: "Review recent work" }).click();
    await review.getByText("Based on 4 sessions active in the last 30 days.").waitFor();

    model.fail("PUT", "/api/integrations/coding-projects/interests", 500);
    await review.getByRole("button", { name: "I want to own this" }).click();
    await page.getByRole("alert").getByText("Could not save that learning choice.").waitFor();
    expect(await review.getByRole("button", { name: "I want to own this" }).getAttribute("aria-pressed")).toBe("false");

    await review.getByRole("button", { name: "I want to own this" }).click();
    await expect
      .poll(() => review.getByRole("button", { name: "I want to own this" }).getAttribute("aria-pressed"))
      .toBe("true");
    await review.getByRole("button", { name: "Learn this" }).click();
    // The chat screen takes the handed prompt and starts a conversation with it.
    const prompted = () =>
      fake
        .apiRequests()
        .filter((r) => r.method === "POST" && r.body.includes("I want to understand Rust lifetimes"))
        .map((r) => r.body);
    await expect.poll(() => prompted().length).toBeGreaterThan(0);
    await expect.poll(() => prompted().join("\n")).toContain("well enough to own it in future work.");
    expect(prompted().join("\n")).toContain(
      "It came up in my work on app. The project evidence was: borrow errors in parser.rs",
    );
  });
});

describe("service sign-ins", () => {
  it("coming back from X as already linked warns once and cleans the address", async () => {
    serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?integration=x&status=already_linked`);
    const warning = page.getByText("That X account is already connected to another Orrivale account.");
    await warning.waitFor();
    expect(new URL(page.url()).search).toBe("?app=x");
    // The blank page the tab opened with and this one: cleaning the address added no entry.
    expect(await page.evaluate(() => history.length)).toBe(2);
    await page.reload();
    await page.locator('[data-component="AccountsCard"]').getByRole("button", { name: "Connect X" }).waitFor();
    expect(await warning.count()).toBe(0);
  });

  it("in the shell, connecting X opens the provider outside and learns the outcome when the window regains focus", async () => {
    const model = serve();
    const { shell, page } = await inShell({ "plugin:opener|open_url": () => null }, "/integrations?app=x");
    const card = page.locator('[data-component="AccountsCard"]');
    await card.getByRole("button", { name: "Connect X" }).click();
    await expect.poll(() => shell.calls("plugin:opener|open_url").length).toBe(1);
    const opened = new URL((shell.calls("plugin:opener|open_url")[0]!.args as { url: string }).url);
    expect(opened.origin).toBe("https://provider.example.test");
    expect(opened.searchParams.get("frontend_origin")).toBe(fake.origin);
    expect(new URL(page.url()).origin).toBe(fake.origin);

    model.accounts.push({ provider: "x", status: "connected", username: "ada" });
    await page.evaluate(() => dispatchEvent(new Event("focus")));
    await card.getByText("@ada").waitFor();
  });

  it("a disconnected app account is read every 5 s while it is revoking, and no more after", async () => {
    const model = serve();
    model.catalog = [
      {
        id: "notion",
        kind: "composio",
        name: "Notion",
        description: "Pages you choose",
        status: "connected",
        logo: null,
      },
    ];
    model.context.accounts.push({ id: "acc-1", toolkit: "notion", label: "notion", status: "active" });
    const page = await signedInPage();
    const started = await countStartedRequests(page);
    await page.clock.install();
    await page.goto(`${fake.origin}/integrations?app=notion`);
    const card = page.locator('[data-component="ConnectedContextCard"]');
    await card.getByRole("button", { name: "Disconnect and remove copies" }).click();
    await card.getByText("Access removed. Finishing provider cleanup.").waitFor();
    const reads = () => started("/api/integrations/context");

    const before = await reads();
    await page.clock.runFor(5_000);
    await expect.poll(reads).toBe(before + 1);
    model.finishRevoking();
    await page.clock.runFor(5_000);
    await expect.poll(() => card.locator("li").count()).toBe(0);
    const settled = await reads();
    await page.clock.runFor(15_000);
    expect(await reads()).toBe(settled);
  });
});

describe("MCP servers", () => {
  async function openMcp(model: Model) {
    const page = await signedInPage();
    const started = await countStartedRequests(page);
    await page.clock.install();
    await page.goto(`${fake.origin}/integrations?app=mcp`);
    const card = page.locator('[data-component="McpServersCard"]');
    await card.getByLabel("Server address").fill("https://tools.example.test/mcp");
    await card.getByRole("button", { name: "Add server" }).click();
    await card.getByRole("button", { name: "Sign in" }).waitFor();
    expect(model.mcpAdded).toEqual([{ url: "https://tools.example.test/mcp" }]);
    const polls = () => started("/api/integrations/mcp/mcp-1/sign-in/poll");
    return { page, card, polls };
  }

  it("a device-code sign-in asks at the server's interval, follows a changed one, and ends when done", async () => {
    const model = serve();
    model.mcpSignIn = { verification_uri: "https://auth.example.test/device", user_code: "WDJB-MJHT", interval: 5 };
    model.mcpPolls = [{ status: "pending", interval: 10 }, { status: "done" }];
    const { page, card, polls } = await openMcp(model);
    await card.getByRole("button", { name: "Sign in" }).click();
    await card.getByText("Approve this code on auth.example.test, then come back here.").waitFor();
    await card.getByText("WDJB-MJHT").waitFor();

    await page.clock.runFor(4_900);
    expect(await polls()).toBe(0);
    await page.clock.runFor(100);
    await expect.poll(polls).toBe(1);
    // The answer asked for 10 s from now on.
    await card.locator('[data-interval="10"][data-answered="1"]').waitFor();
    await page.clock.runFor(9_900);
    expect(await polls()).toBe(1);
    await page.clock.runFor(100);
    await expect.poll(polls).toBe(2);
    await card.getByText("Signed in. Check the server's tools, then turn it on.").waitFor();
    await card.getByRole("switch", { name: "Let Pelloch use this server" }).waitFor();
    await page.clock.runFor(30_000);
    expect(await polls()).toBe(2);
  });

  it("a 422 answer stops the polling and shows the service's message", async () => {
    const model = serve();
    model.mcpSignIn = { verification_uri: "https://auth.example.test/device", user_code: "AAAA-BBBB", interval: 2 };
    model.mcpPolls = [{ fail: 500 }, { fail: 422, detail: "The code expired. Start again." }];
    const { page, card, polls } = await openMcp(model);
    await card.getByRole("button", { name: "Sign in" }).click();
    await card.getByText("AAAA-BBBB").waitFor();
    await page.clock.runFor(2_000);
    await expect.poll(polls).toBe(1);
    // A server failure keeps asking.
    await card.locator('[data-answered="1"]').waitFor();
    await page.clock.runFor(2_000);
    await expect.poll(polls).toBe(2);
    await card.getByText("The code expired. Start again.").waitFor();
    expect(await card.getByText("AAAA-BBBB").count()).toBe(0);
    await page.clock.runFor(20_000);
    expect(await polls()).toBe(2);
  });

  it("sends the token header only when a value is typed", async () => {
    const model = serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=mcp`);
    const card = page.locator('[data-component="McpServersCard"]');
    await card.getByLabel("The server uses a token instead of a sign-in page").check();
    await card.getByLabel("Server address").fill("https://a.example.test/mcp");
    await card.getByRole("button", { name: "Add server" }).click();
    await expect.poll(() => model.mcpAdded.length).toBe(1);
    await card.getByLabel("Header value").fill("Bearer s3cr3t");
    await card.getByLabel("Server address").fill("https://b.example.test/mcp");
    await card.getByRole("button", { name: "Add server" }).click();
    await expect.poll(() => model.mcpAdded.length).toBe(2);
    expect(model.mcpAdded).toEqual([
      { url: "https://a.example.test/mcp" },
      { url: "https://b.example.test/mcp", header_name: "Authorization", header_value: "Bearer s3cr3t" },
    ]);
  });
});

describe("skills", () => {
  it("finds what a source holds and adds one; a blocked one says why", async () => {
    const model = serve();
    model.skillSources.set("acme/skills", [
      { name: "pdf", description: "Read and fill PDFs" },
      { name: "shell", description: "Runs anything" },
    ]);
    model.blockedSkills.set("shell", "It asks to run commands without approval.");
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=skills`);
    const card = page.locator('[data-component="SkillsCard"]');
    await card.getByLabel("Skill source").fill("nowhere/at-all");
    await card.getByRole("button", { name: "Find skills" }).click();
    await card.getByText("Nothing was found there.").waitFor();

    await card.getByLabel("Skill source").fill("acme/skills");
    await card.getByRole("button", { name: "Find skills" }).click();
    await card.getByRole("button", { name: "Add pdf" }).click();
    await card.locator('[data-skill="pdf"]').waitFor();
    await card.getByRole("button", { name: "Add shell" }).click();
    await card.getByText("shell wasn't added: It asks to run commands without approval.").waitFor();
    // The list is read again after the refusal; the blocked row arrives with it.
    await expect.poll(() => card.locator('[data-skill="shell"]').getByText("Blocked").count()).toBe(1);
  });

  it("a folder upload sends each file with its path inside the folder", async () => {
    const model = serve();
    const folder = join(scratchDir(), `skill-upload-${process.pid}`, "tidy-notes");
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(join(folder, "scripts"), { recursive: true });
    writeFileSync(join(folder, "SKILL.md"), "# Tidy notes\n");
    writeFileSync(join(folder, "scripts", "tidy.py"), "print('tidy')\n");
    const page = await signedInPage();
    await page.goto(`${fake.origin}/integrations?app=skills`);
    const card = page.locator('[data-component="SkillsCard"]');
    await card.getByLabel("Skill folder").setInputFiles(folder);
    await card.locator('[data-skill="tidy-notes"]').waitFor();
    expect(model.uploads.map((u) => u.map((f) => f.filename).sort())).toEqual([
      ["tidy-notes/SKILL.md", "tidy-notes/scripts/tidy.py"],
    ]);
    expect(model.uploads[0]!.find((f) => f.filename.endsWith("tidy.py"))!.text).toBe("print('tidy')\n");
  });
});
