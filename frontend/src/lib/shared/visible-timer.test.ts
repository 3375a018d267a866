import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { visibleTimeout, type VisibleTimerPage } from "./visible-timer";

function fakePage(hidden = false) {
  const listeners = new Set<() => void>();
  const page: VisibleTimerPage & { set(h: boolean): void; listeners: Set<() => void> } = {
    listeners,
    hidden: () => hidden,
    onVisibilityChange: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    now: () => Date.now(),
    set(h) {
      hidden = h;
      for (const l of [...listeners]) l();
    },
  };
  return page;
}

describe("a timeout of visible time", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("pauses while hidden and fires after the time that was left", () => {
    const page = fakePage();
    const run = vi.fn();
    visibleTimeout(run, 6_000, page);
    vi.advanceTimersByTime(2_000);
    page.set(true);
    vi.advanceTimersByTime(60_000);
    expect(run).not.toHaveBeenCalled();
    page.set(false);
    vi.advanceTimersByTime(3_999);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    expect(page.listeners.size).toBe(0);
  });

  it("waits for the page to show when started hidden, and never fires once cancelled", () => {
    const page = fakePage(true);
    const run = vi.fn();
    const cancel = visibleTimeout(run, 1_000, page);
    vi.advanceTimersByTime(5_000);
    page.set(false);
    vi.advanceTimersByTime(500);
    cancel();
    vi.advanceTimersByTime(5_000);
    page.set(true);
    page.set(false);
    vi.advanceTimersByTime(5_000);
    expect(run).not.toHaveBeenCalled();
    expect(page.listeners.size).toBe(0);
  });
});
