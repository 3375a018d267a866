import { describe, expect, it, vi } from "vitest";
import { installLateStaleBuildReload, RELOADED_FOR_BUILD_KEY } from "./stale-build";

describe("late stale-build reload", () => {
  function setup(stored: string | null) {
    const map = new Map<string, string>(stored === null ? [] : [[RELOADED_FOR_BUILD_KEY, stored]]);
    const storage = {
      getItem: (k: string) => map.get(k) ?? null,
      setItem: (k: string, v: string) => void map.set(k, v),
    } as unknown as Storage;
    const target = new EventTarget();
    const reload = vi.fn();
    const win = Object.assign(target, { sessionStorage: storage, location: { reload } }) as unknown as Window;
    installLateStaleBuildReload(win);
    const event = new Event("vite:preloadError", { cancelable: true });
    win.dispatchEvent(event);
    return { reload, event, map };
  }

  it.each([
    { name: "no earlier reload", stored: null, reloads: true },
    { name: "an earlier reload long ago", stored: String(Date.now() - 60_000), reloads: true },
    { name: "an earlier reload within the minute", stored: String(Date.now() - 1_000), reloads: false },
  ])("$name: reload $reloads", ({ stored, reloads }) => {
    const { reload, event, map } = setup(stored);
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    // Within the window the error must reach the page's own lazy-loading failure path.
    expect(event.defaultPrevented).toBe(reloads);
    if (reloads) expect(Number(map.get(RELOADED_FOR_BUILD_KEY))).toBeGreaterThan(Date.now() - 1_000);
  });
});
