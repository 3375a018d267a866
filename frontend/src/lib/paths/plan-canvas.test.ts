import { describe, expect, it } from "vitest";
import { PLAN_CANVAS_IDLE, planCanvasOnEvent, planRereads, refinePrefill, type PlanCanvasState } from "./plan-canvas";

const fold = (events: Record<string, unknown>[], from: PlanCanvasState = PLAN_CANVAS_IDLE) =>
  events.reduce<{ state: PlanCanvasState; reloads: number }>(
    (acc, event) => {
      const next = planCanvasOnEvent(acc.state, event);
      return { state: next.state, reloads: acc.reloads + (next.reload ? 1 : 0) };
    },
    { state: from, reloads: 0 },
  );

describe("plan canvas events", () => {
  it.each<[string, Record<string, unknown>[], Partial<PlanCanvasState>, number]>([
    ["a tier-1 steer changes nothing", [{ type: "lp4:steer", tier: 1, status: "working" }], { reworking: false }, 0],
    [
      "a tier-2 working steer marks the rework",
      [{ type: "lp4:steer", tier: 2, status: "working" }],
      { reworking: true },
      0,
    ],
    [
      "a tier-2 adapted steer ends it and reads the path",
      [
        { type: "lp4:steer", tier: 2, status: "working" },
        { type: "lp4:steer", tier: 2, status: "adapted" },
      ],
      { reworking: false },
      1,
    ],
    [
      "a new version ends it",
      [{ type: "lp4:steer", tier: 2, status: "working" }, { type: "lp4:path_version" }],
      { reworking: false },
      1,
    ],
    [
      "the same source twice is listed once",
      [
        { type: "lp4:research", state: "found", sources: [{ url: "https://a.example/", title: "A" }] },
        { type: "lp4:research", state: "found", sources: [{ url: "https://a.example/", title: "A again" }] },
        { type: "lp4:research", state: "searching", sources: [{ url: "https://b.example/" }] },
      ],
      { sources: [{ url: "https://a.example/", title: "A", why: "" }] },
      0,
    ],
    [
      "the reading line comes from the sources stage when it is done",
      [
        { type: "lp4:progress", stage: "sources", state: "running", detail: "Reading 2" },
        { type: "lp4:progress", stage: "sources", state: "done", detail: "Read 5 pages" },
      ],
      { readingLine: "Read 5 pages" },
      0,
    ],
    [
      "an outline's note is the revision line",
      [{ type: "lp4:outline", note: " Shorter now " }],
      { revisionLine: "Shorter now" },
      1,
    ],
    ["an unknown event changes nothing", [{ type: "lp4:claim" }, { type: "connected" }], {}, 0],
  ])("%s", (_, events, expected, reloads) => {
    const result = fold(events);
    expect(result.state).toMatchObject(expected);
    expect(result.reloads).toBe(reloads);
  });
});

describe("reading the path on the timer", () => {
  it.each([
    [null, false, true],
    ["arriving", false, true],
    ["forming", false, true],
    ["ready", false, false],
    ["ready", true, true],
    ["error", false, false],
  ] as const)("phase %s, reworked %s: %s", (phase, reworking, rereads) => {
    expect(planRereads(phase, reworking)).toBe(rereads);
  });

  it("a refine prefill quotes the step and leaves room to type", () => {
    expect(refinePrefill("Knots")).toBe('Let\'s refine "Knots" - ');
  });
});
