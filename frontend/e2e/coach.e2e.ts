// The coach layer of the companion page under the shell shim: a Ctrl+Shift hold opens the ghost
// with its help options, releasing the chord over one hands it to the companion, and the dock
// beside the target drives the guidance that follows.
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
const PART_WAY = (goal: string) =>
  `\n\nContext: the user is part-way through "${goal}". The relevant object(s) already exist on screen - help them ADJUST or CONTINUE the current object; do NOT create a new object or start over.`;

let RED = "";
let BLUE = "";

beforeAll(async () => {
  [RED, BLUE] = (await solidPngs(["#ff0000", "#0000ff"])) as [string, string];
});

interface Pointer {
  x: number;
  y: number;
  held: boolean | "fail";
  screen: string;
}

/** The companion's shell: the pointer, the chord and the screen are the test's to move. */
async function companionShell(pointer: Pointer, answers: Record<string, unknown> = {}): Promise<ShellShim> {
  return withShell(context, {
    answers: {
      get_agent_user_id: () => "u1",
      get_cursor_position: () => [pointer.x, pointer.y],
      ctrl_shift_held: () => {
        if (pointer.held === "fail") throw "no modifier state";
        return pointer.held;
      },
      "plugin:window|outer_position": () => ({ x: 200, y: 100 }),
      "plugin:window|scale_factor": () => 2,
      capture_screen_only: () => capturedScreen(pointer.screen),
      list_installed_apps: () => ["Sheets"],
      get_active_app_context: () => ({ app: "Sheets" }),
      ...answers,
    },
  });
}

async function openCompanion(session?: Record<string, unknown>): Promise<Page> {
  const page = await context.newPage();
  if (session) {
    await page.addInitScript(
      ([key, value]) => {
        if (!sessionStorage.getItem("seeded")) {
          localStorage.setItem(key!, value!);
          sessionStorage.setItem("seeded", "1");
        }
      },
      [SESSION_KEY, JSON.stringify({ ...session, at: Date.now() })],
    );
  }
  await page.goto(`${fake.origin}/companion.html`);
  await page.locator('[data-component="CoachOverlay"]').waitFor();
  return page;
}

/** Waits until the page listens for an event, so that an event the test sends is heard. */
async function listening(shell: ShellShim, page: Page, event: string): Promise<void> {
  await waitFor(() => shell.calls("plugin:event|listen").some((c) => c.url === page.url() && c.args.event === event));
}

async function holdAt(shell: ShellShim, page: Page, x: number, y: number): Promise<void> {
  await listening(shell, page, "coach-stuck");
  await shell.emit("coach-stuck", { x, y });
}

const emitted = (shell: ShellShim, event: string) =>
  shell
    .calls("plugin:event|emit")
    .filter((c) => c.label === "cursor-companion" && c.args.event === event)
    .map((c) => c.args.payload);
const bodies = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body) as Record<string, unknown>);
const optionLabels = (page: Page) => page.locator(".coach-option").allInnerTexts();
const ghostPlace = (page: Page) =>
  page.locator('[data-component="CoachGhost"]').evaluate((el) => [el.style.left, el.style.top]);
const storedSession = (page: Page) =>
  page.evaluate(
    (key) => JSON.parse(localStorage.getItem(key) ?? "null") as Record<string, unknown> | null,
    SESSION_KEY,
  );

const OPTIONS_A = [
  { id: "a1", label: "Add a row", goal: "Add a row under the header" },
  { id: "a2", label: "Sort the sheet", goal: "Sort by the first column" },
];
const OPTIONS_B = [{ id: "b1", label: "Make a chart", goal: "Insert a chart of the selection" }];

describe("opening the ghost", () => {
  it("opens where the hold was, in page pixels, and asks for predicted options without a checklist", async () => {
    const pointer: Pointer = { x: 700, y: 400, held: true, screen: RED };
    const shell = await companionShell(pointer, { take_coach_stuck: () => ({ x: 700, y: 400 }) });
    fake.on("POST", "/api/guide/coach/predict", { json: { options: OPTIONS_A } });
    const page = await openCompanion();

    await page.locator(".coach-option").first().waitFor();
    // The window's corner is (200, 100) physical pixels at scale 2: (100, 50) in points.
    expect(await ghostPlace(page)).toEqual(["600px", "350px"]);
    expect(await optionLabels(page)).toEqual(["Add a row", "Sort the sheet"]);
    expect(emitted(shell, "ghost-cursor-active")).toEqual([true]);
    expect(shell.calls("take_coach_stuck")).toHaveLength(1);
    const [asked] = bodies("/api/guide/coach/predict");
    const size = await page.evaluate(() => [innerWidth, innerHeight]);
    expect(asked).toMatchObject({ cursor_x: 600 / size[0]!, cursor_y: 350 / size[1]!, active_app: "Sheets" });
    expect(fake.requests("POST", "/api/guide/coach/help-options")).toEqual([]);
    expect(fake.requests("POST", "/api/guide/coach/predict")[0]!.headers["x-user-id"]).toBe("u1");
  });

  // At start a failed chord check counts as held, so the ghost opens; during the peek the same
  // failure counts as a release away from the options, so it closes again.
  it.each([
    {
      name: "a chord check that fails opens the ghost, and closes it as a release",
      held: "fail" as const,
      seen: [true, false],
    },
    { name: "a chord already released leaves the ghost closed", held: false, seen: [] },
  ])("$name", async ({ held, seen }) => {
    const pointer: Pointer = { x: 300, y: 300, held, screen: RED };
    const shell = await companionShell(pointer, { take_coach_stuck: () => ({ x: 300, y: 300 }) });
    const page = await openCompanion();
    await page.waitForTimeout(600);
    expect(emitted(shell, "ghost-cursor-active")).toEqual(seen);
    expect(await page.locator('[data-component="CoachGhost"]').count()).toBe(0);
  });

  it("keeps cached options on an unchanged screen and asks again on a changed one", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer);
    const steps = [{ id: "s1", title: "Select the data" }];
    let answer = OPTIONS_A;
    fake.on("POST", "/api/guide/coach/help-options", () => ({ json: { options: answer } }));
    const page = await openCompanion({ goal: "Chart the sales", interpretation: "", steps });

    // No options stored yet: skeleton rows, then the checklist's options, saved with the screen.
    await holdAt(shell, page, 500, 300);
    await page.locator(".coach-option").first().waitFor();
    expect(bodies("/api/guide/coach/help-options")).toEqual([
      expect.objectContaining({ goal: "Chart the sales", steps, current_step_id: null }),
    ]);
    const saved = await storedSession(page);
    expect(saved).toMatchObject({ goal: "Chart the sales", steps, options: OPTIONS_A });
    expect((saved!.sig as number[]).length).toBe(1024);

    // Escape closes it; the same screen again shows the stored options without a request.
    await page.keyboard.press("Escape");
    await page.locator('[data-component="CoachGhost"]').waitFor({ state: "detached" });
    expect(emitted(shell, "ghost-cursor-active")).toEqual([true, false]);
    answer = OPTIONS_B;
    await holdAt(shell, page, 520, 310);
    await page.locator('[data-component="CoachGhost"]').waitFor();
    expect(await page.locator('[data-component="CoachOptionSkeleton"]').count()).toBe(0);
    expect(await optionLabels(page)).toEqual(["Add a row", "Sort the sheet"]);
    await page.waitForTimeout(400);
    expect(fake.requests("POST", "/api/guide/coach/help-options")).toHaveLength(1);

    // Another screen: the stored options show at once, then the new ones replace them.
    pointer.screen = BLUE;
    await holdAt(shell, page, 520, 310);
    await page.waitForFunction(() => document.querySelector(".coach-option")?.textContent === "Make a chart");
    expect(fake.requests("POST", "/api/guide/coach/help-options")).toHaveLength(2);
    expect((await storedSession(page))!.options).toEqual(OPTIONS_B);
  });

  it("drops the answer of a hold that a newer hold replaced", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer);
    let asked = 0;
    fake.on("POST", "/api/guide/coach/predict", () =>
      ++asked === 1 ? { json: { options: OPTIONS_A }, delayMs: 800 } : { json: { options: OPTIONS_B } },
    );
    const page = await openCompanion();
    await holdAt(shell, page, 500, 300);
    await waitFor(() => fake.requests("POST", "/api/guide/coach/predict").length === 1);
    await holdAt(shell, page, 900, 600);
    await page.locator(".coach-option").first().waitFor();
    await page.waitForTimeout(1_000);
    expect(await optionLabels(page)).toEqual(["Make a chart"]);
    expect(await ghostPlace(page)).toEqual(["800px", "550px"]);
  });
});

describe("choosing an option", () => {
  it("releasing the chord over an option hands it over with the checklist's context", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer);
    fake.on("POST", "/api/guide/coach/help-options", { json: { options: OPTIONS_A } });
    // The companion's first turn stays open, so its guidance neither fails nor resets meanwhile.
    fake.on("POST", "/api/guide/next", { status: 503, delayMs: 15_000 });
    const page = await openCompanion({ goal: "Chart the sales", steps: [] });
    await holdAt(shell, page, 500, 300);
    const second = page.locator('[data-affordance-id="coach-option-a2"]');
    await second.waitFor();
    expect(await second.getAttribute("data-affordance-label")).toBe("Sort the sheet");

    // The pointer moves onto the second option (page point + the window's corner in points).
    const box = (await second.boundingBox())!;
    pointer.x = box.x + box.width / 2 + 100;
    pointer.y = box.y + box.height / 2 + 50;
    await page.waitForTimeout(200);
    pointer.held = false;
    await waitFor(() => emitted(shell, "companion-new-goal").length === 1);
    expect(emitted(shell, "companion-new-goal")).toEqual(["Sort by the first column" + PART_WAY("Chart the sales")]);
    expect(shell.calls("open_cursor_companion")).toHaveLength(1);
    // The companion on the same page takes the goal as a coach goal (by the hand-over's time mark).
    await waitFor(() => fake.requests("POST", "/api/guide/next").length > 0, 10_000);
    expect(bodies("/api/guide/next")[0]).toMatchObject({ coach: true });
    // The ghost stays drawn with the option's label; the island stays tucked.
    expect(await page.locator('[data-component="CoachDeploying"]').innerText()).toBe("Sort the sheet");
    expect(emitted(shell, "ghost-cursor-active")).toEqual([true]);

    // The companion's first turn is ready: the ghost bursts away and the guidance is revealed.
    await listening(shell, page, "companion-ready");
    await shell.emit("companion-ready");
    await page.locator('[data-component="CoachGhost"]').waitFor({ state: "detached" });
    await waitFor(() => emitted(shell, "companion-deploy").length === 1);
    expect(emitted(shell, "ghost-cursor-active")).toEqual([true]);
  });

  it("releasing the chord away from the options closes the ghost", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer);
    fake.on("POST", "/api/guide/coach/predict", { json: { options: OPTIONS_A } });
    const page = await openCompanion();
    await holdAt(shell, page, 500, 300);
    await page.locator(".coach-option").first().waitFor();
    pointer.x = 20;
    pointer.y = 20;
    pointer.held = false;
    await page.locator('[data-component="CoachGhost"]').waitFor({ state: "detached" });
    expect(emitted(shell, "ghost-cursor-active")).toEqual([true, false]);
    expect(emitted(shell, "companion-new-goal")).toEqual([]);
  });

  it("a custom request or a right-click hands over the goal alone without a checklist", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: false, screen: RED };
    const shell = await companionShell(pointer);
    fake.on("POST", "/api/guide/coach/predict", { json: { options: OPTIONS_A } });
    const page = await openCompanion();
    // Opened by an event with the chord already up: the peek check closes it unless it is
    // chosen first, so the chord is held while the test types.
    pointer.held = true;
    await holdAt(shell, page, 500, 300);
    const input = page.locator('[data-affordance-id="coach-custom-input"]');
    await input.waitFor();
    expect(await input.getAttribute("placeholder")).toBe("Can I…");
    await input.fill("   ");
    await input.press("Enter");
    await input.fill("Can I freeze the top row?");
    await input.press("Enter");
    await waitFor(() => emitted(shell, "companion-new-goal").length === 1);
    expect(emitted(shell, "companion-new-goal")).toEqual(["Can I freeze the top row?"]);

    // A second hand-over is ignored while the first runs; after the 9 s fallback it is over.
    await page.locator('[data-component="CoachGhost"]').waitFor({ state: "detached", timeout: 12_000 });
    expect(emitted(shell, "companion-deploy")).toEqual([]);
    await holdAt(shell, page, 500, 300);
    await page.locator('[data-affordance-id="coach-option-a1"]').click({ button: "right" });
    await waitFor(() => emitted(shell, "companion-new-goal").length === 2);
    expect(emitted(shell, "companion-new-goal")[1]).toBe("Add a row under the header");
  });
});

describe("the dock after a hand-over", () => {
  it("shows 2 s after each step beside the target, and drives next, correct and dismiss", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer);
    fake.on("POST", "/api/guide/coach/predict", { json: { options: OPTIONS_A } });
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${fake.origin}/companion.html`);
    await page.locator('[data-component="CoachOverlay"]').waitFor();
    await holdAt(shell, page, 500, 300);
    await page.locator('[data-affordance-id="coach-option-a1"]').click();
    await listening(shell, page, "companion-ready");
    await shell.emit("companion-ready");
    await page.locator('[data-component="CoachGhost"]').waitFor({ state: "detached" });

    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    await shell.emit("companion-anchor", { x: 0.2, y: 0.1, w: 0.1, h: 0.05 });
    await shell.emit("companion-step");
    await page.clock.runFor(1_990);
    expect(await page.locator('[data-component="CoachDock"]').count()).toBe(0);
    await page.clock.runFor(20);
    const dock = page.locator('[data-component="CoachDock"]');
    await dock.waitFor();
    const size = await page.evaluate(() => [innerWidth, innerHeight]);
    expect(await dock.evaluate((el) => [el.style.left, el.style.top])).toEqual([
      `${0.3 * size[0]! + 1}px`,
      `${0.125 * size[1]! + 21}px`,
    ]);
    await page.clock.runFor(100);
    expect(emitted(shell, "companion-controls")).toEqual([true]);

    // A new step hides it again for 2 s.
    await shell.emit("companion-step");
    await page.clock.runFor(100);
    expect(await dock.count()).toBe(0);
    expect(emitted(shell, "companion-controls")).toEqual([true, false]);
    await page.clock.runFor(2_000);
    await dock.waitFor();

    // Correct it: the input opens and takes the focus; a blank hint sends nothing.
    await page.locator('[data-affordance-id="coach-toolbar-correct"]').click();
    const hint = page.locator('[data-affordance-id="coach-correct-input"]');
    await hint.waitFor();
    await page.clock.runFor(100);
    expect(await hint.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await hint.getAttribute("placeholder")).toBe("Where is it really? e.g. top-right");
    await hint.fill("  ");
    await hint.press("Enter");
    await hint.fill("  top-right corner ");
    await hint.press("Enter");
    await hint.waitFor({ state: "detached" });
    expect(emitted(shell, "companion-correct")).toEqual(["top-right corner"]);

    await page.locator('[data-affordance-id="coach-toolbar-next"]').click();
    expect(await dock.count()).toBe(0);
    await waitFor(() => emitted(shell, "companion-advance").length === 1);

    // Dismissed: later steps bring no dock.
    await shell.emit("companion-step");
    await page.clock.runFor(2_100);
    await page.locator('[data-affordance-id="coach-toolbar-dismiss"]').click();
    await shell.emit("companion-step");
    await page.clock.runFor(3_000);
    expect(await dock.count()).toBe(0);
  });
});

describe("pass-through", () => {
  it("takes the pointer only over the menu while the ghost is shown", async () => {
    const pointer: Pointer = { x: 20, y: 20, held: true, screen: RED };
    const shell = await companionShell(pointer);
    fake.on("POST", "/api/guide/coach/predict", { json: { options: OPTIONS_A } });
    const page = await openCompanion();
    await waitFor(() => shell.calls("plugin:window|set_ignore_cursor_events").length >= 1);
    const settings = () => shell.calls("plugin:window|set_ignore_cursor_events").map((c) => c.args.value);
    expect(settings()).toEqual([true]);
    await holdAt(shell, page, 500, 300);
    const option = page.locator('[data-affordance-id="coach-option-a1"]');
    await option.waitFor();
    const box = (await option.boundingBox())!;
    pointer.x = box.x + 5 + 100;
    pointer.y = box.y + 5 + 50;
    await waitFor(() => settings().length === 2);
    pointer.x = 20;
    await waitFor(() => settings().length === 3);
    expect(settings()).toEqual([true, false, true]);
    // Each switch to letting the pointer through refreshes the system pointer.
    await waitFor(() => shell.calls("refresh_os_cursor").length === 2);
    await new Promise((r) => setTimeout(r, 200));
    expect(shell.calls("refresh_os_cursor").length).toBe(2);
  });
});

describe("the island and the coach", () => {
  it("the island tucks itself away while the ghost is open and comes back when it closes", async () => {
    const pointer: Pointer = { x: 500, y: 300, held: true, screen: RED };
    const shell = await companionShell(pointer, {
      get_session_token: () => "tok",
      ...emptySummonAnswers,
    });
    const island = await context.newPage();
    await island.goto(`${fake.origin}/island.html`);
    await island.locator('[data-component="IslandBar"]').waitFor();
    const page = await openCompanion();
    await page.locator('[data-component="CoachOverlay"]').waitFor();
    await holdAt(shell, page, 500, 300);
    await island.locator(".island-notch").waitFor();
    await page.keyboard.press("Escape");
    await island.locator('[data-component="IslandBar"]').waitFor();
  });
});
