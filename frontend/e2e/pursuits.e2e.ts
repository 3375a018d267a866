// Pursuits in the built pages against the fake service's pursuit model: one is started in the
// conversation at /pursuits/new and listed first, its workspace draws the route as a map and reads
// only what is new when the service pushes an event, and the shelf saves its order one request at
// a time, putting the order back when a save fails.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { browser, context, fake, newContext, useBrowserSuite, webFonts } from "./harness";
import { requestBodies, type ChatService } from "./chat-harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installPursuits } from "../../tests/fake-service/pursuits.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installConversations } from "../../tests/fake-service/conversations.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPersonalMail } from "../../tests/fake-service/personal-mail.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installResearch } from "../../tests/fake-service/research.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

type Waypoint = { id: string; title: string; state?: string; needs?: string[]; arrival?: string; marks?: { text: string; cite?: string }[] };
interface Model {
  seed(fields: Record<string, unknown>): string;
  route(id: string, waypoints: Waypoint[], overview?: string, at?: string): { created_at: string };
  record(id: string, type: string, payload: Record<string, unknown>, at?: string): { id: string; created_at: string };
  get(id: string): { moments: Array<Record<string, unknown>> };
  publish(id: string, ids: string[]): void;
  publications(id: string): string[];
  openStreams(id: string): number;
  push(id: string, event: Record<string, unknown>): void;
  order: string[];
}

/** The learning paths model, as the read-along tests use it. */
type PathsModel = {
  seed(fields: Record<string, unknown>): string;
  get(id: string): { path: Record<string, unknown> };
  readAlong(id: string, view: Record<string, unknown>): void;
  propose(id: string, proposal: Record<string, unknown>): void;
  personalized: Array<{ body: Record<string, unknown> }>;
  personalizeAnswer: Record<string, unknown> | null;
  cuts(id: string, view: Record<string, unknown>): void;
  follows: Array<{ body: Record<string, unknown> }>;
  followAnswer: Record<string, unknown> | null;
};

const TOKEN = ["sess", "pursuits", "4b17e0"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

let page: Page;
let model: Model;
let chats: ChatService;

beforeEach(async () => {
  chats = installConversations(fake) as ChatService;
  model = installPursuits(fake) as Model;
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [], sections: [] } });
  fake.on("GET", "/api/lp4/paths", {
    json: { paths: [{ id: "l1", goal_text: "Knots", created_at: "2026-10-01T09:00:00Z", progress: { completed: 0, total: 4 }, next_checkpoint: { id: "c1", title: "Bowline", current: true } }] },
  });
  fake.on("GET", /^\/api\/pursuits\/[^/]+\/browser-research$/, { json: { available: true, jobs: [] } });
  await context.addInitScript((token) => {
    localStorage.setItem("orrivale_user_id", "u1");
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  page.setDefaultTimeout(8000);
});

async function openAt(path: string, width = 1280, height = 860) {
  await page.setViewportSize({ width, height });
  await page.goto(`${fake.origin}${path}`);
}

const cardKeys = () =>
  page.locator('[data-component="OrrivaleCard"]').evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.libraryKey));
const shelfKeys = () =>
  page
    .locator('aside[aria-label="Your space"] [data-component="WorkRow"]')
    .evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.workKey));

describe("the list", () => {
  it("a pursuit started at /pursuits/new opens its workspace and is listed first, on the page and the shelf", async () => {
    const old = model.seed({ title: "Learn to sail", created_at: "2026-09-01T09:00:00Z" });
    model.route(old, [{ id: "a", title: "Rig", state: "reached" }, { id: "b", title: "Tack" }, { id: "c", title: "Jibe" }]);
    model.order = [`pursuit:${old}`, "path:l1"];
    await openAt("/pursuits/new");
    await page.getByText("What would you like to understand or make happen?").waitFor();
    const composer = page.locator('[data-component="AssistantComposer"] textarea');
    await composer.click();
    await page.keyboard.type("I want to build a canoe");
    await page.keyboard.press("Enter");
    const turn = await chats.nextTurn();
    expect(turn.body.surface).toMatchObject({ kind: "pursuit_new" });
    const made = model.seed({ title: "Build a canoe" });
    turn.send({ type: "tool_status", tool: "create_pursuit", status: "completed", data: { pursuit_id: made } });
    turn.storeReply("Let's chart it.");
    turn.done();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe(`/pursuits/${made}`);
    // Without a route yet the workspace is the conversation alone.
    await page.locator('[data-component="PursuitPlacePill"]').getByText("Build a canoe").waitFor();
    expect(await page.locator('[data-component="RouteCanvas"]').count()).toBe(0);

    await openAt("/pursuits");
    await expect.poll(cardKeys).toEqual([`pursuit:${made}`, `pursuit:${old}`, "path:l1"]);
    // Not in the saved order yet, so first on the shelf too; then the saved order.
    await expect.poll(shelfKeys).toEqual([`pursuit:${made}`, `pursuit:${old}`, "path:l1"]);
    const eyebrows = await page.locator('[data-component="OrrivaleCard"] [data-part="eyebrow"]').allTextContents();
    expect(eyebrows).toEqual(["Next step", "Next step · 2 of 3", "Lesson 1 of 4"]);
  });

  it("deletes a pursuit after its own sentence, and shows more after twelve", async () => {
    for (let i = 0; i < 13; i++) model.seed({ title: `Pursuit ${i}`, created_at: `2026-09-${String(i + 1).padStart(2, "0")}T09:00:00Z` });
    await openAt("/pursuits");
    await expect.poll(() => page.locator('[data-component="OrrivaleCard"]').count()).toBe(12);
    await page.getByRole("button", { name: "Show more" }).click();
    await expect.poll(() => page.locator('[data-component="OrrivaleCard"]').count()).toBe(14);
    await page.locator('[data-library-key="pursuit:pu13"]').getByRole("button", { name: "Delete this pursuit" }).click();
    const dialog = page.getByRole("dialog");
    await dialog
      .getByText("“Pursuit 12” leaves your shelf: the way you charted, what you kept, and the lessons it raised. You can’t open it again.")
      .waitFor();
    await dialog.getByRole("button", { name: "Delete pursuit" }).click();
    await expect.poll(() => page.locator('[data-library-key="pursuit:pu13"]').count()).toBe(0);
    expect(fake.requests("DELETE", "/api/pursuits/pu13")).toHaveLength(1);
  });
});

describe("the workspace", () => {
  const nodes = () =>
    page
      .locator('[data-component="RouteNode"]')
      .evaluateAll((els) => els.map((e) => `${(e as HTMLElement).dataset.waypointId}@${(e as HTMLElement).dataset.level}`));
  const incremental = (id: string) => fake.requests("GET", `/api/pursuits/${id}`).filter((r) => r.query.history_after);

  it("draws needs-less waypoints as a chain, and a pushed event is read once, incrementally, appending only new events", async () => {
    const id = model.seed({ title: "Build a canoe" });
    const first = model.route(id, [{ id: "a", title: "Plans", state: "reached" }, { id: "b", title: "Ribs" }, { id: "c", title: "Skin" }]);
    await openAt(`/pursuits/${id}`);
    await expect.poll(nodes).toEqual(["a@0", "b@1", "c@2"]);
    expect(await page.locator("[data-edge]").evaluateAll((els) => els.map((e) => e.getAttribute("data-edge")))).toEqual(["a->b", "b->c"]);
    expect(await page.locator('[data-waypoint-id="b"]').textContent()).toContain("Ready to begin");
    await expect.poll(() => model.openStreams(id)).toBe(1);
    // The stream's opening is itself read once; wait for that read before pushing.
    await expect.poll(() => incremental(id).length).toBe(1);

    model.route(id, [{ id: "a", title: "Plans", state: "reached" }, { id: "b", title: "Ribs", state: "in_motion" }, { id: "c", title: "Skin" }, { id: "d", title: "Paddle" }]);
    model.record(id, "lesson_created", { path_id: "lp-9", goal_text: "Which wood bends?" });
    await page.locator('[data-waypoint-id="d"]').waitFor();
    await page.getByText("1 question open").waitFor();
    const reads = incremental(id);
    expect(reads).toHaveLength(2);
    expect(reads[1]!.query.history_after).toBe(first.created_at);
    // Both events of the burst came in one read and each is counted once.
    await page.locator('[data-waypoint-id="b"]').click();
    const record = page.locator('[data-component="WaypointRecord"]');
    await record.getByRole("link", { name: "Which wood bends?" }).waitFor();
    expect(await page.locator('[data-component="LessonLine"]').count()).toBe(1);
  });

  it("the conversation column resizes from the keyboard and keeps its width; the place pill opens to the whole way", async () => {
    const id = model.seed({ title: "Build a canoe" });
    model.route(id, [
      { id: "a", title: "Plans", state: "reached", marks: [{ text: "Drew the hull", cite: "/learn/v4/lp1" }, { text: "Sized it", cite: "javascript:alert(1)" }] },
      { id: "b", title: "Ribs", state: "in_motion" },
      { id: "c", title: "Skin" },
    ]);
    await openAt(`/pursuits/${id}`);
    const handle = page.getByRole("separator", { name: "Resize the conversation" });
    const columnWidth = () => page.locator('[data-part="conversation-column"]').evaluate((el) => Math.round(el.getBoundingClientRect().width));
    await handle.waitFor();
    const before = Number(await handle.getAttribute("aria-valuenow"));
    await handle.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect.poll(columnWidth).toBe(before + 48);
    await page.keyboard.press("ArrowLeft");
    await expect.poll(columnWidth).toBe(before + 24);
    await page.reload();
    await page.getByRole("separator", { name: "Resize the conversation" }).waitFor();
    await expect.poll(columnWidth).toBe(before + 24);

    const pill = page.locator('[data-component="PursuitPlacePill"]');
    await pill.getByRole("button", { name: /Now\s*Ribs/ }).click();
    const panel = pill.locator('[data-part="place-panel"]');
    await panel.getByText("1 of 3 done").waitFor();
    expect(await panel.getByRole("link", { name: /Your pursuit/ }).getAttribute("href")).toBe(`/pursuits/${id}`);
    expect(await panel.locator('[data-component="JourneyStepRow"]').allTextContents()).toEqual(
      expect.arrayContaining([expect.stringContaining("Plans"), expect.stringContaining("Ribs"), expect.stringContaining("Skin")]),
    );
    await panel.getByRole("button", { name: /Plans/ }).click();
    expect(await panel.getByRole("link", { name: "Drew the hull" }).getAttribute("href")).toBe("/learn/v4/lp1");
    // A citation that is not a page of this application stays text.
    await panel.getByText("Sized it").waitFor();
    expect(await panel.getByRole("link", { name: "Sized it" }).count()).toBe(0);
  });

  it("shows the notice for a two-step cycle, drawing the steps in order", async () => {
    const id = model.seed({ title: "Loop" });
    model.route(id, [{ id: "x", title: "Egg", needs: ["y"] }, { id: "y", title: "Hen", needs: ["x"] }]);
    await openAt(`/pursuits/${id}`);
    await page.getByText("The connections need updating. You can still explore each step.").waitFor();
    expect(await nodes()).toEqual(["x@0", "y@1"]);
  });

  it("opens a files/ path from the address and ignores one with a '..' segment", async () => {
    const id = model.seed({ title: "Notes" });
    model.route(id, [{ id: "a", title: "Start", state: "in_motion" }]);
    fake.on("GET", `/api/pursuits/${id}/file`, (req: { query: Record<string, string> }) =>
      req.query.path === "files/notes.md" ? { json: { content: "# Keel\n\nThe spine of the boat." } } : { status: 404, json: {} },
    );
    await openAt(`/pursuits/${id}?file=files/../notes.md`);
    await page.locator('[data-component="RouteCanvas"]').waitFor();
    expect(await page.locator('[data-component="FileCanvas"]').count()).toBe(0);
    await openAt(`/pursuits/${id}?file=files/notes.md`);
    await page.locator('[data-component="PursuitFileArticle"]').getByRole("heading", { name: "Keel" }).waitFor();
    expect(fake.requests("GET", `/api/pursuits/${id}/file`).map((r) => r.query.path)).toEqual(["files/notes.md"]);
  });
});

describe("research in a pursuit", () => {
  type Research = {
    update(id: string, patch: Record<string, unknown>): void;
    put(job: Record<string, unknown>): void;
    available: boolean;
  };
  const base = (id: string) => `/api/pursuits/${id}/browser-research`;
  const starts = (id: string) => requestBodies("POST", base(id));
  const job = (id: string) => page.locator(`[data-component="PursuitResearchJob"][data-job-id="${id}"]`);

  it("starts a job: a failed start is retried under the same request id, the job follows its pushed changes to its findings", async () => {
    const research = installResearch(fake) as Research;
    const id = model.seed({ title: "Build a canoe" });
    model.route(id, [{ id: "a", title: "Plans", state: "in_motion" }]);
    await openAt(`/pursuits/${id}`);
    const form = page.locator('[data-component="StartResearch"]');
    await form.getByLabel("What should Pelloch look into?").fill("Which woods bend under steam");
    await form.getByLabel("Where").selectOption("linkedin");
    fake.once("POST", base(id), { status: 500, json: { detail: "busy" } });
    await form.getByRole("button", { name: "Start research" }).click();
    await page.getByText("Research couldn't start. Try again.").waitFor();
    await form.getByRole("button", { name: "Start research" }).click();
    await job("rj1").getByText("Which woods bend under steam").waitFor();
    await job("rj1").getByText("Looking into it…").waitFor();
    const [failed, sent] = starts(id);
    expect(sent).toEqual({ request_id: failed!.request_id, site: "linkedin", objective: "Which woods bend under steam" });
    expect(await form.getByLabel("What should Pelloch look into?").inputValue()).toBe("");

    // A second start is a new request; the newest job leads, the first goes behind the history.
    await form.getByLabel("What should Pelloch look into?").fill("Who sells cedar strips");
    await form.getByRole("button", { name: "Start research" }).click();
    await job("rj2").waitFor();
    expect(starts(id)[2]!.request_id).not.toBe(failed!.request_id);
    expect(await job("rj1").count()).toBe(0);
    await page.getByRole("button", { name: "Research history" }).click();
    await job("rj1").waitFor();

    research.update("rj1", {
      status: "completed",
      findings: { items: [{ text: "Ash and oak bend best.", url: "https://www.woodweb.example/steam" }], note: "" },
    });
    model.push(id, { type: "pursuit:event", event: { type: "browser_research_changed" } });
    await job("rj1").getByText("Ash and oak bend best.").waitFor();
    await job("rj1").getByRole("link", { name: "Source: https://www.woodweb.example/steam" }).waitFor();
  });

  it("a job asking a question takes the reply here, and its sign-in code opens the hand-off over the workspace", async () => {
    const research = installResearch(fake) as Research;
    const id = model.seed({ title: "Find a builder" });
    model.route(id, [{ id: "a", title: "Ask around", state: "in_motion" }]);
    research.put({ id: "q1", pursuit_id: id, status: "paused", pause_kind: "input", pause_reason: "Which town?", created_at: "2026-11-02T10:00:00Z" });
    await openAt(`/pursuits/${id}`);
    const card = job("q1");
    await card.getByText("Which town?").waitFor();
    const continueButton = card.getByRole("button", { name: "Continue" });
    expect(await continueButton.isDisabled()).toBe(true);
    await card.getByLabel("Your reply").fill("   ");
    expect(await continueButton.isDisabled()).toBe(true);
    await card.getByLabel("Your reply").fill("Bergen");
    await continueButton.click();
    await card.getByText("Looking into it…").waitFor();
    expect(requestBodies("POST", `${base(id)}/q1/resume`)).toEqual([{ version: 1, feedback: "Bergen" }]);

    research.update("q1", { saved_sign_in: "waiting_for_code", sign_in_host: "x.com" });
    model.push(id, { type: "pursuit:event", event: { type: "browser_research_changed" } });
    await card.getByRole("link", { name: "Enter the sign-in code you were sent" }).click();
    await expect.poll(() => page.evaluate(() => `${location.pathname}${location.search}`)).toBe(`/pursuits/${id}?browser=q1`);
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Enter it here and I'll finish signing in.").waitFor();
    expect(fake.requests("GET", `${base(id)}/q1`).length).toBeGreaterThan(0);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => location.search)).toBe("");
  });

  it("offers no start while the service has no research for this pursuit", async () => {
    const research = installResearch(fake) as Research;
    research.available = false;
    const id = model.seed({ title: "Quiet" });
    model.route(id, [{ id: "a", title: "Start", state: "in_motion" }]);
    research.put({ id: "old", pursuit_id: id, status: "cancelled", created_at: "2026-11-02T10:00:00Z" });
    await openAt(`/pursuits/${id}`);
    await job("old").getByText("Research stopped.").waitFor();
    expect(await page.locator('[data-component="StartResearch"]').count()).toBe(0);
  });
});

describe("the shelf's order", () => {
  it("muting from the shelf flips at once; a refused change is put back with its notice", async () => {
    const id = model.seed({ title: "Sail" });
    fake.once("PUT", `/api/pursuits/${id}/mute`, { status: 500, json: { detail: "Storage is down" } });
    await openAt("/social/own");
    const column = page.locator('aside[aria-label="Your space"]');
    await column.locator(`[data-work-key="pursuit:${id}"]`).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Mute this pursuit" }).click();
    await page.getByText("Could not mute this pursuit").waitFor();
    await page.getByText("Storage is down").waitFor();
    await column.locator(`[data-work-key="pursuit:${id}"]`).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Mute this pursuit" }).click();
    await expect.poll(() => (model as unknown as { get(id: string): { pursuit: { notifications_muted: boolean } } }).get(id).pursuit.notifications_muted).toBe(true);
  });

  it("saves one order at a time, and a failed save puts the order back with a notice", async () => {
    const p1 = model.seed({ title: "Sail", created_at: "2026-09-01T09:00:00Z" });
    const p2 = model.seed({ title: "Canoe", created_at: "2026-09-02T09:00:00Z" });
    model.order = [`pursuit:${p1}`, `pursuit:${p2}`, "path:l1"];
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    fake.once("PUT", "/api/pursuits/order", async () => {
      await held;
      return { status: 204 };
    });
    await openAt("/social/own");
    const column = page.locator('aside[aria-label="Your space"]');
    const row = (key: string) => column.locator(`[data-work-key="${key}"]`);
    await expect.poll(shelfKeys).toEqual([`pursuit:${p1}`, `pursuit:${p2}`, "path:l1"]);
    await row("path:l1").dragTo(row(`pursuit:${p1}`));
    await expect.poll(shelfKeys).toEqual(["path:l1", `pursuit:${p1}`, `pursuit:${p2}`]);
    await row(`pursuit:${p2}`).dragTo(row("path:l1"));
    await expect.poll(shelfKeys).toEqual([`pursuit:${p2}`, "path:l1", `pursuit:${p1}`]);
    // The first save is held; once it answers, the second follows and the service keeps the last.
    await expect.poll(() => fake.requests("PUT", "/api/pursuits/order").length).toBe(1);
    release();
    await expect
      .poll(() => fake.requests("PUT", "/api/pursuits/order").map((r) => JSON.parse(r.body).keys))
      .toEqual([
        ["path:l1", `pursuit:${p1}`, `pursuit:${p2}`],
        [`pursuit:${p2}`, "path:l1", `pursuit:${p1}`],
      ]);
    expect(model.order).toEqual([`pursuit:${p2}`, "path:l1", `pursuit:${p1}`]);

    fake.once("PUT", "/api/pursuits/order", { status: 500, json: { detail: "Storage is down" } });
    await row(`pursuit:${p1}`).dragTo(row(`pursuit:${p2}`));
    await page.getByText("Could not save that order").waitFor();
    await page.getByText("Try moving it again.").waitFor();
    await expect.poll(shelfKeys).toEqual([`pursuit:${p2}`, "path:l1", `pursuit:${p1}`]);
  });
});

describe("the pursuit as lived time", () => {
  const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

  it("by day: three days give three dots, the newest open and the others summed up, a photo day drawn as its photo", async () => {
    const id = model.seed({ title: "Canoe" });
    const marked = [{ id: "a", title: "Plans", state: "in_motion", marks: [{ text: "Drew the hull" }] }];
    model.route(id, marked, "", "2026-11-02T12:00:00.000Z");
    model.record(id, "lesson_created", { path_id: "lp1", goal_text: "Which wood?" }, "2026-11-03T12:00:00.000Z");
    model.record(id, "lesson_created", { path_id: "lp2", goal_text: "Which glue?" }, "2026-11-03T13:00:00.000Z");
    model.get(id).moments.push({ id: "m1", media_url: PNG, caption: "First rib", created_at: "2026-11-04T12:00:00.000Z" });
    await openAt(`/pursuits/${id}`);
    await page.getByRole("button", { name: "By day" }).click();
    const timeline = page.locator('[data-component="PursuitTimeline"]');
    await timeline.waitFor();
    expect(await timeline.locator('[data-component="TimelineDayAxis"] button').count()).toBe(3);
    const photoDot = timeline.locator('[data-part="photo-dot"]');
    expect(await photoDot.evaluate((el) => Math.round(el.getBoundingClientRect().width))).toBe(44);
    const days = timeline.locator("ol > li");
    expect(await days.evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.open))).toEqual(["true", "false", "false"]);
    expect(await days.locator('[data-part="summary"]').allTextContents()).toEqual(["2 questions waiting", "1 done"]);

    // The open day's photo opens large with its caption and date, and Escape puts it away.
    await timeline.getByRole("button", { name: "Show “First rib” large" }).click();
    const large = page.locator('[data-component="PursuitPhotoLarge"]');
    await large.waitFor();
    expect(await large.locator("figcaption").textContent()).toBe("First ribNov 4 '26");
    await page.keyboard.press("Escape");
    await expect.poll(() => large.count()).toBe(0);
  });

  it("the album plays each clip for 2.4 s and stops 2.4 s after the last; keeping a photo sends it with its caption", async () => {
    const id = model.seed({ title: "Canoe" });
    model.route(id, [{ id: "a", title: "Plans", state: "in_motion" }]);
    const moments = model.get(id).moments;
    ["Bare frame", "Steamed ribs bending", ""].forEach((caption, i) =>
      moments.push({ id: `m${i}`, media_url: PNG, caption, created_at: `2026-11-0${i + 2}T12:00:00.000Z` }),
    );
    await page.clock.install();
    await openAt(`/pursuits/${id}`);
    await page.getByRole("button", { name: "Open the album" }).click();
    const album = page.locator('[data-component="MontageCanvas"]');
    expect(await album.getByRole("list", { name: "Clips" }).getByRole("button").allTextContents()).toEqual([
      "Bare frame",
      "Steamed ribs",
      "clip 3",
    ]);
    const position = () => album.locator('[data-part="position"]').textContent();
    await album.getByRole("button", { name: "play the lineage" }).click();
    await expect.poll(position).toBe("1 of 3");
    await page.clock.runFor(2400);
    await expect.poll(position).toBe("2 of 3");
    await page.clock.runFor(2400);
    await expect.poll(position).toBe("3 of 3");
    expect(await album.getByRole("button", { name: "playing…" }).count()).toBe(1);
    await page.clock.runFor(2400);
    await album.getByRole("button", { name: "play the lineage" }).waitFor();
    expect(await position()).toBe("3 of 3");

    await album.locator('input[type="file"]').setInputFiles({ name: "rib.png", mimeType: "image/png", buffer: Buffer.from(PNG.split(",")[1]!, "base64") });
    await album.getByLabel("A line about this one").fill("Clamped overnight");
    await album.getByRole("button", { name: "Keep it" }).click();
    await expect.poll(position).toBe("4 of 4");
    const sent = fake.requests("POST", `/api/pursuits/${id}/moments`);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.headers["content-type"]).toMatch(/^multipart\/form-data/);
    expect(model.get(id).moments.at(-1)).toMatchObject({ caption: "Clamped overnight" });
  });
});

describe("the e-mail draft sheet", () => {
  it("opens the draft the address names; a failed send marks it uncertain; closing drops the parameter", async () => {
    const mail = installPersonalMail(fake, { mailbox: { email: "ada@mail.orrivale.example", display_name: "Ada" } });
    mail.putDraft({ id: "d1", to: "yard@boats.example", subject: "Cedar strips", text: "Do you sell cedar?", preview_html: "<p>Do you sell cedar?</p>" });
    mail.failNextSend(502);
    const id = model.seed({ title: "Canoe" });
    model.route(id, [{ id: "a", title: "Plans", state: "in_motion" }]);
    await openAt(`/pursuits/${id}?email=d1`);
    const sheet = page.locator('[data-component="PursuitEmailDraft"]');
    await sheet.getByText("Review your email").waitFor();
    expect(await sheet.locator("iframe").getAttribute("sandbox")).toBe("");
    await sheet.getByRole("button", { name: "Send email" }).click();
    await sheet.getByText("Delivery hasn't been confirmed. Check the conversation, or retry this same email.").waitFor();
    expect(fake.requests("POST", "/api/personal-mail/drafts/d1/send")).toHaveLength(1);
    await page.getByRole("button", { name: "Back to the pursuit" }).click();
    await sheet.waitFor({ state: "detached" });
    expect(await page.evaluate(() => location.search)).toBe("");
  });
});

describe("on a phone", () => {
  it("shows the next move with the understanding score, the lessons to learn, and the whole way in a sheet", async () => {
    const id = model.seed({ title: "Canoe", goal: "Paddle the lake" });
    model.route(id, [
      { id: "a", title: "Plans", state: "reached" },
      { id: "b", title: "Ribs", state: "in_motion", arrival: "Ribs hold their curve" },
    ]);
    model.record(id, "lesson_created", { path_id: "lp1", goal_text: "Which wood?" });
    for (const p of ["lp2", "lp3", "lp4"]) model.record(id, "lesson_created", { path_id: p, goal_text: `Question ${p}` });
    (model as unknown as { setLessons(id: string, l: unknown[]): void }).setLessons(id, [
      { path_id: "lp1", title: "Bending wood", state: "opened", progress: 0 },
    ]);
    await openAt(`/pursuits/${id}`, 360, 740);
    const today = page.getByRole("tabpanel");
    await today.getByText("YOUR NEXT MOVE").waitFor();
    expect(await today.getByRole("heading", { name: "Ribs" }).count()).toBe(1);
    await expect.poll(() => today.locator('[data-part="score"]').textContent()).toBe("<10% · 0 of 4 lessons understood");
    await page.getByRole("tab", { name: "Learn" }).click();
    await page.getByRole("tabpanel").getByText("4 lessons can still make the work clearer.").waitFor();
    await page.getByRole("tab", { name: "Today" }).click();
    await page.getByRole("button", { name: "See the whole way" }).click();
    const sheet = page.locator('[data-component="PursuitCanvasSheet"]');
    await sheet.locator('[data-waypoint-id="b"]').waitFor();
    await sheet.getByRole("button", { name: "Back to the conversation" }).click();
    await sheet.waitFor({ state: "detached" });
  });
});

describe("a shared link", () => {
  it("the pursuit's share sheet shows a kept link with no request, revokes it and makes a new one", async () => {
    const id = model.seed({ title: "Build a canoe", share_token: "tok-kept" });
    model.route(id, [{ id: "a", title: "Plans", state: "in_motion" }, { id: "b", title: "Ribs" }]);
    await openAt(`/pursuits/${id}`);
    await page.getByRole("button", { name: "Share a link to this pursuit" }).click();
    const dialog = page.getByRole("dialog", { name: "Share pursuit" });
    expect(await dialog.getByRole("textbox", { name: "Share link" }).inputValue()).toMatch(/\/shared\/tok-kept$/);
    await dialog.getByText("2 waypoints").waitFor();
    expect(fake.requests("POST", `/api/sharing/${id}/generate-link`)).toHaveLength(0);
    await dialog.getByRole("button", { name: "Revoke link" }).click();
    await dialog.getByRole("button", { name: "Generate share link" }).click();
    await expect.poll(() => dialog.getByRole("textbox", { name: "Share link" }).inputValue()).toMatch(/\/shared\/share-/);
    expect(fake.requests("DELETE", `/api/sharing/${id}/revoke-link`)).toHaveLength(1);
  });

  /** A second user, Bo, signed in on a browser of his own. */
  async function asBo(): Promise<Page> {
    const token = ["sess", "bo", "9a1f"].join("_");
    fake.signIn({ token, user: { id: "u2", name: "Bo", username: "bo", email: "bo@example.test", has_app_access: true } });
    const { context: own } = await newContext(browser);
    await own.addInitScript((t) => {
      localStorage.setItem("orrivale_user_id", "u2");
      localStorage.setItem(`orrivale_session_token:${location.origin}`, t);
    }, token);
    const bo = await own.newPage();
    bo.setDefaultTimeout(8000);
    await bo.setViewportSize({ width: 1280, height: 860 });
    return bo;
  }

  it("sharing a pursuit to groups starts from the groups it is in, keeps Share off until the choice changes, and leaves out a group the user left", async () => {
    fake.on("GET", "/api/communities", {
      json: [
        { id: "g1", name: "Boatwrights", membership_status: "active", member_count: 4 },
        { id: "g2", name: "Paddlers", membership_status: "active", member_count: 1 },
        { id: "g-left", name: "Old club", membership_status: "left", member_count: 9 },
      ],
    });
    const id = model.seed({ title: "Build a canoe" });
    model.route(id, [{ id: "a", title: "Plans", state: "in_motion" }]);
    model.publish(id, ["g1", "g-left"]);
    await openAt(`/pursuits/${id}`);
    await page.getByRole("button", { name: "Share this pursuit to a group" }).click();
    const dialog = page.getByRole("dialog", { name: "Share to a group" });
    const boatwrights = dialog.getByRole("button", { name: /Boatwrights/ });
    await expect.poll(() => boatwrights.getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.getByRole("button", { name: /Old club/ }).count()).toBe(0);
    const share = dialog.getByRole("button", { name: "Share", exact: true });
    expect(await share.isDisabled()).toBe(true);
    await dialog.getByRole("button", { name: /Paddlers/ }).click();
    expect(await share.isDisabled()).toBe(false);
    await share.click();
    await dialog.waitFor({ state: "detached" });
    expect(model.publications(id)).toEqual(["g1", "g2"]);
  });

  it("claimed by a second user opens the shared pursuit as his own copy, and then reads as already his", async () => {
    const id = model.seed({ title: "Build a canoe", share_token: "tok-canoe", author: { user_id: "u1", display_name: "Ada", username: "ada" } });
    model.route(id, [{ id: "a", title: "Plans", state: "reached" }, { id: "b", title: "Ribs", state: "in_motion" }], "From plans to paddling.");
    const bo = await asBo();
    await bo.goto(`${fake.origin}/shared/tok-canoe`);
    const shared = bo.locator('[data-component="SharedPath"]');
    await shared.getByText("Shared by Ada").waitFor();
    expect(await shared.getByRole("heading", { level: 1 }).textContent()).toBe("Build a canoe");
    expect(await shared.locator("li").allTextContents()).toEqual(["Plans", "Ribs"]);
    await shared.getByRole("button", { name: "Add to my pursuits" }).click();
    await expect.poll(() => bo.evaluate(() => location.pathname)).not.toBe("/shared/tok-canoe");
    const copy = (await bo.evaluate(() => location.pathname)).split("/").pop()!;
    expect(copy).not.toBe(id);
    await bo.locator('[data-component="RouteNode"]').first().waitFor();
    expect(await bo.locator('[data-component="RouteNode"]').evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.state))).toEqual([
      "ready",
      "waiting",
    ]);
    await bo.goto(`${fake.origin}/shared/tok-canoe`);
    await shared.getByText("1 learners cloned this", { exact: false }).waitFor();
    expect(await shared.getByRole("button", { name: "Already in your pursuits" }).isDisabled()).toBe(true);
    await bo.context().close();
  });

  it("a shared path reads its written lessons and leaves the unwritten ones closed", async () => {
    fake.on("GET", "/api/sharing/preview/tok-path", {
      json: { source_version: "2", session_id: "lp1", topic: "Knots", overview: "", author: null, checkpoint_count: 2, clone_count: 0, is_claimable: true, checkpoints: [] },
    });
    fake.on("GET", "/api/sharing/shared/tok-path/path", {
      json: { checkpoints: [{ id: "c1", title: "Bowline", lure: "The king of knots" }, { id: "c2", title: "Hitch" }], available_checkpoint_ids: ["c1"] },
    });
    fake.on("GET", "/api/sharing/shared/tok-path/checkpoints/c1", {
      json: { beats: [{ id: "b1", type: "check", payload: { question: "Which loop holds?" } }], lesson_md: "" },
    });
    await openAt("/shared/tok-path");
    const shared = page.locator('[data-component="SharedPath"]');
    await shared.getByText("Shared by an Orrivale learner").waitFor();
    expect(await shared.locator('[data-checkpoint-id="c2"] button').count()).toBe(0);
    expect(await shared.locator('[data-checkpoint-id="c2"]').textContent()).toContain("Not yet written");
    await shared.locator('[data-checkpoint-id="c1"] button').click();
    await shared.getByText("Which loop holds?").waitFor();
    await shared.getByText("Answering happens in your own copy.").waitFor();
    expect(fake.requests("GET", "/api/sharing/shared/tok-path/checkpoints/c2")).toHaveLength(0);
  });

  it.each([
    { width: 1280, header: "ReadAlongHeader" },
    { width: 360, header: "ReadAlongBandMobile" },
  ])("a taken-up path at $width px reads along: its publisher, the reader's cut, its companions, its sources opening in the reader or a new tab", async ({ width, header }) => {
    const paths = installLearningPaths(fake) as PathsModel;
    const id = paths.seed({ goal_text: "Knots", status: "ready" });
    Object.assign(paths.get(id).path, { original_path_id: "lp-source", personalized_at: "2026-11-02T09:00:00Z" });
    paths.readAlong(id, {
      author: { id: "u9", username: "grace", display_name: "Grace" },
      companions: [
        { user: { id: "c1", display_name: "Bo" }, state: "reading" },
        { user: { id: "c2", display_name: "Cy" } },
        { user: { id: "c3", display_name: "Di" } },
      ],
      companion_count: 4,
      sources: [
        { index: 0, kind: "pdf", title: "Knot book", doc_id: "doc-knots" },
        { index: 1, kind: "web", title: "Rope site", url: "https://rope.example/knots" },
      ],
    });
    await openAt(`/learn/v4/${id}`, width, 800);
    const band = page.locator(`[data-component="${header}"]`);
    await band.waitFor();
    expect((await band.locator("p").first().textContent())?.replace(/\s+/g, " ")).toBe("Published by Grace et al · Ada's cut");
    expect(await band.getByRole("link", { name: "Grace" }).getAttribute("href")).toBe("/profile/@grace");
    expect(await band.locator('[data-part="companions"]').textContent()).toContain("Bo, reading · Cy · 2 more");
    await band.getByRole("button", { name: /Derived from/ }).click();
    // A source with no document to read opens its address in a new tab.
    await page.evaluate(() => {
      const w = window as unknown as { opened: string[] };
      w.opened = [];
      window.open = (url?: string | URL) => (w.opened.push(String(url)), null);
    });
    await band.getByRole("button", { name: "Rope site" }).click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { opened: string[] }).opened)).toEqual(["https://rope.example/knots"]);
    await band.getByRole("button", { name: "Knot book" }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/read/doc-knots");
  });

  it("personalising a taken-up path starts with every change ticked, needs a change or a note, and sends what is ticked", async () => {
    const paths = installLearningPaths(fake) as PathsModel;
    const id = paths.seed({ goal_text: "Knots", status: "ready" });
    Object.assign(paths.get(id).path, { original_path_id: "lp-source" });
    paths.readAlong(id, { author: { id: "u9", display_name: "Grace" }, companions: [], companion_count: 0, sources: [] });
    paths.propose(id, {
      has_reading: true,
      author_name: "Grace",
      known: [{ topic: "Square knot", evidence: "You tied it twice" }],
      gaps: [{ topic: "Splicing", why: "The plan leans on it" }],
      changes: [
        { id: "c1", kind: "drop", title: "Square knot basics", reason: "You know it" },
        { id: "c2", kind: "add", title: "Eye splice", reason: "A gap" },
      ],
    });
    await openAt(`/learn/v4/${id}`);
    await page.getByRole("button", { name: "Personalize this path" }).click();
    const dialog = page.locator('[data-component="PersonalizePathDialog"]');
    await dialog.getByText("Grace planned this for themselves. Here's what I'd change for you.").waitFor();
    await dialog.getByText("Square knot · You tied it twice").waitFor();
    const send = page.getByRole("button", { name: "Personalize", exact: true });
    expect(await send.isDisabled()).toBe(false);
    await dialog.getByRole("checkbox", { name: "Cut Square knot basics" }).click();
    await dialog.getByRole("checkbox", { name: "Add Eye splice" }).click();
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByText("Keep a change ticked, or tell me what to change.").waitFor();
    await dialog.getByRole("checkbox", { name: "Add Eye splice" }).click();

    paths.personalizeAnswer = { status: "refused", reason: "A rework is already under way." };
    await send.click();
    await dialog.getByText("A rework is already under way.").waitFor();
    paths.personalizeAnswer = null;
    await dialog.getByLabel("Anything else to change").fill("  More on rope care ");
    await send.click();
    await dialog.waitFor({ state: "detached" });
    expect(paths.personalized.map((p) => p.body)).toEqual([
      expect.objectContaining({ changes: [{ kind: "add", title: "Eye splice", reason: "A gap" }] }),
      { known: ["Square knot"], gaps: ["Splicing"], changes: [{ kind: "add", title: "Eye splice", reason: "A gap" }], note: "More on rope care" },
    ]);
    // The path read again is personalised now.
    await page.getByRole("button", { name: "Personalize again" }).waitFor();
  });

  it("the cuts dialog reads each version against the original and follows the one chosen", async () => {
    const paths = installLearningPaths(fake) as PathsModel;
    const id = paths.seed({ goal_text: "Knots", status: "ready" });
    Object.assign(paths.get(id).path, { original_path_id: "lp-src", personalized_at: "2026-11-02T09:00:00Z" });
    paths.readAlong(id, { author: { id: "u9", display_name: "Grace" }, companions: [], companion_count: 0, sources: [] });
    paths.cuts(id, {
      original: { author: { id: "u9", display_name: "Grace" }, path_id: "lp-src", lines: [{ kind: "chapter", text: "Loops" }, { kind: "lesson", text: "Square knot" }] },
      cuts: [
        {
          id: "mine", path_id: id, version: 3, user: { id: "u1", display_name: "Ada" }, is_you: true, is_current: true, at: "2026-11-02T09:00:00Z",
          added: 1, removed: 1, changed: 0,
          diff: [{ op: "same", kind: "chapter", text: "Loops" }, { op: "remove", kind: "lesson", text: "Square knot" }, { op: "add", kind: "lesson", text: "Eye splice" }],
        },
        {
          id: "bo", path_id: "lp-bo", version: 2, user: { id: "u2", display_name: "Bo" }, is_you: false, is_current: false, at: "2026-11-01T09:00:00Z",
          added: 0, removed: 0, changed: 1,
          diff: [{ op: "change", kind: "lesson", text: "Reef knot", was: "Square knot" }],
        },
      ],
    });
    await openAt(`/learn/v4/${id}`);
    await page.getByRole("button", { name: "Compare versions" }).click();
    const dialog = page.locator('[data-component="CutsDialog"]');
    await dialog.locator('[data-part="caption"]').waitFor();
    expect(await dialog.locator('[data-part="caption"]').textContent()).toMatch(/^Your cut · .*, the plan you are walking against the plan Grace published\.$/);
    // The walked version offers no follow.
    expect(await page.getByRole("button", { name: "Follow the original" }).count()).toBe(0);
    await dialog.getByRole("button", { name: /Bo's cut/ }).click();
    expect((await dialog.locator("li").first().textContent())?.replace(/\s+/g, " ")).toBe("Replaced Square knot With Reef knot");

    paths.followAnswer = { status: "busy", reason: "" };
    await page.getByRole("button", { name: "Follow this cut" }).click();
    await dialog.getByText("That didn't go through. Try again in a moment.").waitFor();
    paths.followAnswer = null;
    await dialog.getByRole("button", { name: "The original" }).click();
    expect(await dialog.locator('[data-part="caption"]').textContent()).toBe("The plan Grace published, before anyone made it their own.");
    await page.getByRole("button", { name: "Follow the original" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(paths.follows.map((f) => f.body)).toEqual([
      { source_path_id: "lp-bo", version: 2 },
      { source_path_id: "lp-src", version: null },
    ]);
    await page.getByRole("button", { name: "Personalize this path" }).waitFor();
    expect(await page.locator('[data-part="cut"]').count()).toBe(0);
  });

  it.each([
    { width: 1280, count: 1, counts: "1 lessons · 3 learners cloned this", marks: ["Readable", "Not yet written"], back: 0, pitch: 0 },
    { width: 360, count: 2, counts: "2 lessons · 3 took it up", marks: ["Read", "Not yet"], back: 1, pitch: 1 },
    { width: 360, count: 1, counts: "1 lesson · 3 took it up", marks: ["Read", "Not yet"], back: 1, pitch: 1 },
  ])("the shared page at $width px words its counts and marks for its width ($count)", async ({ width, count, counts, marks, back, pitch }) => {
    fake.on("GET", "/api/sharing/preview/tok-w", {
      json: { source_version: "2", session_id: "lp1", topic: "Knots", overview: "", author: null, checkpoint_count: count, clone_count: 3, is_claimable: true, checkpoints: [] },
    });
    fake.on("GET", "/api/sharing/shared/tok-w/path", {
      json: { checkpoints: [{ id: "c1", title: "Bowline" }, { id: "c2", title: "Hitch" }], available_checkpoint_ids: ["c1"] },
    });
    await openAt("/shared/tok-w", width, 780);
    const shared = page.locator('[data-component="SharedPath"]');
    await shared.locator('[data-part="counts"]').waitFor();
    expect(await shared.locator('[data-part="counts"]').textContent()).toBe(counts);
    expect(await shared.locator("[data-checkpoint-id] .type-body-xs").allTextContents()).toEqual(marks);
    expect(await shared.getByRole("link", { name: "Back to Pursuits" }).count()).toBe(back);
    expect(await shared.getByText("Read it here, or take it up as your own").count()).toBe(pitch);
  });
});
