import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startPoll } from "./confirmation-poll";

const timing = { everyMs: 4_000, limitMs: 600_000 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** An attempt whose answers the test gives one by one. */
function scriptedAttempt() {
  const pending: Array<(value: string) => void> = [];
  const attempt = vi.fn(() => new Promise<string>((resolve) => pending.push(resolve)));
  return { attempt, answer: (value: string) => pending.shift()!(value) };
}

describe("confirmation poll", () => {
  it("a slow answer holds the next attempt: ticks while it waits are skipped, never stacked", async () => {
    const { attempt, answer } = scriptedAttempt();
    startPoll(attempt, () => "again", timing);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    answer("not yet");
    await vi.advanceTimersByTimeAsync(3_999);
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it("tries every 4,000 ms and not after 600,000 ms", async () => {
    const attempt = vi.fn(async () => "not yet");
    startPoll(attempt, () => "again", timing);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(attempt).toHaveBeenCalledTimes(150);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt).toHaveBeenCalledTimes(150);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    { name: "a result that ends the poll", stopBy: "result" },
    { name: "stop while an answer is on its way", stopBy: "caller" },
  ])("$name: no attempt follows and no result is handled after the stop", async ({ stopBy }) => {
    const { attempt, answer } = scriptedAttempt();
    const onResult = vi.fn(() => (stopBy === "result" ? ("stop" as const) : ("again" as const)));
    const poll = startPoll(attempt, onResult, timing);
    await vi.advanceTimersByTimeAsync(4_000);
    if (stopBy === "caller") poll.stop();
    answer("confirmed");
    await vi.advanceTimersByTimeAsync(40_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    expect(onResult).toHaveBeenCalledTimes(stopBy === "result" ? 1 : 0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
