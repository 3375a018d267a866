// The companion page as the shell opens it: a goal from the island's hand-off, guidance turns
// against the fake service, the bubble, the step counter, the ring over the target, the user's
// click advancing the guide, and the way back to the island or the main window.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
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

// The viewport the pages get: the companion window covers one 1280 x 720 monitor.
const W = 1280;
const H = 720;
const EXPORT = { x: 0.5, y: 0.25, w: 0.1, h: 0.05 };

type GuideEvent = Record<string, unknown>;
const sse = (events: GuideEvent[]) => ({
  headers: { "Content-Type": "text/event-stream" },
  body: events.map((e) => `data: ${JSON.stringify(e)}\n\n`).join(""),
});
const final = (more: GuideEvent) => ({ type: "final", instruction: "", done: false, ...more });

/** Answers `/api/guide/next` from a list, the last one again and again. */
function guideAnswers(answers: ({ status: number } | GuideEvent[])[]) {
  const queue = [...answers];
  fake.on("POST", "/api/guide/next", () => {
    const answer = queue.length > 1 ? queue.shift()! : queue[0]!;
    return Array.isArray(answer) ? sse(answer) : { status: answer.status, json: { detail: "no" } };
  });
}

const nextBodies = () => fake.requests("POST", "/api/guide/next").map((r) => JSON.parse(r.body));

interface Companion {
  shell: ShellShim;
  page: Page;
  setScreen(index: 0 | 1): void;
}

async function companion(
  options: { seeds?: Record<string, string>; answers?: Record<string, unknown>; clock?: boolean; page?: string } = {},
): Promise<Companion> {
  let shown = 0;
  let pngs: [string, string] = ["", ""];
  const shell = await withShell(context, {
    answers: {
      get_session_token: () => "tok",
      get_agent_user_id: () => "u1",
      get_cursor_position: () => [100, 600],
      cmd_option_held: () => false,
      ax_change_seq: () => 1,
      list_installed_apps: () => ["Files", "Numbers"],
      get_active_app_context: () => ({ app: "Files", window_title: "Reports", running_apps: ["Files"] }),
      "plugin:window|available_monitors": () => [
        { name: null, position: { x: 0, y: 0 }, size: { width: W, height: H }, scaleFactor: 1 },
      ],
      capture_screen_only: () => capturedScreen(pngs[shown], { width: 320, height: 180 }),
      find_ax_element: () => ({ ok: true, found: false, reason: "none" }),
      find_ocr_element: () => ({ ok: true, found: false, reason: "none" }),
      ...options.answers,
    },
  });
  fake.on("GET", "/api/guide/pack", { json: { app_key: "files", app_label: "Files", grounding_hints: {} } });
  pngs = (await solidPngs(["#336699", "#cc8844"], { width: 320, height: 180 })) as [string, string];
  const page = await context.newPage();
  // Any page of the origin, to seed the storage before the companion loads.
  await page.goto(`${fake.origin}/privacy.html`);
  await page.evaluate((seeds) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(seeds)) localStorage.setItem(key, value);
  }, options.seeds ?? {});
  if (options.clock) await page.clock.install();
  await page.goto(`${fake.origin}${options.page ?? "/companion.html"}`);
  return { shell, page, setScreen: (index) => (shown = index) };
}

const bubble = (page: Page) => page.locator(".companion-bubble");
const layerHidden = (page: Page) =>
  page.locator(".companion-layer").evaluate((el) => getComputedStyle(el).visibility === "hidden");

describe("the island's hand-off and the first steps", () => {
  it("starts one session, stays hidden until deployed, points at the target and advances on a click in it", async () => {
    fake.on("POST", "/api/guide/plan", { json: { plan: { subgoals: ["Open the menu", "Export"], cursor: 1 } } });
    guideAnswers([
      [
        { type: "instruction", instruction: "Click Export" },
        { type: "region", region: EXPORT },
        final({ instruction: "Click Export", why: "It saves the report", region: EXPORT, target_label: "Export" }),
      ],
      [final({ instruction: "Choose PDF", region: { x: 0.2, y: 0.5, w: 0.1, h: 0.05 } })],
    ]);
    const c = await companion({ seeds: { mentor_seed_goal: "Export the report" } });
    // The island sends the goal it seeded as well: one session all the same.
    await waitFor(() => c.shell.calls("plugin:event|listen").some((l) => l.args.event === "companion-new-goal"));
    await c.shell.emit("companion-new-goal", "Export the report");
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    expect(nextBodies()).toHaveLength(1);
    expect(nextBodies()[0]).toMatchObject({ goal: "Export the report", current_instruction: null, history: [] });
    expect(fake.requests("POST", "/api/guide/next")[0]?.headers["x-user-id"]).toBe("u1");
    expect(c.shell.calls("companion_ready")).toHaveLength(1);
    expect(c.shell.calls("set_guidance_active").map((x) => x.args)).toEqual([{ active: true }]);

    // Hand-off mode: hidden until the island's animation ends.
    expect(await layerHidden(c.page)).toBe(true);
    await c.shell.emit("companion-deploy");
    await c.page.waitForFunction(
      () => getComputedStyle(document.querySelector(".companion-layer")!).visibility !== "hidden",
    );

    // The bubble: counter, instruction, why; the ring right-aligned on the target.
    await c.page.locator('[data-affordance-id="pelloch-step-progress"]').waitFor();
    expect(
      await c.page.locator('[data-affordance-id="pelloch-step-progress"]').getAttribute("data-affordance-label"),
    ).toBe("Step 2 of 2");
    expect(await bubble(c.page).innerText()).toBe("Step 2 of 2\nClick Export\nIt saves the report");
    const ring = await c.page.locator(".companion-ring").boundingBox();
    expect(ring).toEqual({ x: 0.5 * W - 3, y: 0.25 * H - 3, width: 0.1 * W + 6, height: 0.05 * H + 6 });
    // The companion flies to 11 px right of the target's right edge, at its middle.
    await c.page.waitForFunction(
      ([x, y]) => {
        const el = document.querySelector<HTMLElement>(".companion-cursor");
        return el?.dataset.x === String(x) && el?.dataset.y === String(y);
      },
      [Math.round(0.6 * W + 11), Math.round(0.275 * H)],
    );

    // A click inside the target box: the next tick asks the service although the screen is the same.
    await c.shell.emit("companion-user-action", { kind: "mouse", x: 0.55 * W, y: 0.27 * H });
    await c.page.waitForFunction(() => document.querySelector(".companion-instruction")?.textContent === "Choose PDF");
    expect(nextBodies()[1]).toMatchObject({
      acted_on_target: true,
      current_instruction: "Click Export",
      history: [],
    });
    expect(c.shell.calls("plugin:event|emit").filter((e) => e.args.event === "companion-step")).toHaveLength(2);
  });

  it("leaves an unchanged screen alone until a click or a change", async () => {
    guideAnswers([[final({ instruction: "Click Export", region: EXPORT })]]);
    const c = await companion({ seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1" }, clock: true });
    await c.page.clock.runFor(1_000);
    await waitFor(() => nextBodies().length === 1);
    // Four polls in a row (1.5 s apart) see the same screen: no call.
    await c.page.clock.runFor(6_100);
    expect(nextBodies()).toHaveLength(1);
    // The fifth asks anyway.
    await c.page.clock.runFor(1_500);
    await waitFor(() => nextBodies().length === 2);
    // A changed screen asks at the next poll.
    c.setScreen(1);
    await c.page.clock.runFor(1_500);
    await waitFor(() => nextBodies().length === 3);
  });
});

describe("the island and the companion together", () => {
  it("hands the island's goal to the companion, which starts once and shows itself when the island deploys it", async () => {
    guideAnswers([[final({ instruction: "Click Export", region: EXPORT })]]);
    fake.on("POST", "/api/conversations/", { json: { id: "c1" } });
    fake.on("POST", "/api/conversations/c1/messages", { json: { id: "m1" } });
    fake.on("POST", "/api/chat", {
      headers: { "Content-Type": "text/event-stream" },
      body: [
        { type: "text", content: "I can show you." },
        { type: "summon_cursor", goal: "Export the report", reason: "It takes a few clicks" },
        { done: true },
      ]
        .map((e) => `data: ${JSON.stringify(e)}\n\n`)
        .join(""),
    });
    let companionPage: Page | null = null;
    let opening: Promise<void> | null = null;
    const c = await companion({
      answers: {
        ...emptySummonAnswers,
        // As the shell does: the companion window opens once, on its page.
        open_cursor_companion: () => {
          opening ??= (async () => {
            companionPage = await context.newPage();
            await companionPage.goto(`${fake.origin}/companion.html`);
          })();
          return null;
        },
      },
      page: "/island.html",
    });
    const island = c.page;
    const input = island.locator('[data-affordance-id="agent-island-input"]');
    await input.waitFor();
    await input.fill("How do I export this?");
    await input.press("Enter");
    const summon = island.locator('[data-affordance-id="summon-cursor-pelloch"]');
    await summon.waitFor();
    await waitFor(() => companionPage !== null);
    await opening;
    const page = companionPage as unknown as Page;
    await waitFor(() =>
      c.shell
        .calls("plugin:event|listen")
        .some((l) => l.label === "cursor-companion" && l.args.event === "companion-new-goal"),
    );
    await summon.click();
    await page.waitForFunction(() => document.querySelector(".companion-instruction")?.textContent === "Click Export");
    // The seed and the event bring the same goal: one session, one first turn.
    expect(nextBodies()).toHaveLength(1);
    expect(nextBodies()[0]).toMatchObject({ goal: "Export the report", history: [] });
    // The first turn ended hidden: the companion says it is ready, the island deploys it.
    await island.waitForFunction(() =>
      document
        .querySelector('[data-affordance-id="summon-cursor-pelloch"]')
        ?.textContent?.includes("Deploying cursor…"),
    );
    // Still hidden while the island plays its hand-off (700 ms after "companion-ready").
    expect(await layerHidden(page)).toBe(true);
    const emitted = (name: string) =>
      c.shell
        .calls("plugin:event|emit")
        .filter((e) => e.args.event === name)
        .map((e) => e.label);
    expect(emitted("companion-ready")).toEqual(["cursor-companion"]);
    await waitFor(() => emitted("companion-deploy").length === 1);
    expect(emitted("companion-deploy")).toEqual(["agent-island"]);
    await page.waitForFunction(
      () => getComputedStyle(document.querySelector(".companion-layer")!).visibility !== "hidden",
    );
    await page.locator(".companion-ring").waitFor();
  });
});

describe("failing turns and the end of a session", () => {
  it("warns about a lost sign-in after two 401 turns", async () => {
    guideAnswers([[final({ instruction: "Click Export" })], { status: 401 }]);
    const c = await companion({ seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1" } });
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    c.setScreen(1);
    await c.page.locator(".companion-warning").waitFor({ timeout: 10_000 });
    expect(await c.page.locator(".companion-warning").innerText()).toBe(
      "Pelloch lost your sign-in - reopen Orrivale and sign in",
    );
    expect(nextBodies().length).toBeGreaterThanOrEqual(3);
    // The page stays signed in: the companion never sends the user to a sign-in page.
    expect(new URL(c.page.url()).pathname).toBe("/companion.html");
  });

  it("shows the finished task and reopens the island", async () => {
    guideAnswers([[final({ instruction: "", done: true })]]);
    const c = await companion({ seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1" } });
    await c.page.getByText("✓ Task complete").waitFor();
    await waitFor(() => c.shell.calls("open_agent_island").length === 1, 6_000);
    expect(c.shell.calls("open_agent_island")[0]?.args).toEqual({});
    expect(c.shell.calls("set_guidance_active").map((x) => x.args)).toEqual([{ active: true }, { active: false }]);
    expect(
      c.shell
        .calls("plugin:event|emit")
        .filter((e) => e.args.event === "ghost-cursor-active")
        .map((e) => e.args.payload),
    ).toEqual([false]);
  });

  it("goes back to the main window with a report when the goal came with a route", async () => {
    guideAnswers([[final({ instruction: "Click Export" })]]);
    fake.on("POST", "/api/guide/summary", { json: { summary: "  Exported the report as a PDF. " } });
    const c = await companion({
      seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1", mentor_seed_return_route: "/pursuits/p1" },
    });
    const main = await context.newPage();
    await main.goto(`${fake.origin}/privacy.html`);
    await main.evaluate(async () => {
      const w = window as unknown as { heard: unknown[] };
      w.heard = [];
      const ipc = (
        window as unknown as {
          __ORRIVALE_IPC__: { listen: (event: string, handler: (e: { payload: unknown }) => void) => Promise<unknown> };
        }
      ).__ORRIVALE_IPC__;
      await ipc.listen("pelloch-return-to", (e: { payload: unknown }) => w.heard.push(e.payload));
    });
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    await c.shell.emit("companion-cancel");
    await waitFor(() => c.shell.calls("close_cursor_companion").length === 1);
    expect(JSON.parse(fake.requests("POST", "/api/guide/summary")[0]!.body)).toEqual({
      goal: "Export",
      history: [],
    });
    expect(await c.page.evaluate(() => localStorage.getItem("mentor_cursor_report"))).toBe(
      JSON.stringify({ route: "/pursuits/p1", report: "Exported the report as a PDF." }),
    );
    expect(c.shell.calls("focus_main_window")).toHaveLength(1);
    expect(await main.evaluate(() => (window as unknown as { heard: unknown[] }).heard)).toEqual(["/pursuits/p1"]);
    expect(c.shell.calls("open_agent_island")).toEqual([]);
  });

  it("stops after three idle minutes and leaves the island a notice", async () => {
    guideAnswers([[final({ instruction: "Click Export" })]]);
    const c = await companion({ seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1" }, clock: true });
    await c.page.clock.runFor(1_000);
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    await c.page.clock.runFor(170_000);
    expect(c.shell.calls("open_agent_island")).toEqual([]);
    // The check runs every 15 s: the one after the 180th second stops the session.
    await c.page.clock.runFor(30_000);
    await waitFor(() => c.shell.calls("open_agent_island").length === 1);
    expect(await c.page.evaluate(() => localStorage.getItem("mentor_stop_notice"))).toBe(
      "Pelloch cursor session stopped due to inactivity",
    );
  });
});

describe("idle", () => {
  it("greets, then opens its own input on Cmd+Option and guides the typed goal without a hand-off", async () => {
    let held = false;
    guideAnswers([[final({ instruction: "Click Export" })]]);
    const c = await companion({ answers: { cmd_option_held: () => held } });
    await c.page.getByText("Hi, I'm Pelloch :)").waitFor({ timeout: 5_000 });
    held = true;
    const input = c.page.locator(".companion-input");
    await input.waitFor();
    expect(await input.getAttribute("placeholder")).toBe("Ask Pelloch anything…");
    expect(c.shell.calls("plugin:window|set_focus").length).toBeGreaterThan(0);
    held = false;
    await input.fill("Export the report");
    await input.press("Enter");
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    expect(await layerHidden(c.page)).toBe(false);
    expect(c.shell.calls("plugin:event|emit").filter((e) => e.args.event === "companion-ready")).toEqual([]);
  });

  it("keeps its window on the monitor nearest the pointer, moving it only when that changes", async () => {
    let pointer = [100, 100];
    const monitors = [
      { name: null, position: { x: 0, y: 0 }, size: { width: 2880, height: 1800 }, scaleFactor: 2 },
      { name: null, position: { x: 2880, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
    ];
    const c = await companion({
      answers: { get_cursor_position: () => pointer, "plugin:window|available_monitors": () => monitors },
    });
    const moves = () =>
      c.shell
        .calls()
        .filter((x) => /set_position|set_size/.test(x.cmd))
        .map((x) => [x.cmd, x.args]);
    await waitFor(() => moves().length === 2);
    expect(moves()).toEqual([
      ["plugin:window|set_position", { value: { type: "Physical", x: 0, y: 0 } }],
      ["plugin:window|set_size", { value: { type: "Physical", width: 2880, height: 1800 } }],
    ]);
    // Each monitor's logical rectangle is its physical one over its own scale: the first spans
    // 0..1440 points, the second 2880..4800. Right of the first, but nearer to it: no move.
    pointer = [2000, 400];
    await new Promise((r) => setTimeout(r, 300));
    expect(moves()).toHaveLength(2);
    pointer = [3000, 400];
    await waitFor(() => moves().length === 4);
    expect(moves().slice(2)).toEqual([
      ["plugin:window|set_position", { value: { type: "Physical", x: 2880, y: 0 } }],
      ["plugin:window|set_size", { value: { type: "Physical", width: 1920, height: 1080 } }],
    ]);
    // Following the pointer on that monitor: 46 px right and 16 px up of it, in page pixels.
    await c.page.waitForFunction(() => {
      const el = document.querySelector<HTMLElement>(".companion-cursor");
      return el?.dataset.x === String(3000 - 2880 + 46) && el?.dataset.y === String(400 - 16);
    });
    await new Promise((r) => setTimeout(r, 300));
    expect(moves()).toHaveLength(4);
  });

  it("resets a running session on Cmd+Option without going anywhere", async () => {
    let held = false;
    guideAnswers([[final({ instruction: "Click Export" })]]);
    const c = await companion({
      seeds: { mentor_seed_goal: "Export", mentor_seed_self_reveal: "1" },
      answers: { cmd_option_held: () => held },
    });
    await c.page.waitForFunction(
      () => document.querySelector(".companion-instruction")?.textContent === "Click Export",
    );
    held = true;
    await waitFor(() => c.shell.calls("set_guidance_active").length === 2);
    expect(c.shell.calls("set_guidance_active").at(-1)?.args).toEqual({ active: false });
    await c.page.waitForFunction(() => !document.querySelector(".companion-instruction"));
    expect(c.shell.calls("open_agent_island")).toEqual([]);
    expect(c.shell.calls("focus_main_window")).toEqual([]);
    // Still held: no second edge, so no input opens either.
    await new Promise((r) => setTimeout(r, 300));
    expect(await c.page.locator(".companion-input").count()).toBe(0);
  });

  it("plays a stored walkthrough instead of the greeting", async () => {
    const steps = [
      { x: 200, y: 150, text: "This is the menu", clickBefore: "menu" },
      { x: 400, y: 300, text: "Click here", awaitClick: true },
    ];
    const c = await companion({ seeds: { mentor_walkthrough_steps: JSON.stringify(steps) }, clock: true });
    const typed = async (text: string) => {
      for (let i = 0; i < 100 && (await bubble(c.page).count()) === 0; i++) await c.page.clock.runFor(40);
      for (let i = 0; i < 100 && (await bubble(c.page).innerText()) !== text; i++) await c.page.clock.runFor(40);
      expect(await bubble(c.page).innerText()).toBe(text);
    };
    await typed("This is the menu");
    expect(
      c.shell
        .calls("plugin:event|emit")
        .filter((e) => e.args.event === "walkthrough_click")
        .map((e) => e.args.payload),
    ).toEqual(["menu"]);
    await c.page.waitForFunction(() => {
      const el = document.querySelector<HTMLElement>(".companion-cursor");
      return el?.dataset.x === "200" && el?.dataset.y === "150";
    });
    // The second step waits for the user's click (12 s at most).
    await c.page.clock.runFor(1_500 + 450 + 260);
    await typed("Click here");
    await c.page.clock.runFor(5_000);
    expect(await bubble(c.page).innerText()).toBe("Click here");
    expect(await c.page.evaluate(() => localStorage.getItem("mentor_walkthrough_steps"))).not.toBeNull();
    await c.shell.emit("companion-user-action", { kind: "mouse", x: 400, y: 300 });
    await c.page.clock.runFor(200 + 450 + 260);
    expect(await c.page.evaluate(() => localStorage.getItem("mentor_walkthrough_steps"))).toBeNull();
    expect(await c.page.getByText("Hi, I'm Pelloch :)").count()).toBe(0);
  });
});
