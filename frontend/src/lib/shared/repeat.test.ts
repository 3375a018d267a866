import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { repeatAfterSettle } from "./repeat";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("repeatAfterSettle", () => {
  it("starts on the next task and waits for each run to settle before timing the next", async () => {
    const started: number[] = [];
    let finish: () => void = () => {};
    const stop = repeatAfterSettle(60, (_live) => {
      started.push(Date.now());
      return new Promise<void>((resolve) => (finish = resolve));
    });
    expect(started).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toHaveLength(1);
    // A slow run: nothing else starts while it is under way.
    await vi.advanceTimersByTimeAsync(500);
    expect(started).toHaveLength(1);
    finish();
    await vi.advanceTimersByTimeAsync(59);
    expect(started).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toHaveLength(2);
    stop();
  });

  it("goes on after a failed run, and a stop part-way through a run ends the loop", async () => {
    let runs = 0;
    let seenLive: boolean[] = [];
    let finish: () => void = () => {};
    const stop = repeatAfterSettle(10, async (live) => {
      runs += 1;
      if (runs === 1) throw new Error("no pointer");
      await new Promise<void>((resolve) => (finish = resolve));
      seenLive = [...seenLive, live()];
    });
    await vi.advanceTimersByTimeAsync(10);
    expect(runs).toBe(2);
    stop();
    finish();
    await vi.advanceTimersByTimeAsync(100);
    expect(runs).toBe(2);
    expect(seenLive).toEqual([false]);
  });
});
