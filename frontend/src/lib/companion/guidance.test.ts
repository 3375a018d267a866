import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CapturedContext } from "../guidance/context";
import type { GuideDecision, GuideNextRequest } from "../guidance/guide-next";
import { emptyAppContext } from "../guidance/native";
import type { Region } from "../guidance/region";
import {
  CompanionGuidance,
  MESSAGES,
  PHASE_MOVES,
  planProgress,
  turnWarning,
  type GuidanceDeps,
  type PhaseName,
} from "./guidance";

const SCREEN_A = new Array<number>(1024).fill(100);
const SCREEN_B = new Array<number>(1024).fill(180);

function context(signature = SCREEN_A, app: string | null = "Finder"): CapturedContext {
  return {
    screens: [{ b64: "jpeg", width: 100, height: 100, index: 0, isCursorDisplay: true }],
    signature,
    full: { width: 100, height: 100, read: () => null },
    cursor: null,
    display: null,
    installedApps: [],
    appContext: { ...emptyAppContext(), app },
  };
}

function decision(more: Partial<GuideDecision> = {}): GuideDecision {
  return {
    instruction: "",
    why: "",
    done: false,
    region: null,
    target: null,
    targetLabel: null,
    plan: null,
    diverged: false,
    action: null,
    nextInstruction: null,
    nextDone: false,
    nextTargetLabel: null,
    nextRegion: null,
    ...more,
  };
}

const step = (instruction: string, more: Partial<GuideDecision> = {}) => decision({ instruction, ...more });
const EXPORT: Region = { x: 0.4, y: 0.4, w: 0.2, h: 0.1 };

type Answer = GuideDecision | Error | ((request: GuideNextRequest) => GuideDecision | Promise<GuideDecision>);

/** The guide over recording fakes; `answers` are used in order, the last one again. */
function setUp(options: { answers?: Answer[]; deps?: Partial<GuidanceDeps> } = {}) {
  const answers = [...(options.answers ?? [step("Click Export")])];
  const requests: GuideNextRequest[] = [];
  const emitted: [string, unknown][] = [];
  const calls: string[] = [];
  let screen = SCREEN_A;
  let sessions = 0;
  // Time the guide sees pass without its timers running.
  let skipped = 0;
  const deps: GuidanceDeps = {
    now: () => Date.now() + skipped,
    uuid: () => `session-${++sessions}`,
    getAgentUserId: async () => "u1",
    setGuidanceActive: async (active) => void calls.push(`active ${active}`),
    captureContext: async () => context(screen),
    monitors: async () => [{ position: { x: 0, y: 0 }, size: { width: 2000, height: 1000 }, scaleFactor: 2 }],
    guideNext: async (request) => {
      requests.push(request);
      const answer = answers.length > 1 ? answers.shift()! : answers[0]!;
      if (answer instanceof Error) throw answer;
      return typeof answer === "function" ? answer(request) : answer;
    },
    guidePlan: async () => null,
    guidePack: async () => ({ appKey: null, appLabel: null, groundingHints: {} }),
    guideSummary: async () => "Exported the report",
    findAxTarget: async (_label, model) => model,
    findOcrTarget: async (_label, _jpeg, model) => model,
    refineTarget: () => null,
    openUrl: async (url) => void calls.push(`open_url ${url}`),
    openApp: async (name) => void calls.push(`open_app ${name}`),
    focusMainWindow: async () => void calls.push("focus_main_window"),
    closeCursorCompanion: async () => void calls.push("close_cursor_companion"),
    openAgentIsland: async () => void calls.push("open_agent_island"),
    startAxObserver: async () => void calls.push("start_ax_observer"),
    axChangeSeq: async () => 1,
    stopAxObserver: async () => void calls.push("stop_ax_observer"),
    emit: async (event, payload) => void emitted.push([event, payload]),
    onGoalAccepted: () => calls.push("goal accepted"),
    ...options.deps,
  };
  const guidance = new CompanionGuidance(deps);
  return {
    guidance,
    requests,
    emitted,
    calls,
    answers,
    events: (name: string) => emitted.filter(([event]) => event === name),
    setScreen: (signature: number[]) => (screen = signature),
    later: (ms: number) => (skipped += ms),
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);

/** A typed goal (no hand-off), its first turn answered. */
async function guiding(options: Parameters<typeof setUp>[0] = {}) {
  const h = setUp(options);
  h.guidance.goalFromInput("Export the report");
  await flush();
  return h;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

type Harness = ReturnType<typeof setUp>;

/** A first turn held open until the test answers it. */
function heldFirstTurn() {
  let answer: (decision: GuideDecision) => void = () => {};
  const first = () => new Promise<GuideDecision>((resolve) => (answer = resolve));
  return { first, answer: (decision: GuideDecision) => answer(decision) };
}

describe("phases", () => {
  interface Transition {
    name: string;
    answers?: Answer[];
    deps?: Partial<GuidanceDeps>;
    /** Brings a fresh guide to the phase the row starts from. */
    reach: (h: Harness) => Promise<void> | void;
    from: PhaseName;
    event: (h: Harness) => Promise<unknown> | unknown;
    to: PhaseName;
  }
  const typed = (h: Harness) => h.guidance.goalFromInput("Export the report");
  const handedOff = (h: Harness) => h.guidance.goalFromEvent("Export the report");
  const held = heldFirstTurn();

  const rows: Transition[] = [
    {
      name: "a typed goal starts preparing",
      answers: [held.first],
      reach: () => {},
      from: "idle",
      event: typed,
      to: "preparing",
    },
    {
      name: "a handed-off goal starts preparing",
      answers: [held.first],
      reach: () => {},
      from: "idle",
      event: handedOff,
      to: "preparing",
    },
    {
      name: "a cancel without a session changes nothing",
      reach: () => {},
      from: "idle",
      event: (h) => h.guidance.cancel(),
      to: "idle",
    },
    {
      name: "the first step ends preparing",
      answers: [held.first],
      reach: typed,
      from: "preparing",
      event: () => held.answer(step("Click Export")),
      to: "guiding",
    },
    {
      name: "a first turn with nothing to show keeps a typed session open with its message",
      answers: [held.first],
      reach: typed,
      from: "preparing",
      event: () => held.answer(decision()),
      to: "guiding",
    },
    {
      name: "a first turn with nothing to show ends a handed-off session",
      answers: [held.first],
      reach: handedOff,
      from: "preparing",
      event: () => held.answer(decision()),
      to: "idle",
    },
    {
      name: "a finished task on the first turn shows as done",
      answers: [held.first],
      reach: typed,
      from: "preparing",
      event: () => held.answer(decision({ done: true })),
      to: "done",
    },
    {
      name: "a cancel while preparing ends the session",
      answers: [held.first],
      reach: typed,
      from: "preparing",
      event: (h) => h.guidance.cancel(),
      to: "idle",
    },
    {
      name: "a finished task after a step shows as done",
      answers: [step("Click Export"), decision({ done: true })],
      reach: typed,
      from: "guiding",
      event: (h) => h.guidance.advance(),
      to: "done",
    },
    {
      name: "a cancel while guiding ends the session",
      reach: typed,
      from: "guiding",
      event: (h) => h.guidance.cancel(),
      to: "idle",
    },
    {
      name: "a cancel with a turn due after the user's action ends the session",
      reach: typed,
      from: "guiding",
      event: (h) => {
        h.guidance.userAction({ kind: "key" });
        h.guidance.cancel();
      },
      to: "idle",
    },
    {
      name: "a cancel on the finished task ends the session at once",
      answers: [decision({ done: true })],
      reach: typed,
      from: "done",
      event: (h) => h.guidance.cancel(),
      to: "idle",
    },
    {
      name: "a reset while guiding ends the session",
      reach: typed,
      from: "guiding",
      event: (h) => h.guidance.reset(),
      to: "idle",
    },
    {
      name: "three quiet minutes end the session",
      reach: typed,
      from: "guiding",
      event: () => wait(180_000),
      to: "idle",
    },
    {
      name: "another goal restarts preparing",
      answers: [step("Click Export"), () => new Promise<GuideDecision>(() => {})],
      reach: typed,
      from: "guiding",
      event: (h) => h.guidance.goalFromInput("Print the report"),
      to: "preparing",
    },
    {
      name: "the finished task stops itself 4 s later",
      answers: [decision({ done: true })],
      reach: typed,
      from: "done",
      event: () => wait(4_000),
      to: "idle",
    },
    {
      name: "a user action on the finished task starts no turn",
      answers: [decision({ done: true })],
      reach: typed,
      from: "done",
      event: (h) => h.guidance.userAction({ kind: "key" }),
      to: "done",
    },
  ];

  it.each(rows)("$from -> $to: $name", async ({ answers, deps, reach, from, event, to }) => {
    const h = setUp({ answers, deps });
    await reach(h);
    await flush();
    expect(h.guidance.phaseName).toBe(from);
    await event(h);
    await flush();
    expect(h.guidance.phaseName).toBe(to);
    const asked = h.requests.length;
    const view = h.guidance.view();
    expect({ guiding: view.guiding, preparing: view.preparing, done: view.done }).toEqual({
      guiding: to !== "idle",
      preparing: to === "preparing",
      done: to === "done",
    });
    if (to === "idle") {
      // Leaving a session stops every timer it owned: nothing is asked or watched afterwards. (The
      // millisecond lets the storage event of a notice left for the island go first.)
      await wait(1);
      expect(vi.getTimerCount()).toBe(0);
      await wait(200_000);
      expect(h.requests.length).toBe(asked);
      // and the session was stopped once at most.
      expect(h.calls.filter((call) => call === "open_agent_island").length).toBeLessThanOrEqual(1);
    }
    if (to === "done") {
      // The finished task owns one timer, its stop; the watch stays until then.
      await wait(3_999);
      expect(h.requests.length).toBe(asked);
      expect(h.guidance.phaseName).toBe("done");
    }
  });

  it("has a row for every move a phase may make", () => {
    for (const [from, moves] of Object.entries(PHASE_MOVES)) {
      for (const to of moves)
        expect(
          rows.some((row) => row.from === from && row.to === to),
          `${from} -> ${to}`,
        ).toBe(true);
    }
  });

  it("hides a handed-off session until its first step is seen, and only that one", async () => {
    const hand = heldFirstTurn();
    const h = setUp({ answers: [hand.first] });
    handedOff(h);
    await flush();
    expect(h.guidance.view()).toMatchObject({ preparing: true, handOff: true, hidden: true });
    hand.answer(step("Click Export"));
    await flush();
    expect(h.guidance.view()).toMatchObject({ preparing: false, handOff: false, hidden: true });
    h.guidance.deploy();
    expect(h.guidance.view().hidden).toBe(false);
    // Showing stops the reveal timers: only the watch's three intervals are left.
    expect(vi.getTimerCount()).toBe(3);
  });
});

describe("starting a goal", () => {
  it("starts one session for a goal that arrives by seed and by event, and takes its seeds", async () => {
    localStorage.setItem("mentor_seed_goal", "  Export the report ");
    localStorage.setItem("mentor_seed_background", "Quarterly numbers");
    localStorage.setItem("mentor_seed_return_route", "/pursuits/p1");
    localStorage.setItem("orrivale.coach.deploy", String(Date.now() - 14_000));
    const h = setUp();
    h.guidance.goalFromSeed();
    h.guidance.goalFromEvent("Export the report");
    await flush();
    expect(h.requests).toHaveLength(1);
    expect(h.requests[0]).toMatchObject({
      goal: "Export the report",
      background: "Quarterly numbers",
      sessionId: "session-1",
      coach: true,
      currentInstruction: null,
      history: [],
      userId: "u1",
    });
    for (const key of [
      "mentor_seed_goal",
      "mentor_seed_background",
      "mentor_seed_return_route",
      "orrivale.coach.deploy",
    ])
      expect(localStorage.getItem(key)).toBeNull();
    expect(h.calls.slice(0, 3)).toEqual(["goal accepted", "active true", "start_ax_observer"]);

    // The same goal later, or another goal, starts a new session.
    await wait(2_000);
    h.guidance.goalFromEvent("Export the report");
    await flush();
    expect(h.requests.map((r) => r.sessionId)).toEqual(["session-1", "session-2"]);
    expect(h.requests[1]?.coach).toBe(false);
  });

  it.each([
    ["a seeded goal", () => {}, "seed", true],
    ["a seeded goal with self-reveal", () => localStorage.setItem("mentor_seed_self_reveal", "1"), "seed", false],
    // A self-reveal seed left behind is taken by a typed goal too.
    ["a typed goal", () => localStorage.setItem("mentor_seed_self_reveal", "1"), "input", false],
  ] as const)("%s: hidden while preparing = %s", async (_name, prepare, origin, hidden) => {
    prepare();
    const h = setUp({ answers: [() => new Promise<GuideDecision>(() => {})] });
    if (origin === "seed") {
      localStorage.setItem("mentor_seed_goal", "Export");
      h.guidance.goalFromSeed();
    } else h.guidance.goalFromInput("Export");
    await flush();
    expect(h.guidance.view()).toMatchObject({ guiding: true, preparing: true, hidden, handOff: hidden });
    expect(localStorage.getItem("mentor_seed_self_reveal")).toBeNull();
  });

  it("keeps a return route only when it names a page of the main window", async () => {
    for (const [route, kept] of [
      ["/pursuits/p1", true],
      ["//evil.example/x", false],
      ["https://evil.example", false],
    ] as const) {
      localStorage.setItem("mentor_seed_return_route", route);
      const h = await guiding({ answers: [decision({ done: true })] });
      await wait(4_000);
      expect(h.calls.includes("focus_main_window")).toBe(kept);
      expect(h.calls.includes("open_agent_island")).toBe(!kept);
    }
  });
});

describe("a first turn with nothing to show", () => {
  it.each([
    ["no user id", { getAgentUserId: async () => null }, [step("x")], MESSAGES.signIn],
    ["no screen", { captureContext: async () => null }, [step("x")], MESSAGES.noScreen],
    ["an empty decision", {}, [decision()], MESSAGES.nothingToDo],
    ["a failing service", {}, [new Error("next error: 500")], MESSAGES.failed],
  ] as const)("%s: the status stays on an open session", async (_name, deps, answers, status) => {
    const h = await guiding({ deps, answers: [...answers] });
    expect(h.guidance.view()).toMatchObject({ guiding: true, preparing: false, status, instruction: "" });
    // No ticks run without an instruction.
    await wait(5_000);
    expect(h.requests.length).toBeLessThanOrEqual(1);
  });

  it("in hand-off mode ends the session instead of leaving it hidden and listening", async () => {
    const h = setUp({ deps: { captureContext: async () => null } });
    h.guidance.goalFromEvent("Export");
    await flush();
    expect(h.guidance.view().guiding).toBe(false);
    expect(h.calls).toContain("active false");
    expect(h.calls).toContain("stop_ax_observer");
    expect(h.events("ghost-cursor-active")).toEqual([["ghost-cursor-active", false]]);
    expect(h.events("companion-ready")).toEqual([]);
  });
});

describe("the hand-off reveal", () => {
  it("shows a landed step 1.5 s after the first turn, or at once on companion-deploy", async () => {
    const h = setUp();
    h.guidance.goalFromEvent("Export");
    await flush();
    expect(h.events("companion-ready")).toHaveLength(1);
    expect(h.guidance.view()).toMatchObject({ hidden: true, instruction: "Click Export" });
    await wait(1_499);
    expect(h.guidance.view().hidden).toBe(true);
    await wait(1);
    expect(h.guidance.view().hidden).toBe(false);

    const again = setUp();
    again.guidance.goalFromEvent("Export");
    await flush();
    again.guidance.deploy();
    expect(again.guidance.view().hidden).toBe(false);
  });

  it("shows the overlay 3 s after the first turn at the latest", async () => {
    const h = setUp({ answers: [decision({ action: { url: "https://example.com" } }), decision()] });
    h.guidance.goalFromEvent("Open the site");
    await flush();
    expect(h.events("companion-ready")).toHaveLength(1);
    await wait(2_999);
    expect(h.guidance.view().hidden).toBe(true);
    await wait(1);
    expect(h.guidance.view().hidden).toBe(false);
  });
});

describe("ticks", () => {
  it("skips the service while the screen is unchanged, four times at most", async () => {
    const h = await guiding();
    expect(h.requests).toHaveLength(1);
    for (let i = 0; i < 4; i++) await h.guidance.tick();
    expect(h.requests).toHaveLength(1);
    await h.guidance.tick();
    expect(h.requests).toHaveLength(2);
    expect(h.requests[1]).toMatchObject({ currentInstruction: "Click Export", actedOnTarget: false });
    // A changed screen asks at once.
    h.setScreen(SCREEN_B);
    await h.guidance.tick();
    expect(h.requests).toHaveLength(3);
  });

  it("asks the service after a click in the enlarged target box, even on an unchanged screen", async () => {
    const h = await guiding({ answers: [step("Click Export", { region: EXPORT })] });
    // The display is 1000 x 500 points; the box is 0.31..0.69 x 0.355..0.545 of it.
    h.guidance.userAction({ kind: "mouse", x: 305, y: 200 });
    await flush();
    await h.guidance.tick();
    expect(h.requests).toHaveLength(1);
    h.guidance.userAction({ kind: "mouse", x: 320, y: 270 });
    await flush();
    await h.guidance.tick();
    expect(h.requests).toHaveLength(2);
    expect(h.requests[1]?.actedOnTarget).toBe(true);
  });

  it("ticks every 1.5 s and 300 ms after a user action", async () => {
    const h = await guiding();
    const ticks = vi.spyOn(h.guidance, "tick");
    await wait(1_499);
    expect(ticks).toHaveBeenCalledTimes(0);
    await wait(1);
    expect(ticks).toHaveBeenCalledTimes(1);
    // The user was active lately and the screen is unchanged: another look 650 ms later.
    await wait(650);
    expect(ticks).toHaveBeenCalledTimes(2);
    await wait(200);
    h.guidance.userAction({ kind: "key" });
    await wait(299);
    expect(ticks).toHaveBeenCalledTimes(2);
    await wait(1);
    expect(ticks).toHaveBeenCalledTimes(3);
  });

  it("starts a tick when the accessibility counter moves, at most every 500 ms", async () => {
    let seq = 1;
    const h = await guiding({ deps: { axChangeSeq: async () => seq } });
    const ticks = vi.spyOn(h.guidance, "tick");
    // The first answer (at 300 ms) is the baseline.
    await wait(300);
    seq = 2;
    await wait(299);
    expect(ticks).not.toHaveBeenCalled();
    await wait(1);
    expect(ticks).toHaveBeenCalledTimes(1);
    // Moved again 300 ms later: too soon; the next poll, 600 ms after the trigger, starts one.
    seq = 3;
    await wait(300);
    expect(ticks).toHaveBeenCalledTimes(1);
    await wait(300);
    expect(ticks).toHaveBeenCalledTimes(2);
  });

  it("warns from the second failed turn, naming a lost sign-in only for a whole 401 or 403", async () => {
    const h = await guiding({ answers: [step("Click Export"), new Error("next error: 401")] });
    h.setScreen(SCREEN_B);
    await h.guidance.tick();
    expect(h.guidance.view().warning).toBe("");
    await h.guidance.tick();
    expect(h.guidance.view().warning).toBe(MESSAGES.lostSignIn);
    // A failed turn retries by itself 1.5 s later.
    const before = h.requests.length;
    await wait(1_500);
    expect(h.requests.length).toBe(before + 1);

    expect(turnWarning(new Error("next error: 403"))).toBe(MESSAGES.lostSignIn);
    expect(turnWarning(new Error("next error: 503"))).toBe(MESSAGES.unreachable);
    expect(turnWarning(new Error("request id 40123 failed"))).toBe(MESSAGES.unreachable);
    expect(turnWarning(new Error("next timed out after 45000ms"))).toBe(MESSAGES.unreachable);
  });

  it("shows the foreseen next step at once when the user moved the screen on", async () => {
    let answer: (d: GuideDecision) => void = () => {};
    const NEXT: Region = { x: 0.1, y: 0.1, w: 0.1, h: 0.1 };
    const h = await guiding({
      answers: [
        step("Click Export", { region: EXPORT, nextInstruction: "Choose PDF", nextRegion: NEXT }),
        () => new Promise<GuideDecision>((resolve) => (answer = resolve)),
      ],
    });
    h.guidance.userAction({ kind: "key" });
    h.setScreen(SCREEN_B);
    void h.guidance.tick();
    await flush();
    // Shown before the service answers; the step the user follows is still the old one.
    expect(h.guidance.view()).toMatchObject({ instruction: "Choose PDF", target: NEXT });
    expect(h.requests[1]?.currentInstruction).toBe("Click Export");
    answer(step("Choose PDF as the format"));
    await flush();
    expect(h.guidance.view().instruction).toBe("Choose PDF as the format");
  });

  it("abandons a turn stuck for a minute", async () => {
    const h = await guiding({ answers: [step("Click Export"), () => new Promise<GuideDecision>(() => {})] });
    h.setScreen(SCREEN_B);
    void h.guidance.tick();
    await flush();
    expect(h.requests).toHaveLength(2);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await vi.advanceTimersByTimeAsync(59_000);
    const stuck = h.requests.length;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.requests.length).toBe(stuck + 1);
    expect(warn.mock.calls.some(([text]) => text === "[Companion] abandoning a guidance turn stuck for")).toBe(true);
  });
});

describe("actions", () => {
  it("runs an action once per session and ticks 700 ms after a repeat", async () => {
    const open = decision({ action: { kind: "open_url", url: " HTTPS://Example.com/Report ", label: "the report" } });
    const h = await guiding({ answers: [open, open, open] });
    expect(h.calls.filter((c) => c.startsWith("open_url"))).toEqual(["open_url HTTPS://Example.com/Report"]);
    expect(h.guidance.view().status).toBe("Opening the report…");
    await wait(1_200);
    // The after-chore turn got the same action again: not run, status cleared.
    expect(h.requests[1]).toMatchObject({ afterChore: "the report", history: ["Opened the report"] });
    expect(h.calls.filter((c) => c.startsWith("open_url"))).toHaveLength(1);
    expect(h.guidance.view().status).toBe("");
  });

  it("refuses a link that is not a web address, and does not try it again", async () => {
    const open = decision({ action: { url: "file:///etc/passwd" } });
    const h = await guiding({ answers: [open, step("Click Export")] });
    expect(h.calls.some((c) => c.startsWith("open_url"))).toBe(false);
    expect(h.guidance.view().status).toBe("");
  });

  it("forgets a failed action and asks again 300 ms later", async () => {
    let fail = true;
    const h = await guiding({
      answers: [decision({ action: { app: "Numbers" } })],
      deps: {
        openApp: async () => {
          if (fail) throw new Error("no such app");
        },
      },
    });
    expect(h.guidance.view().status).toBe("");
    fail = false;
    // No instruction and no after-chore label: the tick has nothing to check.
    await wait(300);
    expect(h.requests).toHaveLength(1);
  });

  it("asks the user to open the application after four fruitless re-checks", async () => {
    const h = await guiding({ answers: [decision({ action: { app: "Numbers" } }), decision()] });
    expect(h.calls).toContain("open_app Numbers");
    await wait(1_200);
    for (let i = 0; i < 4; i++) {
      expect(h.guidance.view().instruction).toBe("");
      await wait(1_200);
    }
    expect(h.requests).toHaveLength(6);
    expect(h.guidance.view()).toMatchObject({ instruction: "Open Numbers manually", status: "" });
    await wait(5_000);
    expect(h.requests.every((r, i) => i < 6 || r.afterChore === "")).toBe(true);
  });
});

describe("plans", () => {
  const plan = (cursor: number) => ({ subgoals: ["a", "b", "c"], cursor });

  it.each([
    [plan(0), { step: 1, of: 3 }],
    [plan(5), { step: 3, of: 3 }],
    [{ subgoals: [] }, null],
    [null, null],
  ])("%j reads as %j", (value, progress) => {
    expect(planProgress(value)).toEqual(progress);
  });

  it("re-plans three diverged decisions 8 s apart and drops the plan at the fourth", async () => {
    const plans: unknown[] = [];
    const diverged = (n: number) => step(`Step ${n}`, { diverged: true, plan: plan(1) });
    const h = await guiding({
      answers: [step("Step 0", { plan: plan(0) }), diverged(1), diverged(2), diverged(3), diverged(4)],
      deps: {
        guidePlan: async (...args) => {
          plans.push(args);
          return plan(2);
        },
      },
    });
    const initialPlans = plans.length;
    expect(h.guidance.view().progress).toEqual({ step: 1, of: 3 });
    for (let n = 1; n <= 4; n++) {
      h.later(8_001);
      h.setScreen(n % 2 ? SCREEN_B : SCREEN_A);
      await h.guidance.tick();
      await flush();
    }
    expect(plans.length - initialPlans).toBe(3);
    expect(h.guidance.view().progress).toBeNull();
    expect(h.requests.at(-1)?.plan).toEqual(plan(2));
  });

  it("does not re-plan twice within 8 s", async () => {
    let plans = 0;
    const h = await guiding({
      answers: [step("Step 0", { plan: plan(0) }), step("Step 1", { diverged: true, plan: plan(1) })],
      deps: { guidePlan: async () => (plans++, null) },
    });
    const start = plans;
    h.setScreen(SCREEN_B);
    await h.guidance.tick();
    await flush();
    h.setScreen(SCREEN_A);
    h.later(7_900);
    await h.guidance.tick();
    expect(h.requests).toHaveLength(3);
    expect(plans - start).toBe(1);
  });
});

describe("stopping", () => {
  it("shows the finished task and reopens the island 4 s later", async () => {
    const h = await guiding({ answers: [decision({ done: true })] });
    expect(h.guidance.view()).toMatchObject({ done: true, progress: null });
    await wait(3_999);
    expect(h.calls).not.toContain("open_agent_island");
    await wait(1);
    expect(h.calls).toContain("open_agent_island");
    expect(h.calls).toContain("active false");
    expect(h.events("ghost-cursor-active")).toEqual([["ghost-cursor-active", false]]);
  });

  it("goes back to the main window with the summary when the goal came with a route", async () => {
    localStorage.setItem("mentor_seed_return_route", "/pursuits/p1");
    const h = await guiding({ answers: [step("Click Export")] });
    h.guidance.cancel();
    await flush();
    expect(JSON.parse(localStorage.getItem("mentor_cursor_report") ?? "null")).toEqual({
      route: "/pursuits/p1",
      report: "Exported the report",
    });
    expect(h.calls.slice(-2)).toEqual(["focus_main_window", "close_cursor_companion"]);
    expect(h.events("pelloch-return-to")).toEqual([["pelloch-return-to", "/pursuits/p1"]]);
    expect(h.calls).not.toContain("open_agent_island");
  });

  it("stops after three minutes without activity, leaving the island a notice", async () => {
    const h = await guiding();
    await wait(165_000);
    expect(h.guidance.view().guiding).toBe(true);
    await wait(15_000);
    expect(h.guidance.view().guiding).toBe(false);
    expect(localStorage.getItem("mentor_stop_notice")).toBe(MESSAGES.inactivity);
    expect(h.calls).toContain("open_agent_island");
  });

  it("leaves no notice when the session goes back to the main window", async () => {
    localStorage.setItem("mentor_seed_return_route", "/pursuits/p1");
    const h = await guiding();
    await wait(180_000);
    expect(h.calls).toContain("focus_main_window");
    expect(localStorage.getItem("mentor_stop_notice")).toBeNull();
  });
});

describe("advance, correction and the target", () => {
  it("advances with the step moved to the history, and restores it when the turn fails", async () => {
    const h = await guiding({ answers: [step("Click Export"), new Error("next error: 500"), step("Pick PDF")] });
    await h.guidance.advance();
    expect(h.requests[1]).toMatchObject({ forceAdvance: true, currentInstruction: null, history: ["Click Export"] });
    expect(h.guidance.view().instruction).toBe("Click Export");
    await h.guidance.advance();
    expect(h.guidance.view().instruction).toBe("Pick PDF");
    expect(h.requests[2]?.history).toEqual(["Click Export"]);
  });

  it("re-checks with the user's correction", async () => {
    const h = await guiding({ answers: [step("Click Export"), step("Click Export", { region: EXPORT })] });
    const correcting = h.guidance.correct("  top-right ");
    expect(h.guidance.view().status).toBe(MESSAGES.rechecking);
    await correcting;
    expect(h.requests[1]).toMatchObject({ correction: "top-right", currentInstruction: "Click Export" });
    expect(h.guidance.view()).toMatchObject({ status: "", target: EXPORT });
    await h.guidance.correct("   ");
    expect(h.requests).toHaveLength(2);
  });

  it("moves the target to what accessibility finds, else to text recognition unless told to skip", async () => {
    const AX: Region = { x: 0.41, y: 0.41, w: 0.1, h: 0.05 };
    const OCR: Region = { x: 0.42, y: 0.42, w: 0.1, h: 0.05 };
    const labels: string[] = [];
    const h = await guiding({
      answers: [step("Click Export", { region: EXPORT, targetLabel: "Export" })],
      deps: {
        findAxTarget: async (label) => (labels.push(`ax ${label}`), AX),
        findOcrTarget: async (label) => (labels.push(`ocr ${label}`), OCR),
      },
    });
    expect(h.guidance.view().target).toEqual(AX);
    expect(labels).toEqual(["ax Export"]);

    const skip = await guiding({
      answers: [step("Click Export", { region: EXPORT, targetLabel: "Export" })],
      deps: {
        guidePack: async () => ({ appKey: "finder", appLabel: "Finder", groundingHints: { ax: "skip" } }),
        findAxTarget: async () => AX,
        findOcrTarget: async () => OCR,
      },
    });
    expect(skip.guidance.view().target).toEqual(OCR);
  });

  it("drops a search answer once a newer decision was applied", async () => {
    let release: (r: Region) => void = () => {};
    const h = await guiding({
      // The same step again, on a new screen, with no target this time.
      answers: [step("Click Export", { region: EXPORT, targetLabel: "Export" }), step("Click Export")],
      deps: { findAxTarget: () => new Promise((resolve) => (release = resolve)) },
    });
    h.setScreen(SCREEN_B);
    await h.guidance.tick();
    release({ x: 0.1, y: 0.1, w: 0.1, h: 0.1 });
    await flush();
    expect(h.guidance.view()).toMatchObject({ instruction: "Click Export", target: null });
  });

  it("tells the coach overlay about each new step and, in coach sessions, each target", async () => {
    localStorage.setItem("orrivale.coach.deploy", String(Date.now()));
    const h = await guiding({
      answers: [step("Click Export", { region: EXPORT }), step("Pick PDF", { region: { ...EXPORT, x: 0.1 } })],
    });
    h.setScreen(SCREEN_B);
    await h.guidance.tick();
    expect(h.events("companion-step")).toHaveLength(2);
    expect(h.events("companion-anchor").map(([, region]) => region)).toEqual([EXPORT, { ...EXPORT, x: 0.1 }]);
    h.guidance.setControlsShown(true);
    expect(h.guidance.view().controlsShown).toBe(true);
  });
});
