// The plan canvas beside the chat, against the fake service's learning paths: a path made in the
// conversation docks once its plan is seen taking shape, follows the path's events, and hands a
// step back to the composer to be refined.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";
import { openChat, useChatSession, type ChatService } from "./chat-harness";
import { fake, pauseClock, useBrowserSuite, waitFor } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "plan", "90af3c51d2"].join("_");
const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
let paths: {
  seed(fields: Record<string, unknown>): string;
  outline(id: string, milestones: { title: string }[]): void;
  addLessons(id: string, lessons: { title: string; kind?: string }[]): void;
  setStatus(id: string, status: string): void;
  replan(id: string, milestones: { title: string }[]): void;
  push(id: string, event: Record<string, unknown>): void;
  openStreams(id: string): number;
  get(id: string): { path: Record<string, unknown> };
};

beforeEach(() => {
  ({ service, page } = session);
  paths = installLearningPaths(fake);
});

const canvas = () => page.locator('[data-component="PlanCanvas"]');
const composer = () => page.locator('[data-component="AssistantComposer"] textarea');
const reads = (id: string) => fake.requests("GET", `/api/lp4/paths/${id}`).length;

/**
 * Moves the paused clock on in short steps until `check` holds: an event pushed by the fake
 * arrives at its own pace, and the read it asks for waits 120 ms of page time after it.
 */
async function advanceUntil(check: () => boolean): Promise<void> {
  for (let i = 0; i < 40 && !check(); i++) {
    await page.clock.runFor(150);
    await new Promise((r) => setTimeout(r, 25));
  }
  expect(check()).toBe(true);
}

/** A path whose plan is taking shape: planning, with an outline. */
function forming(): string {
  const id = paths.seed({ goal_text: "Learn to sail", status: "planning" });
  paths.outline(id, [{ title: "Knots" }]);
  return id;
}

/** Sends a message whose reply makes the path. */
async function makePathInChat(pathId: string) {
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  await openChat(page, "/chat/general");
  await composer().click();
  await page.keyboard.type("Teach me sailing");
  await page.keyboard.press("Enter");
  const turn = await service.nextTurn();
  turn.send({ type: "tool_status", tool: "create_learning_path", status: "completed", data: { path_id: pathId } });
  turn.storeReply("Building it.");
  turn.done();
}

describe("docking", () => {
  it("a path still arriving docks nothing; once it is forming it docks, shows its sources once, and its steps refine", async () => {
    const id = paths.seed({ goal_text: "Learn to sail", status: "setup" });
    await makePathInChat(id);
    await waitFor(() => reads(id) >= 1 && paths.openStreams(id) >= 1);
    await page.getByRole("button", { name: "Your path" }).waitFor();
    expect(await canvas().count()).toBe(0);

    const source = { url: "https://sail.example/knots", title: "Knots", why: "the basics" };
    paths.push(id, { type: "lp4:research", state: "found", sources: [source] });
    paths.push(id, { type: "lp4:research", state: "found", sources: [source] });
    paths.outline(id, [{ title: "Knots" }, { title: "Points of sail" }]);
    await canvas().waitFor();
    await canvas().getByText("Charting the journey…").waitFor();
    expect(await canvas().locator('[data-part="plan-sources"] li').count()).toBe(1);
    expect(await canvas().locator('[data-part="plan-placeholders"] li').count()).toBe(3);

    // What the canvas shows as the plan arrives: the placeholders fade out before the plan shows.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __reveal: string[] }).__reveal = seen;
      const note = () => {
        const root = document.querySelector('[data-component="PlanCanvas"]');
        const placeholders = root?.querySelector('[data-part="plan-placeholders"]');
        const plan = root?.querySelector('button[aria-label^="Refine"], button[title^="Refine"]') ?? null;
        const state = [
          placeholders ? (placeholders.getAttribute("data-leaving") ? "fading" : "placeholders") : "",
          plan ? "plan" : "",
        ]
          .filter(Boolean)
          .join("+");
        if (seen.at(-1) !== state) seen.push(state);
      };
      note();
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    paths.addLessons(id, [{ title: "First lesson" }]);
    paths.setStatus(id, "active");
    await canvas().getByRole("button", { name: "Refine Knots" }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { __reveal: string[] }).__reveal)).toEqual([
      "placeholders",
      "fading",
      "plan",
    ]);
    await canvas().getByRole("button", { name: "Refine Knots" }).click();
    await expect.poll(() => composer().inputValue()).toBe(`Let's refine "Knots" - `);
    expect(service.messages.get("general")!.filter((m) => m.role === "user")).toHaveLength(1);

    await canvas().getByRole("button", { name: "Close the plan" }).click();
    await canvas().waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Your path" }).click();
    await canvas().waitFor();
  });

  it("on a phone-sized window the plan opens in a bottom sheet", async () => {
    await page.setViewportSize({ width: 360, height: 740 });
    const id = forming();
    await makePathInChat(id);
    await page.locator('[data-component="PhoneSheet"] [data-component="PlanCanvas"]').waitFor();
    expect(await page.locator('[data-component="PlanDock"]').count()).toBe(0);
  });

  it("the dock's width follows its handle's keys within its range", async () => {
    await page.setViewportSize({ width: 1400, height: 900 });
    const id = forming();
    await makePathInChat(id);
    const dock = page.locator('[data-component="PlanDock"]');
    await dock.waitFor();
    const handle = dock.getByRole("separator", { name: "Resize the plan" });
    expect(await handle.getAttribute("aria-valuenow")).toBe("420");
    await handle.focus();
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => handle.getAttribute("aria-valuenow")).toBe("444");
    for (let i = 0; i < 8; i++) await page.keyboard.press("ArrowRight");
    await expect.poll(() => handle.getAttribute("aria-valuenow")).toBe("340");
  });
});

describe("following the path", () => {
  it("a tier-2 rework reads the path every 6 s until a new version; a tier-1 steer changes nothing", async () => {
    const id = forming();
    paths.addLessons(id, [{ title: "First" }]);
    paths.setStatus(id, "active");
    await page.clock.install();
    await makePathInChat(id);
    await canvas().getByRole("button", { name: "Refine Knots" }).waitFor();
    await pauseClock(page);
    const ready = reads(id);
    // A ready plan is not read on the timer, and a tier-1 steer does not start the reads.
    paths.push(id, { type: "lp4:steer", tier: 1, status: "working" });
    await page.clock.runFor(12_500);
    paths.push(id, { type: "lp4:stream_open" });
    await advanceUntil(() => reads(id) >= ready + 1);
    expect(reads(id)).toBe(ready + 1);

    // The service marks the path as reworked while it re-plans.
    paths.get(id).path.reworking = true;
    paths.push(id, { type: "lp4:steer", tier: 2, status: "working" });
    await page.locator('[data-component="PlanCanvas"][data-reworking="true"]').waitFor();
    await page.clock.runFor(6_000);
    await waitFor(() => reads(id) >= ready + 2);
    await page.clock.runFor(6_000);
    await waitFor(() => reads(id) >= ready + 3);

    paths.replan(id, [{ title: "Knots" }, { title: "Tides" }]);
    await advanceUntil(() => paths.openStreams(id) > 0 && reads(id) >= ready + 4);
    await canvas().getByText("Tides").first().waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-component="PlanCanvas"][data-reworking]'));
    const after = reads(id);
    await page.clock.runFor(12_000);
    paths.push(id, { type: "lp4:title" });
    await advanceUntil(() => reads(id) >= after + 1);
    expect(reads(id)).toBe(after + 1);
  });

  it("a path in error drops its placeholders and still follows its events", async () => {
    const id = forming();
    await page.clock.install();
    await makePathInChat(id);
    await canvas().waitFor();
    paths.setStatus(id, "error");
    await advanceUntil(() => reads(id) >= 2);
    await page.locator('[data-component="PlanCanvas"][data-phase="error"]').waitFor();
    await pauseClock(page);
    const failed = reads(id);
    await page.clock.runFor(18_000);
    paths.push(id, { type: "lp4:cover" });
    await advanceUntil(() => reads(id) >= failed + 1);
    expect(reads(id)).toBe(failed + 1);
    expect(await canvas().locator('[data-part="plan-placeholders"]').count()).toBe(0);
  });
});
