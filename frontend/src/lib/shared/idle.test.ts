import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Idle from "./idle";

// The desktop client's engine has no idle callbacks: the page's own notion of idle stands in.
describe("idle moments without idle callbacks", () => {
  let frames: Map<number, () => void>;
  let nextFrame = 0;
  let whenIdle: typeof Idle.whenIdle;
  let holdIdle: typeof Idle.holdIdle;
  let QUIET_MS: number;
  beforeEach(async () => {
    // A fresh module each time: it remembers the last key it heard.
    vi.resetModules();
    ({ whenIdle, holdIdle, QUIET_MS } = await import("./idle"));
    vi.useFakeTimers();
    frames = new Map();
    vi.stubGlobal("requestIdleCallback", undefined);
    vi.stubGlobal("requestAnimationFrame", (fn: () => void) => (frames.set(++nextFrame, fn), nextFrame));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  const frame = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const fn of due) fn();
    vi.advanceTimersByTime(0);
  };

  it("runs in the task after a painted frame, and not before", () => {
    const run = vi.fn();
    whenIdle(run);
    vi.advanceTimersByTime(100);
    expect(run).not.toHaveBeenCalled();
    frame();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("waits while keys are arriving, unless its time is up", () => {
    const run = vi.fn();
    const urgent = vi.fn();
    whenIdle(run);
    whenIdle(urgent, { timeoutMs: 50 });
    for (let i = 0; i < 5; i++) {
      dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
      vi.advanceTimersByTime(20);
      frame();
    }
    expect(run).not.toHaveBeenCalled();
    expect(urgent).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(QUIET_MS);
    frame();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("waits while work spread over frames holds the page busy, unless its time is up", () => {
    const run = vi.fn();
    const urgent = vi.fn();
    const rows = holdIdle();
    const texts = holdIdle();
    whenIdle(run);
    whenIdle(urgent, { timeoutMs: 50 });
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(20);
      frame();
    }
    expect(urgent).toHaveBeenCalledTimes(1);
    rows();
    rows();
    frame();
    expect(run).not.toHaveBeenCalled();
    texts();
    frame();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("does nothing once cancelled", () => {
    const run = vi.fn();
    whenIdle(run)();
    frame();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});

describe("idle moments with idle callbacks", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("lets the engine's idle callbacks decide, but asks again while the page is held busy", async () => {
    vi.resetModules();
    const { whenIdle, holdIdle } = await import("./idle");
    const asked: Array<(deadline: { didTimeout: boolean }) => void> = [];
    vi.stubGlobal("requestIdleCallback", (fn: (deadline: { didTimeout: boolean }) => void) => asked.push(fn));
    vi.stubGlobal("cancelIdleCallback", () => undefined);
    const run = vi.fn();
    const release = holdIdle();
    whenIdle(run);
    asked.shift()!({ didTimeout: false });
    expect(run).not.toHaveBeenCalled();
    release();
    asked.shift()!({ didTimeout: false });
    expect(run).toHaveBeenCalledTimes(1);

    const overdue = vi.fn();
    holdIdle();
    whenIdle(overdue, { timeoutMs: 10 });
    asked.shift()!({ didTimeout: true });
    expect(overdue).toHaveBeenCalledTimes(1);
  });
});
