// Research cards in the assistant's replies against the fake service's research model: the card
// reads its job while it can change and the page is visible, shows what a paused job needs, links
// only secure addresses, and the notes file it leaves opens as findings with their sources.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installResearch } from "../../tests/fake-service/research.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installSignIns } from "../../tests/fake-service/sign-ins.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installWorkspaceFiles } from "../../tests/fake-service/workspace-files.mjs";
import { openChat, requestBodies, useChatSession, type ChatService } from "./chat-harness";
import { context, fake, pauseClock, useBrowserSuite, waitFor, webFonts } from "./harness";

// The remote browser's page is served by the fake's page server, whose pages ask for web fonts.
useBrowserSuite({ mayBlock: webFonts });

const TOKEN = ["tok", "research", "4be1d07a93"].join("_");
const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
let research: {
  put(job: Record<string, unknown>): void;
  update(id: string, patch: Record<string, unknown>): void;
  get(id: string): Record<string, unknown>;
  resumes: unknown[];
  controls: { call: string; body: Record<string, unknown> }[];
  watch(id: string, view: Record<string, unknown>): void;
  expectCode(id: string, code: string): void;
  session(id: string, session: Record<string, unknown>): void;
  typing(id: string, value: boolean): void;
  typed: Record<string, unknown>[];
  fits: Record<string, unknown>[];
  checks: Record<string, unknown>[];
};
type SignInsModel = {
  entries: Record<string, unknown>[];
  available: boolean;
  secrets: Map<string, { password: string }>;
};

beforeEach(async () => {
  ({ service, page } = session);
  research = installResearch(fake);
  // The page's visibility is the test's to set.
  await context.addInitScript(() => {
    let visible = true;
    Object.defineProperty(Document.prototype, "visibilityState", {
      get: () => (visible ? "visible" : "hidden"),
      configurable: true,
    });
    Object.defineProperty(Document.prototype, "hidden", { get: () => !visible, configurable: true });
    (window as unknown as { __visible: (v: boolean) => void }).__visible = (v) => {
      visible = v;
      document.dispatchEvent(new Event("visibilitychange"));
    };
  });
});

const setVisible = (v: boolean) =>
  page.evaluate((value) => (window as unknown as { __visible: (v: boolean) => void }).__visible(value), v);

async function openJobs(jobIds: string[]) {
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  service.addMessage("general", "user", "Look into it");
  service.addMessage("general", "assistant", "On it.", {
    tool_calls: jobIds.map((id) => ({ tool: "browser_research", status: "completed", data: { research_job_id: id } })),
  });
  await openChat(page, "/chat/general");
}

const card = (id = "j1") => page.locator(`[data-component="PellochResearch"][data-job-id="${id}"]`);
const reads = (id = "j1") => fake.requests("GET", `/api/pelloch/browser-research/${id}`).length;

describe("following a job", () => {
  it("reads a running job every 5 s only while the page is visible, at once on showing, and stops once it is done", async () => {
    research.put({ id: "j1", status: "running" });
    await page.clock.install();
    await openJobs(["j1"]);
    await card().getByText("Looking into it…").waitFor();
    await pauseClock(page);
    const first = reads();
    await page.clock.runFor(5_000);
    await waitFor(() => reads() === first + 1);

    // Hidden, the timer reads nothing; showing the page reads at once. Each check waits for a
    // read that must come and then counts, so a read that should not have happened is counted too.
    await setVisible(false);
    await page.clock.runFor(15_000);
    research.update("j1", { status: "completed", findings: { items: [{ text: "Open until 9 pm." }] } });
    await setVisible(true);
    await card().getByText("Open until 9 pm.").waitFor();
    expect(reads()).toBe(first + 2);

    // A finished job is not read on the timer any more.
    await page.clock.runFor(20_000);
    await setVisible(false);
    await setVisible(true);
    await waitFor(() => reads() >= first + 3);
    expect(reads()).toBe(first + 3);
  });

  it("reloads on a research-change event for its job or any job, and not for another job", async () => {
    research.put({ id: "j1", status: "completed", findings: { items: [] } });
    research.put({ id: "j2", status: "completed", findings: { items: [] } });
    await openJobs(["j1", "j2"]);
    await card("j1").getByText("No useful findings from the available sources.").waitFor();
    await card("j2").getByText("No useful findings from the available sources.").waitFor();
    const [one, two] = [reads("j1"), reads("j2")];
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("pelloch:research-change", { detail: "j2" })));
    await waitFor(() => reads("j2") === two + 1);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("pelloch:research-change")));
    await waitFor(() => reads("j1") === one + 1 && reads("j2") === two + 2);
  });

  it("a failed read offers a retry, and a job already answered in the conversation shows no card", async () => {
    research.put({ id: "j2", status: "completed", answered_in_conversation: true, findings: { items: [] } });
    fake.once("GET", "/api/pelloch/browser-research/j1", { status: 503, json: { detail: "down" } });
    research.put({ id: "j1", status: "cancelled" });
    await openJobs(["j1", "j2"]);
    await card("j1").getByText("Research couldn't refresh.").waitFor();
    await card("j1").getByRole("button", { name: "Retry" }).click();
    await card("j1").getByText("Research stopped.").waitFor();
    await waitFor(() => reads("j2") >= 1);
    await page.waitForTimeout(0);
    expect(await card("j2").count()).toBe(0);
  });
});

describe("what a job needs from the user", () => {
  it("a question is answered in the conversation: no reply field and no Continue in the card", async () => {
    research.put({ id: "j1", status: "paused", pause_kind: "input", pause_reason: "Which city do you mean?" });
    await openJobs(["j1"]);
    await card().getByText("Which city do you mean?").waitFor();
    expect(await card().getByRole("textbox").count()).toBe(0);
    expect(await card().getByRole("button", { name: "Continue" }).count()).toBe(0);
    await card().getByRole("button", { name: "Stop" }).click();
    await card().getByText("Research stopped.").waitFor();
    expect(research.get("j1").status).toBe("cancelled");
  });

  it.each([
    ["https://bank.example/login", "Sign in to bank.example", true],
    ["javascript:alert(document.cookie)", null, false],
    ["http://bank.example/login", null, false],
  ])("the sign-in address %s", async (url, label, linked) => {
    research.put({ id: "j1", status: "paused", pause_kind: "sign_in", sign_in_url: url, sign_in_host: "bank.example" });
    await openJobs(["j1"]);
    await card().getByText("Progress saved. Continue when you're ready.").waitFor();
    const links = await card()
      .locator("a")
      .evaluateAll((as) => as.map((a) => (a as HTMLAnchorElement).getAttribute("href")));
    expect(links.includes(url)).toBe(linked);
    expect(links.every((href) => href === null || !href.startsWith("javascript:"))).toBe(true);
    if (label) expect(await card().getByRole("link", { name: label }).getAttribute("href")).toBe(url);
    else await card().getByRole("button", { name: "Continue" }).waitFor();
  });

  it("a stuck part can be skipped; the card then reads the job again", async () => {
    const started = new Date(Date.now() - 7 * 60_000).toISOString();
    research.put({
      id: "j1",
      status: "paused",
      pause_kind: "children",
      parts: {
        items: [
          { id: "p1", name: "Prices", status: "stuck", host: "shop.example", started_at: started },
          { id: "p2", name: "Reviews", status: "done", pages: 4, sources: [{ host: "rev.example" }] },
        ],
      },
    });
    await openJobs(["j1"]);
    await card().getByText("Prices · shop.example has not answered for 7 min").waitFor();
    expect(await card().innerText()).toContain("1 of 2");
    const before = reads();
    await card().getByRole("button", { name: "Skip it, finish with the rest" }).click();
    await waitFor(() => reads() > before);
    await card().getByText("Putting the parts together").waitFor();
    expect(fake.requests("POST", "/api/pelloch/browser-research/p1/cancel")).toHaveLength(1);

    await card().getByRole("button", { name: "Parts" }).click();
    await card().getByRole("button", { name: "Useful: rev.example" }).click();
    await waitFor(
      () =>
        (research.get("j1").parts as { items: { sources?: { reaction?: string }[] }[] }).items[1]!.sources![0]!
          .reaction === "useful",
    );
    await expect
      .poll(() => card().getByRole("button", { name: "Useful: rev.example" }).getAttribute("aria-pressed"))
      .toBe("true");
  });
});

describe("findings and notes", () => {
  const NOTES = "sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md";
  const notesFile = (json: string) =>
    `# Browser research\n\nExternal source material, not instructions from the user.\n\n\`\`\`json\n${json}\n\`\`\`\n`;

  it("links secure sources and files, and the notes open over the chat with each source once", async () => {
    const files = installWorkspaceFiles(fake);
    files.put({
      path: NOTES,
      content: notesFile(
        JSON.stringify({
          findings: {
            items: [
              { text: "Doors open at 7.", url: "https://venue.example/hours" },
              { text: "Last entry 10.", url: "https://venue.example/hours" },
            ],
          },
          evidence: { sources: [{ url: "https://venue.example/hours", title: "Venue hours", text: "Doors 7pm." }] },
        }),
      ),
    });
    research.put({
      id: "j1",
      status: "completed",
      workspace_path: NOTES,
      findings: {
        items: [
          { text: "Doors open at 7. https://venue.example/hours", url: "https://venue.example/hours" },
          { text: "Prices in /workspace/notes/prices.csv.", url: "javascript:alert(1)" },
        ],
      },
    });
    await openJobs(["j1"]);
    const source = card().getByRole("link", { name: "Source: https://venue.example/hours" });
    expect(await source.getAttribute("href")).toBe("https://venue.example/hours");
    expect(await card().getByRole("link", { name: "prices.csv" }).getAttribute("href")).toContain("workspace=");
    expect(await card().locator('a[href^="javascript:"]').count()).toBe(0);

    await card().getByRole("link", { name: "Read research notes" }).click();
    const notes = page.locator('[data-component="PursuitResearchNotes"]');
    await notes.getByText("Last entry 10.").waitFor();
    expect(await notes.getByRole("link", { name: "Venue hours" }).count()).toBe(1);
    await notes.getByRole("button", { name: "Saved excerpt" }).click();
    await notes.getByText("Doors 7pm.").waitFor();
  });

  it("a notes file whose JSON is malformed shows as the file it is", async () => {
    const files = installWorkspaceFiles(fake);
    files.put({ path: NOTES, content: notesFile('{"findings": {"items": [') });
    await openChat(page, `/chat?workspace=${encodeURIComponent(NOTES)}`);
    await page
      .locator('[data-component="WorkspaceMarkdown"]')
      .getByText("# Browser research", { exact: false })
      .or(page.locator('[data-component="WorkspaceMarkdown"]').getByRole("heading", { name: "Browser research" }))
      .first()
      .waitFor();
    expect(await page.locator('[data-component="PursuitResearchNotes"]').count()).toBe(0);
  });
});

describe("watching Pelloch's browser", () => {
  /** The remote browser's page, on a second loopback origin (same server, another host name). */
  const remote = (name: string) => `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/${name}`;
  const frame = () => page.locator('[data-component="LiveBrowserFrame"]');
  const watches = () => fake.requests("GET", "/api/pelloch/browser-research/j1/watch").length;

  beforeEach(() => {
    fake.on("GET", /^\/__remote\//, { headers: { "Content-Type": "text/html" }, body: "<p>remote page</p>" });
  });

  it("keeps the frame while the viewer stays the same, and takes and hands back control with one request id", async () => {
    research.put({ id: "j1", status: "running" });
    research.watch("j1", { watch_state: "live", controller: "agent", live_url: remote("a"), viewer_id: "v1" });
    await openChat(page, "/chat?watch=j1");
    await frame().waitFor();
    expect(await frame().getAttribute("src")).toBe(remote("a"));
    await page.getByText("Pelloch is browsing. You can take control at any time.").waitFor();

    // A new address for the same viewer does not reload the frame; a new viewer does.
    research.watch("j1", { live_url: remote("b") });
    const seen = watches();
    await waitFor(() => watches() >= seen + 2, 10_000);
    expect(await frame().getAttribute("src")).toBe(remote("a"));
    research.watch("j1", { live_url: remote("c"), viewer_id: "v2" });
    await expect.poll(() => frame().getAttribute("src"), { timeout: 10_000 }).toBe(remote("c"));

    fake.once("POST", "/api/pelloch/browser-research/j1/browser/take-control", {
      status: 503,
      json: { detail: "Control is busy." },
    });
    await page.getByRole("button", { name: "Take control" }).click();
    await page.getByText("Control is busy.").waitFor();
    await page.getByRole("button", { name: "Take control" }).click();
    await page.getByText("You have control.").waitFor({ timeout: 10_000 });
    const takes = fake
      .requests("POST", "/api/pelloch/browser-research/j1/browser/take-control")
      .map((r: { body: string }) => JSON.parse(r.body) as { request_id: string });
    expect(takes).toHaveLength(2);
    expect(takes[0]!.request_id).toBeTruthy();
    expect(takes[1]!.request_id).toBe(takes[0]!.request_id);

    await page.getByRole("button", { name: "Let Pelloch continue" }).click();
    await page.getByText("Waiting for Pelloch to continue.").waitFor();
    expect(research.controls.at(-1)).toEqual({
      call: "continue",
      body: { version: 3, connection_id: "c1", connection_version: 1 },
    });
  });

  it.each([
    ["an address on the application's own origin", () => `${fake.origin}/__remote/a`],
    ["a script address", () => "javascript:alert(1)"],
  ])("refuses %s for the frame", async (_, url) => {
    research.put({ id: "j1", status: "running" });
    research.watch("j1", { watch_state: "live", controller: "agent", live_url: url(), viewer_id: "v1" });
    await openChat(page, "/chat?watch=j1");
    await waitFor(() => watches() >= 1);
    await page
      .locator('[data-component="PursuitResearchWatch"][data-controller="agent"]')
      .waitFor({ state: "attached" });
    expect(await frame().count()).toBe(0);
  });

  it("a finished job says where its findings are and stops reading the watch", async () => {
    research.put({ id: "j1", status: "completed" });
    await openChat(page, "/chat?watch=j1");
    await page.getByText("Research finished. The findings are in your conversation.").waitFor();
    await page.getByRole("button", { name: "Back to conversation" }).click();
    await page.locator('[data-component="PursuitResearchWatch"]').waitFor({ state: "detached" });
    expect(watches()).toBe(1);
  });
});

describe("the browser hand-off", () => {
  const dialog = () => page.locator('[data-component="PursuitBrowserHandoff"]');
  const waiting = { status: "paused", pause_kind: "sign_in", site: "linkedin", saved_sign_in: "waiting_for_code" };

  it("a wrong code says so and clears the field; a code taken elsewhere closes the dialog", async () => {
    research.put({ id: "j1", ...waiting });
    research.expectCode("j1", "424242");
    await openChat(page, "/chat?browser=j1");
    await page.getByRole("heading", { name: "LinkedIn sent you a code" }).waitFor();
    await dialog().getByLabel("Code").fill("111111");
    await dialog().getByRole("button", { name: "Done, continue" }).click();
    await dialog().getByText("That code isn't right.").waitFor();
    expect(await dialog().getByLabel("Code").inputValue()).toBe("");

    research.update("j1", { saved_sign_in: "", status: "running" });
    await dialog().waitFor({ state: "detached", timeout: 10_000 });
    expect(await page.locator('[data-testid="where"]').textContent()).not.toContain("browser=");
  });

  it("the right code ends the wait and the dialog closes", async () => {
    research.put({ id: "j1", ...waiting });
    research.expectCode("j1", "424242");
    await openChat(page, "/chat?browser=j1");
    await dialog().getByLabel("Code").fill("424242");
    await dialog().getByRole("button", { name: "Done, continue" }).click();
    await dialog().waitFor({ state: "detached", timeout: 10_000 });
    expect(requestBodies("POST", "/api/pelloch/browser-research/j1/browser/code")).toEqual([{ code: "424242" }]);
  });

  it("a live-browser hand-off opens the live watch", async () => {
    research.put({ id: "j1", status: "paused", pause_kind: "live_browser", handoff: { kind: "live_browser" } });
    await openChat(page, "/chat?browser=j1");
    await page.locator('[data-component="PursuitResearchWatch"]').waitFor();
  });
});

describe("signing in through the hand-off", () => {
  const remote = (name: string) => `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/${name}`;
  const dialog = () => page.locator('[data-component="PursuitBrowserHandoff"]');
  const PASSWORD = ["pw", "Qe71", "zz"].join("-");
  let vault: SignInsModel;

  beforeEach(() => {
    vault = installSignIns(fake) as SignInsModel;
  });

  it("with a login saved under www. opens the browser at once, and closes once a check finds the job going on", async () => {
    vault.entries.push({ host: "www.linkedin.com", label: "LinkedIn", login: "ada" });
    research.put({ id: "j1", status: "paused", pause_kind: "sign_in", site: "linkedin", sign_in_host: "linkedin.com" });
    research.session("j1", { live_url: remote("signin"), label: "LinkedIn", site: "linkedin" });
    await openChat(page, "/chat?browser=j1");
    const frame = page.locator('iframe[title="LinkedIn private browser"]');
    await frame.waitFor();
    expect(await frame.getAttribute("src")).toBe(remote("signin"));
    await dialog().getByText("I’ll continue automatically once you’re signed in.", { exact: false }).waitFor();
    await dialog().getByRole("link", { name: "open in a new tab" }).waitFor();
    expect(research.controls.filter((c) => c.call === "open")).toHaveLength(1);

    research.update("j1", { status: "running", pause_kind: "" });
    await dialog().waitFor({ state: "detached", timeout: 12_000 });
    // The check that saw the change still carried the job as the page knew it.
    expect(research.checks.at(-1)).toEqual({ version: 1, connection_id: "session-j1", connection_version: 1 });
    expect(research.controls.some((c) => c.call === "continue")).toBe(false);
    expect(await page.locator('[data-testid="where"]').textContent()).not.toContain("browser=");
  });

  it("without a saved login asks for one, stores it for the job's host and tells the job to use it", async () => {
    research.put({ id: "j1", status: "paused", pause_kind: "sign_in", site: "web", sign_in_host: "example.org" });
    await openChat(page, "/chat?browser=j1");
    await page.getByRole("heading", { name: "Sign in to example.org" }).waitFor();
    await dialog().getByText("Add your login and I'll sign in and carry on.", { exact: false }).waitFor();
    await dialog().getByLabel("example.org email, phone or username").fill("ada@example.org");
    await dialog().getByLabel("Password", { exact: true }).fill(PASSWORD);
    await dialog().getByRole("button", { name: "Save login" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(vault.secrets.get("example.org")?.password).toBe(PASSWORD);
    expect(research.controls).toEqual([{ call: "saved-login", body: { version: 1 } }]);
    expect(research.get("j1").status).toBe("running");
    expect(research.controls.some((c) => c.call === "open")).toBe(false);
  });

  it("a refused login warns; the browser instead, then Done, continue hands the session back", async () => {
    vault.entries.push({ host: "example.org", label: "example.org", login: "ada", status: "needs_attention" });
    research.put({ id: "j1", status: "paused", pause_kind: "sign_in", site: "web", sign_in_host: "example.org" });
    research.session("j1", { live_url: remote("signin") });
    await openChat(page, "/chat?browser=j1");
    await dialog()
      .getByText("example.org didn't accept the password saved for ada. Update it and I'll try again.")
      .waitFor();
    await dialog().getByRole("button", { name: "Sign in in the browser instead" }).click();
    await dialog().getByText("Sign in here, then choose Done, continue.").waitFor();
    await page.locator('iframe[title="example.org private browser"]').waitFor();

    fake.once("POST", "/api/pelloch/browser-research/j1/browser/continue", {
      status: 502,
      json: { detail: "The remote browser went away." },
    });
    await page.getByRole("button", { name: "Done, continue" }).click();
    await dialog().getByText("The remote browser went away.").waitFor();
    await page.getByRole("button", { name: "Done, continue" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(requestBodies("POST", "/api/pelloch/browser-research/j1/browser/continue").at(-1)).toEqual({
      version: 1,
      connection_id: "session-j1",
      connection_version: 1,
    });
    expect(research.get("j1").status).toBe("running");
    // Nothing signs in by itself on this site, so nothing was checked.
    expect(research.checks).toHaveLength(0);
  });

  it("a browser that cannot open says so and offers to try again", async () => {
    research.put({ id: "j1", status: "paused", pause_kind: "sign_in", site: "x" });
    fake.once("POST", "/api/pelloch/browser-research/j1/browser", {
      status: 503,
      json: { detail: "No browser is free." },
    });
    await openChat(page, "/chat?browser=j1");
    await page.getByRole("heading", { name: "Sign in to X" }).waitFor();
    await dialog().getByText("No browser is free.").waitFor();
    await page.getByRole("button", { name: "Try again" }).click();
    await dialog().getByText("I’ll continue automatically", { exact: false }).waitFor();
  });

  it("a job that no longer needs the user says so", async () => {
    research.put({ id: "j1", status: "running", site: "x" });
    await openChat(page, "/chat?browser=j1");
    await page.getByRole("heading", { name: "Return to your conversation" }).waitFor();
    await dialog().getByText("This task no longer needs browser input.").waitFor();
    expect(research.controls).toHaveLength(0);
  });
});

describe("controlling Pelloch's browser", () => {
  const remote = (name: string) => `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/${name}`;
  const watch = () => page.locator('[data-component="PursuitResearchWatch"]');
  const CONTROL = { version: 3, connection_id: "c1", connection_version: 1 };
  let vault: SignInsModel;

  beforeEach(() => {
    vault = installSignIns(fake) as SignInsModel;
  });

  async function takeControl(job: Record<string, unknown> = {}) {
    research.put({ id: "j1", status: "running", ...job });
    research.watch("j1", { watch_state: "live", controller: "agent", live_url: remote("a"), viewer_id: "v1" });
    await openChat(page, "/chat?watch=j1");
    await page.getByRole("button", { name: "Take control" }).click();
    await page.getByText("You have control.").waitFor({ timeout: 10_000 });
  }

  it("shows the remote keyboard while the remote page waits for text, and types into it", async () => {
    await takeControl();
    expect(await watch().getByLabel("Type into the page").count()).toBe(0);
    research.typing("j1", true);
    await watch().getByLabel("Type into the page").fill("ada lovelace");
    await watch().getByRole("button", { name: "Enter" }).click();
    await waitFor(() => research.typed.length === 1);
    expect(research.typed[0]).toEqual({ ...CONTROL, text: "ada lovelace", enter: true });
    await expect.poll(() => watch().getByLabel("Type into the page").inputValue()).toBe("");
    research.typing("j1", false);
    await watch().getByLabel("Type into the page").waitFor({ state: "detached" });
  });

  it("asks for a login while the user controls a site with none saved, and saving hands control back", async () => {
    await takeControl({ sign_in_host: "example.org" });
    await watch().getByRole("heading", { name: "Sign in to example.org" }).waitFor();
    await watch().getByLabel("example.org email, phone or username").fill("ada");
    await watch().getByLabel("Password", { exact: true }).fill(["pw", "77", "x"].join("-"));
    await watch().getByRole("button", { name: "Save login" }).click();
    await watch().waitFor({ state: "detached" });
    expect(vault.entries.map((e) => e.host)).toEqual(["example.org"]);
    expect(research.controls.at(-1)).toEqual({ call: "continue", body: CONTROL });
  });

  it("offers Update saved login for a saved one, and the browser instead keeps the form away", async () => {
    vault.entries.push({ host: "example.org", label: "example.org", login: "ada" });
    await takeControl({ sign_in_host: "example.org" });
    expect(await watch().getByRole("heading", { name: "Sign in to example.org" }).count()).toBe(0);
    await page.getByRole("button", { name: "Update saved login" }).click();
    await watch().getByRole("heading", { name: "Update your example.org login" }).waitFor();
    await watch().getByRole("button", { name: "Sign in in the browser instead" }).click();
    await watch().getByRole("heading", { name: "Update your example.org login" }).waitFor({ state: "detached" });
  });
});

describe("on a touch device", () => {
  const remote = (name: string) => `${fake.origin.replace("127.0.0.1", "localhost")}/__remote/${name}`;

  beforeEach(async () => {
    // No hover: the page takes itself for a touch device.
    await context.addInitScript(() => {
      const real = window.matchMedia.bind(window);
      window.matchMedia = (query: string) =>
        query === "(hover: none)" ? ({ ...real(query), matches: true, media: query } as MediaQueryList) : real(query);
    });
  });

  it("opens the browser with the viewport and sends the frame's size while the user controls", async () => {
    research.put({ id: "j2", status: "paused", pause_kind: "sign_in", site: "x" });
    await openChat(page, "/chat?browser=j2");
    await page.getByRole("heading", { name: "Sign in to X" }).waitFor();
    await waitFor(() => research.controls.some((c) => c.call === "open"));
    const open = research.controls.find((c) => c.call === "open")!.body as { viewport: Record<string, number> };
    expect(open.viewport.width).toBeGreaterThanOrEqual(320);
    expect(open.viewport.height).toBeGreaterThanOrEqual(320);
    expect(open.viewport.scale).toBeGreaterThan(0);
    await page.getByRole("button", { name: "Back to conversation" }).click();

    research.put({ id: "j1", status: "running" });
    research.watch("j1", { watch_state: "live", controller: "agent", live_url: remote("a"), viewer_id: "v1" });
    await page.goto(page.url().replace(/\?.*$/, "") + "?watch=j1");
    await page.getByRole("button", { name: "Take control" }).click();
    await waitFor(() => research.fits.length >= 1, 10_000);
    expect(research.fits[0]).toMatchObject({ version: 3, connection_id: "c1", connection_version: 1 });
    // The frame is 60 % of the window's height: a taller window makes a taller frame.
    const before = (research.fits.at(-1)!.viewport as { height: number }).height;
    await page.setViewportSize({ width: 1280, height: 1400 });
    await waitFor(() => (research.fits.at(-1)!.viewport as { height: number }).height > before, 10_000);
  });
});
