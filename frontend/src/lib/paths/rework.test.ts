import { describe, expect, it } from "vitest";
import {
  REPLAN_DROPPED_TEXT,
  REWORK_IDLE,
  STEER_FAILED_TEXT,
  isReworking,
  reworkOnDetail,
  reworkOnEvent,
  reworkRequested,
} from "./rework";

const at = (version: number, reworking = false) => ({ path_version: version, reworking });
const asked = reworkRequested(REWORK_IDLE, 1_000, at(3));

describe("a re-plan asked for", () => {
  it("ends when a higher version arrives, however soon", () => {
    expect(reworkOnDetail(asked, at(4), 1_001).pending).toBeNull();
    expect(reworkOnDetail(asked, at(3, true), 60_000)).toBe(asked);
  });

  it("fails with the unchanged-plan text once the path is quiet after 20 s, not before", () => {
    expect(reworkOnDetail(asked, at(3), 21_000)).toBe(asked);
    expect(reworkOnDetail(asked, at(3), 21_001)).toEqual({ pending: null, failure: REPLAN_DROPPED_TEXT });
  });

  it("counts as reworking while pending, or while the path itself says so", () => {
    expect(isReworking(asked, at(3))).toBe(true);
    expect(isReworking(REWORK_IDLE, at(3, true))).toBe(true);
    expect(isReworking(REWORK_IDLE, at(3))).toBe(false);
  });
});

describe("the steering events", () => {
  it.each([
    [{ type: "lp4:steer", tier: 2, status: "failed", reason: "  Too vague  " }, "Too vague"],
    [{ type: "lp4:steer", tier: 2, status: "adapted" }, STEER_FAILED_TEXT],
  ])("%o ends the re-plan with its reason or the default", (event, failure) => {
    expect(reworkOnEvent(asked, event, 2_000, at(3))).toEqual({ pending: null, failure });
  });

  it("starts one re-plan on 'working', keeps the first, and a new version clears everything", () => {
    const working = { type: "lp4:steer", tier: 2, status: "working" };
    const started = reworkOnEvent(REWORK_IDLE, working, 5_000, at(2));
    expect(started.pending).toEqual({ since: 5_000, version: 2 });
    expect(reworkOnEvent(started, working, 9_000, at(2))).toBe(started);
    const failed = { pending: null, failure: "x" };
    expect(reworkOnEvent(failed, { type: "lp4:path_version" }, 9_000, at(3))).toEqual(REWORK_IDLE);
  });

  it("ignores other tiers and other events", () => {
    expect(reworkOnEvent(REWORK_IDLE, { type: "lp4:steer", tier: 1, status: "working" }, 0, at(1))).toBe(REWORK_IDLE);
    expect(reworkOnEvent(asked, { type: "lp4:outline" }, 0, at(1))).toBe(asked);
  });
});
