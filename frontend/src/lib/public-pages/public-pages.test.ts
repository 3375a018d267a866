import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../core/api";
import { PATH_POLL_MS, parseProgrammePath, watchProgrammePath, type PathView } from "./brevanto-path";
import { focusGroupProblem, readFocusGroupAnswer, slotValue, FOCUS_GROUP_DAYS } from "./focus-group";
import type { FormAnswer } from "./forms";
import { stepMinutes, totalLabel } from "./path-total";

describe("stepMinutes", () => {
  it.each([
    ["45 min", 45],
    ["1.5 hours", 90],
    ["2h", 120],
    ["About 3 HRS", 180],
    ["1 hour 30 mins", 60],
    ["20 Minutes", 20],
    ["10m", 10],
    ["2 months", 0],
    ["a weekend", 0],
    ["", 0],
  ])("%j is %d minutes", (time, minutes) => {
    expect(stepMinutes(time)).toBe(minutes);
  });
});

describe("totalLabel", () => {
  it.each([
    [["45 min", "1.5 hours"], "≈2.5 hrs total"],
    [["20 min"], "≈20 mins total"],
    [["30 min", "30 min"], "≈1 hr total"],
    [["59.6 min"], "≈60 mins total"],
    [["1 hour", "15 min"], "≈1.5 hrs total"],
    [["soon"], null],
    [[], null],
  ])("%j totals %j", (times, label) => {
    expect(totalLabel(times)).toBe(label);
  });
});

describe("the focus group's checks and answers", () => {
  const choices = { groupTypes: ["Work"], availability: ["2026-10-06:morning"], challenges: ["Other"] };

  it("offers 13 days from 6 October and sends a cell as date:slot", () => {
    expect(FOCUS_GROUP_DAYS).toHaveLength(13);
    expect([FOCUS_GROUP_DAYS[0], FOCUS_GROUP_DAYS[12]]).toEqual(["2026-10-06", "2026-10-18"]);
    expect(slotValue("2026-10-07", "Afternoon")).toBe("2026-10-07:afternoon");
  });

  it.each([
    [{ ...choices, groupTypes: [] }, "Select at least one kind of group work."],
    [{ ...choices, availability: [] }, "Select at least one available time in the grid."],
    [{ ...choices, challenges: ["a", "b", "c", "d"] }, "Choose up to three collaboration challenges."],
    [{ ...choices, challenges: ["a", "b", "c"] }, null],
  ])("%j → %j", (c, problem) => {
    expect(focusGroupProblem(c)).toBe(problem);
  });

  const answered = (status: number, body: unknown): FormAnswer => ({
    kind: "answered",
    status,
    ok: status >= 200 && status < 300,
    body,
  });
  it.each([
    [answered(422, { detail: [{ msg: "Value error, Use a real address" }] }), "Use a real address"],
    [answered(422, { detail: [{ msg: "Too long, Value error, x" }] }), "Too long, Value error, x"],
    [answered(422, { detail: "bad" }), "Please check your answers and try again."],
    [answered(429, {}), "Too many signups today. Please try again tomorrow."],
    [answered(500, null), "Your signup couldn't be saved. Your answers are still here; please try again."],
    [answered(200, { ok: "yes" }), "Your signup couldn't be confirmed. Please try again."],
    [{ kind: "timed-out" }, "We couldn't reach the signup service. Your answers are still here; please try again."],
    [{ kind: "unreachable" }, "We couldn't reach the signup service. Your answers are still here; please try again."],
  ] as [FormAnswer, string][])("%j → %j", (answer, message) => {
    expect(readFocusGroupAnswer(answer)).toEqual({ kind: "error", message });
  });

  it("a 2xx with ok = true is a success", () => {
    expect(readFocusGroupAnswer(answered(201, { ok: true }))).toEqual({ kind: "success" });
  });
});

describe("watchProgrammePath", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("reads again only after the previous read ended, and stops for good on 404", async () => {
    const answers: Array<() => Promise<unknown>> = [];
    let started = 0;
    const read = () => {
      started += 1;
      const next = answers.shift() ?? (() => Promise.resolve({ goal: "g" }));
      return next().then(parseProgrammePath);
    };
    let release!: () => void;
    answers.push(() => new Promise((r) => (release = () => r({ goal: "slow" }))));
    answers.push(() => Promise.reject(new Error("offline")));
    answers.push(() => Promise.reject(new ApiError(404, "Not found")));
    const views: PathView[] = [];
    watchProgrammePath("tok", (v) => views.push(v), read);
    expect(started).toBe(1);
    await vi.advanceTimersByTimeAsync(PATH_POLL_MS * 3);
    expect(started).toBe(1);
    release();
    await vi.advanceTimersByTimeAsync(PATH_POLL_MS - 1);
    expect(started).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toBe(2);
    await vi.advanceTimersByTimeAsync(PATH_POLL_MS);
    expect(started).toBe(3);
    await vi.advanceTimersByTimeAsync(PATH_POLL_MS * 5);
    expect(started).toBe(3);
    // The failure after a success kept the path: no "unreachable" between.
    expect(views.map((v) => v.state)).toEqual(["shown", "inactive"]);
  });

  it("a failure before any success reports the path unreachable", async () => {
    const views: PathView[] = [];
    const stop = watchProgrammePath(
      "tok",
      (v) => views.push(v),
      () => Promise.reject(new ApiError(500, "x")),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(views).toEqual([{ state: "unreachable" }]);
    stop();
  });
});
