import { describe, expect, it } from "vitest";
import {
  buildPathView,
  canGoFurther,
  computeLessonGates,
  isArrivingAndEmpty,
  isFinished,
  lessonsBeingPrepared,
  pathPhase,
  stageLabel,
} from "./progress";
import type { Checkpoint, LearningPathRecord, Milestone, PathDetail } from "./records";
import { lesson, milestone, opening } from "./test-fixtures";

function detail(
  checkpoints: Checkpoint[],
  outline: Milestone[] = [],
  path: Partial<LearningPathRecord> = {},
): PathDetail {
  return { path: { id: "p1", goal_text: "learn the cello", status: "active", outline, ...path }, checkpoints };
}

describe("isFinished", () => {
  it.each([
    ["complete", true],
    ["completed", true],
    ["complete_with_skips", true],
    ["done", true],
    ["pending", false],
    ["incomplete", false],
    ["done_later", false],
    [null, false],
  ])("status %s → %s", (status, finished) => {
    expect(isFinished({ status })).toBe(finished);
  });
});

describe("a finished lesson reads the same everywhere", () => {
  it.each(["done", "completed", "complete"])("a %s lesson is done in the gates and in the stage list", (status) => {
    const path = detail(
      [opening({ status }), lesson("a", 1, 0, { status }), lesson("b", 1, 1)],
      [milestone(1, "current")],
    );
    const gates = computeLessonGates(path.checkpoints);
    expect(gates.get("open")).toBe("done");
    expect(gates.get("a")).toBe("done");
    expect(gates.get("b")).toBe("open");
    const view = buildPathView(path);
    expect(view.stages[0]).toMatchObject({ kind: "opening", state: "done" });
    expect(view.stages[1]!.items.map((i) => [i.id, i.done])).toEqual([
      ["a", true],
      ["b", false],
    ]);
  });
});

describe("computeLessonGates", () => {
  it("orders the opening first, then milestones and places, and locks all after the first unfinished", () => {
    const gates = computeLessonGates([
      lesson("m2a", 2, 0),
      lesson("m1b", 1, 1),
      lesson("m1a", 1, 0, { status: "complete" }),
      opening({ status: "complete" }),
      lesson("m2b", 2, 1, { status: "complete" }),
    ]);
    expect(Object.fromEntries(gates)).toEqual({
      open: "done",
      m1a: "done",
      m1b: "open",
      m2a: "locked",
      m2b: "done",
    });
  });

  it("shows the first unfinished lesson as preparing while its text is not ready; absent counts as ready", () => {
    expect(computeLessonGates([opening({ reading_ready: false }), lesson("a", 1, 0)]).get("open")).toBe("preparing");
    expect(computeLessonGates([opening()]).get("open")).toBe("open");
  });
});

describe("lessonsBeingPrepared", () => {
  const three = [lesson("a", 1, 0), lesson("b", 1, 1), lesson("c", 1, 2)];
  it.each([
    [
      "a lesson among the first three unfinished is not ready",
      [...three.slice(0, 2), lesson("c", 1, 2, { reading_ready: false })],
      {},
      true,
    ],
    [
      "only the fourth unfinished lesson is not ready",
      [...three, lesson("d", 1, 3, { reading_ready: false })],
      {},
      false,
    ],
    [
      "finished lessons do not count toward the three",
      [lesson("x", 0, 9, { status: "done" }), ...three.slice(0, 2), lesson("c", 1, 2, { reading_ready: false })],
      {},
      true,
    ],
    ["preparing failed", [lesson("a", 1, 0, { reading_ready: false })], { preparation_status: "failed" }, false],
  ])("%s", (_name, checkpoints, path, expected) => {
    expect(lessonsBeingPrepared(detail(checkpoints, [], path))).toBe(expected);
  });
});

describe("pathPhase", () => {
  it.each([
    ["error", [], "error"],
    ["setup", [], "arriving"],
    ["questions", [milestone(1, "pending")], "forming"],
    ["planning", [], "arriving"],
    ["planning", [milestone(1, "pending")], "forming"],
    ["active", [], "ready"],
    ["completed", [milestone(1, "done")], "ready"],
  ])("%s with %j milestones → %s", (status, outline, phase) => {
    expect(pathPhase({ status, outline })).toBe(phase);
  });

  it("is arriving and empty only with no lessons", () => {
    expect(isArrivingAndEmpty(detail([], [], { status: "planning" }))).toBe(true);
    expect(isArrivingAndEmpty(detail([opening()], [], { status: "planning" }))).toBe(false);
  });
});

describe("buildPathView", () => {
  it("lists the opening then milestones in order with their lessons, keeping only the first current", () => {
    const view = buildPathView(
      detail(
        [lesson("b1", 2, 0), opening({ status: "complete" }), lesson("a2", 1, 1), lesson("a1", 1, 0)],
        [milestone(2, "current"), milestone(1, "current")],
        { cover_image_url: "https://img.example/c.png" },
      ),
    );
    expect(view.stages.map((s) => [s.kind, s.id, s.state, s.number])).toEqual([
      ["opening", "open", "done", 0],
      ["milestone", "m1", "current", 1],
      ["milestone", "m2", "pending", 2],
    ]);
    expect(view.stages[1]!.items.map((i) => i.id)).toEqual(["a1", "a2"]);
    expect(view.stages[1]!.items[0]).toEqual({
      id: "a1",
      title: "Lesson a1",
      lure: "Lure a1",
      done: false,
      href: "/learn/v4/p1/session/a1",
    });
    expect(view).toMatchObject({
      title: "Learn the cello",
      coverImageUrl: "https://img.example/c.png",
      phase: "ready",
    });
    expect(view.entryHref).toBe("/learn/v4/p1/session/open");
  });

  it("has no entry link while the opening is being written, nor without an opening", () => {
    expect(buildPathView(detail([opening({ reading_ready: false })])).entryHref).toBeNull();
    expect(buildPathView(detail([lesson("a", 1, 0)], [milestone(1, "current")])).entryHref).toBeNull();
  });

  it("encodes ids in lesson links", () => {
    const view = buildPathView({
      path: { id: "a/b?c", goal_text: "x", status: "active", outline: [milestone(1, "current")] },
      checkpoints: [opening({ id: "o#1" }), lesson("l/1", 1, 0)],
    });
    expect(view.entryHref).toBe("/learn/v4/a%2Fb%3Fc/session/o%231");
    expect(view.stages[1]!.items[0]!.href).toBe("/learn/v4/a%2Fb%3Fc/session/l%2F1");
  });
});

describe("stageLabel", () => {
  it.each([
    [{ kind: "opening", number: 0 }, false, "Opening lesson"],
    [{ kind: "opening", number: 0 }, true, "Opening lesson"],
    [{ kind: "milestone", number: 3 }, false, "Stage 3"],
    [{ kind: "milestone", number: 4 }, true, "Chapter IV"],
    [{ kind: "milestone", number: 9 }, true, "Chapter IX"],
    [{ kind: "milestone", number: 12 }, true, "Chapter XII"],
    [{ kind: "milestone", number: 13 }, true, "Chapter 13"],
  ] as const)("%j (edition %s) → %s", (stage, edition, label) => {
    expect(stageLabel(stage, edition)).toBe(label);
  });
});

describe("canGoFurther", () => {
  const done = { status: "complete" };
  const finishedPath = detail([opening(done), lesson("a", 1, 0, done)], [milestone(1, "done")]);
  it.each<[string, PathDetail, boolean, boolean]>([
    ["a finished path with an outline", finishedPath, false, true],
    ["while reworking", finishedPath, true, false],
    ["a lesson still open", detail([opening(done), lesson("a", 1, 0)], [milestone(1, "done")]), false, false],
    [
      "a milestone still pending though every lesson is done",
      detail([opening(done), lesson("a", 1, 0, done)], [milestone(1, "done"), milestone(2, "pending")]),
      false,
      false,
    ],
    ["no lessons at all", detail([], [milestone(1, "done")]), false, false],
    ["no outline and not a one-lesson path", detail([opening(done)]), false, false],
    ["a finished one-lesson path", detail([opening(done)], [], { scope: "piece" }), false, true],
    ["still planning", detail([opening(done)], [milestone(1, "done")], { status: "planning" }), false, false],
  ])("%s", (_name, d, reworking, expected) => expect(canGoFurther(d, reworking)).toBe(expected));
});
