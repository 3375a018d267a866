// The island's coach mode under the shell shim: a goal becomes a streamed checklist saved as the
// coach session, a loop on the page clock ticks steps off on a settled screen, and turning coach
// mode off removes the session.
import type { ServerResponse } from "node:http";
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import {
  capturedScreen,
  context,
  emptySummonAnswers,
  fake,
  solidPngs,
  useBrowserSuite,
  waitFor,
  withShell,
  type ShellShim,
} from "./harness";

useBrowserSuite();

const SESSION_KEY = "orrivale.coach.session.v1";
let RED = "";
let BLUE = "";

beforeAll(async () => {
  [RED, BLUE] = (await solidPngs(["#ff0000", "#0000ff"])) as [string, string];
});

interface Screen {
  image: string | null;
  userId: string | null;
}

async function islandShell(screen: Screen): Promise<ShellShim> {
  return withShell(context, {
    answers: {
      get_session_token: () => "tok",
      ...emptySummonAnswers,
      get_agent_user_id: () => screen.userId,
      get_cursor_position: () => [480, 270],
      "plugin:window|available_monitors": () => [
        { name: "eDP-1", size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 },
      ],
      capture_screen_only: () => capturedScreen(screen.image),
      get_active_app_context: () => ({ app: "Sheets" }),
    },
  });
}

interface StepsStream {
  body: Record<string, unknown>;
  headers: Record<string, string>;
  send(value: unknown): void;
  end(): void;
}

function stepsStreams() {
  const opened: StepsStream[] = [];
  fake.on("POST", "/api/guide/coach/steps", (req) => ({
    respond(_req: unknown, res: ServerResponse) {
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      opened.push({
        body: req.json as Record<string, unknown>,
        headers: req.headers,
        send: (value) => res.write(`data: ${JSON.stringify(value)}\n\n`),
        end: () => res.end(),
      });
    },
  }));
  return {
    async next(index: number): Promise<StepsStream> {
      await waitFor(() => opened.length > index, 10_000);
      return opened[index]!;
    },
  };
}

const input = (page: Page) => page.locator('[data-affordance-id="agent-island-input"]');
const stepTitles = (page: Page) => page.locator(".island-coach-step-title").allInnerTexts();
const doneSteps = (page: Page) =>
  page
    .locator('.island-coach-step[data-done="1"]')
    .evaluateAll((els) => els.map((e) => e.getAttribute("data-step-id")));
const stored = (page: Page) =>
  page.evaluate(
    (key) => JSON.parse(localStorage.getItem(key) ?? "null") as Record<string, unknown> | null,
    SESSION_KEY,
  );
const bodies = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body) as Record<string, unknown>);

async function openIsland(options: { clock?: boolean } = {}): Promise<Page> {
  const page = await context.newPage();
  if (options.clock) await page.clock.install();
  await page.goto(`${fake.origin}/island.html`);
  await input(page).waitFor();
  return page;
}

async function askForChecklist(page: Page, goal: string): Promise<void> {
  const toggle = page.locator('[data-affordance-id="agent-island-toggle-coach"]');
  await toggle.click();
  expect(await toggle.getAttribute("aria-pressed")).toBe("true");
  expect(await input(page).getAttribute("placeholder")).toBe("What are you working on? (I'll give you a checklist)");
  await input(page).fill(goal);
  await input(page).press("Enter");
}

const STEPS = [
  { id: "s1", title: "Select the data", detail: "Drag over A1:B9" },
  { id: "s2", title: "Insert a chart" },
];

describe("the coach checklist", () => {
  it("streams a checklist, lists a repeated step once, saves the session and its help options", async () => {
    await islandShell({ image: RED, userId: "agent-7" });
    const streams = stepsStreams();
    fake.on("POST", "/api/guide/coach/help-options", { json: { options: [{ id: "o1", label: "Add", goal: "Add" }] } });
    const page = await openIsland();
    await askForChecklist(page, "  Chart the sales  ");

    const stream = await streams.next(0);
    expect(await input(page).inputValue()).toBe("");
    expect(stream.body).toMatchObject({
      goal: "Chart the sales",
      active_app: "Sheets",
      display_width: 1920,
      display_height: 1080,
      cursor_x: 0.25,
      cursor_y: 0.25,
    });
    // Coach mode asked for this one checklist; the bar asks questions again.
    const toggle = page.locator('[data-affordance-id="agent-island-toggle-coach"]');
    expect(await toggle.getAttribute("aria-pressed")).toBe("false");
    expect(await input(page).getAttribute("placeholder")).toBe("Ask Pelloch Anything...");
    // The agent's own stored id, not the opening context's.
    expect(stream.headers["x-user-id"]).toBe("agent-7");
    await page.locator('[data-component="CoachChecklistLoading"]').waitFor();

    stream.send({ type: "interpretation", interpretation: "A chart of sales" });
    stream.send({ type: "step", id: "s1", title: "Select the data" });
    stream.send({ type: "step", id: "s1", title: "Select the data" });
    stream.send({ type: "step", id: "s2", title: "Insert a chart" });
    await page.waitForFunction(() => document.querySelectorAll(".island-coach-step").length === 2);
    await page.waitForFunction(
      () => document.querySelector(".island-coach-header")?.textContent === "A chart of sales",
    );
    await page.waitForFunction(
      () => document.querySelectorAll(".island-coach-step-title")[1]?.textContent === "Insert a chart",
    );
    expect(await stepTitles(page)).toEqual(["Select the data", "Insert a chart"]);
    expect(await page.locator(".island-coach-hint").count()).toBe(0);

    stream.send({ type: "final", interpretation: "A chart of this quarter's sales", steps: STEPS });
    stream.end();
    await page.locator(".island-coach-hint").waitFor();
    expect(await page.locator(".island-coach-hint").innerText()).toBe(
      "Hold Ctrl+Shift whenever you're stuck - I'll point you to the right spot.",
    );
    expect(await page.locator(".island-coach-step-detail").allInnerTexts()).toEqual(["Drag over A1:B9"]);
    await waitFor(() => fake.requests("POST", "/api/guide/coach/help-options").length === 1);
    expect(bodies("/api/guide/coach/help-options")[0]).toMatchObject({
      goal: "Chart the sales",
      steps: STEPS,
      current_step_id: null,
    });
    await page.waitForFunction((key) => localStorage.getItem(key)?.includes('"sig"'), SESSION_KEY);
    const session = (await stored(page))!;
    expect(session).toMatchObject({
      goal: "Chart the sales",
      interpretation: "A chart of this quarter's sales",
      steps: STEPS,
      options: [{ id: "o1", label: "Add", goal: "Add" }],
    });
    expect((session.sig as number[]).length).toBe(1024);

    expect(bodies("/api/guide/coach/help-options")[0]).toMatchObject({ display_width: 1920, display_height: 1080 });

    // The next Enter asks a question instead of drafting another checklist.
    fake.on("POST", "/api/conversations/", { json: { id: "c1" } });
    fake.on("POST", "/api/conversations/c1/messages", { json: {} });
    fake.on("POST", "/api/chat", { status: 500, body: "" });
    await input(page).fill("What is a pivot table?");
    await input(page).press("Enter");
    await waitFor(() => fake.requests("POST", "/api/chat").length === 1);
    expect(fake.requests("POST", "/api/guide/coach/steps")).toHaveLength(1);

    // Turning coach mode on and off again clears the checklist and the stored session.
    await toggle.click();
    await toggle.click();
    await page.locator('[data-component="CoachChecklist"]').waitFor({ state: "detached" });
    expect(await stored(page)).toBeNull();
    expect(await input(page).getAttribute("placeholder")).toBe("Ask Pelloch Anything...");
  });

  it.each([
    {
      name: "without an agent user id",
      screen: { shot: true, userId: null },
      status: 200,
      text: "Sign in to Orrivale first.",
    },
    {
      name: "without a screenshot",
      screen: { shot: false, userId: "u1" },
      status: 200,
      text: "I can't see your screen - check Screen Recording permission.",
    },
    {
      name: "when the checklist is refused",
      screen: { shot: true, userId: "u1" },
      status: 500,
      text: "I couldn't draft a checklist just now. Try again in a moment.",
    },
  ])("shows the error text $name", async ({ screen, status, text }) => {
    await islandShell({ image: screen.shot ? RED : null, userId: screen.userId });
    fake.on("POST", "/api/guide/coach/steps", { status, body: "" });
    const page = await openIsland();
    await askForChecklist(page, "Chart the sales");
    const error = page.locator(".island-coach-error");
    await error.waitFor();
    expect(await error.innerText()).toBe(text);
    expect(await stored(page)).toBeNull();
  });

  it("asks for progress at most twice on a settled screen, and not again after steps were found done", async () => {
    const screen: Screen = { image: RED, userId: "u1" };
    await islandShell(screen);
    const streams = stepsStreams();
    fake.on("POST", "/api/guide/coach/help-options", { json: { options: [{ id: "o1", label: "Add", goal: "Add" }] } });
    let progressAnswer: string[] = [];
    fake.on("POST", "/api/guide/coach/progress", () => ({ json: { done_ids: progressAnswer } }));
    const page = await openIsland({ clock: true });
    await askForChecklist(page, "Chart the sales");
    const stream = await streams.next(0);
    stream.send({ type: "final", interpretation: "", steps: STEPS });
    stream.end();
    await page.locator(".island-coach-step").first().waitFor();
    await waitFor(() => fake.requests("POST", "/api/guide/coach/help-options").length === 1);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);

    const progressCalls = () => fake.requests("POST", "/api/guide/coach/progress").length;
    const optionCalls = () => fake.requests("POST", "/api/guide/coach/help-options").length;
    const tick = async (expectProgress: number, expectOptions: number) => {
      await page.clock.runFor(3_000);
      await waitFor(() => progressCalls() === expectProgress && optionCalls() === expectOptions);
      // Nothing more comes from this tick.
      await page.waitForTimeout(150);
      expect([progressCalls(), optionCalls()]).toEqual([expectProgress, expectOptions]);
    };

    // The first tick only remembers the screen; then it has settled: progress and fresh options.
    await tick(0, 1);
    await tick(1, 2);
    expect(bodies("/api/guide/coach/progress")[0]).toMatchObject({
      goal: "Chart the sales",
      steps: STEPS,
      done_ids: [],
    });
    // Still the same screen: one more progress request, the options are fresh.
    await tick(2, 2);
    await tick(2, 2);

    // The screen changes and settles: progress again, which finds s1 done; then no more.
    screen.image = BLUE;
    progressAnswer = ["s1", "s1"];
    await tick(2, 2);
    await tick(3, 3);
    await page.clock.runFor(1_000);
    await page.waitForFunction(() => document.querySelectorAll('.island-coach-step[data-done="1"]').length === 1);
    expect(await doneSteps(page)).toEqual(["s1"]);
    await tick(3, 3);
    await tick(3, 3);
    expect((await stored(page))!.options).toEqual([{ id: "o1", label: "Add", goal: "Add" }]);
  });
});
