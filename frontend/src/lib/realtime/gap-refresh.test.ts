import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GapRefresher, type GapSource } from "./gap-refresh";
import { initialRealtimeState, type RealtimeState } from "./realtime-socket";

function source() {
  let listener: (s: RealtimeState) => void = () => {};
  let answer: (changed: string[] | null) => void = () => {};
  const src: GapSource & { ready(changed: string[] | null, version?: number): void; answer(c: string[] | null): void } =
    {
      current: initialRealtimeState(),
      onState: (l) => {
        listener = l;
        return () => {};
      },
      askQuiet: vi.fn(() => new Promise<string[] | null>((r) => (answer = r))),
      ready(changed, version = src.current.readyVersion + 1) {
        src.current = { ...src.current, readyVersion: version, changedScopes: changed };
        listener(src.current);
      },
      answer: (c) => answer(c),
    };
  return src;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("refresh after gaps", () => {
  it.each<[string, string[] | null, string[]]>([
    ["unknown changes refresh everything", null, ["dm", "community", "community:g1", "community:g2:emojis", "reading"]],
    ["nothing changed refreshes nothing", [], []],
    ["a narrow dm scope refreshes the dm list", ["dm:c1"], ["dm"]],
    ["one group's chat refreshes that group's screens only", ["community:g1:chat"], ["community", "community:g1"]],
    ["every group's emoji", ["community:*:emojis"], ["community", "community:g1", "community:g2:emojis"]],
  ])("%s", async (_name, changed, refreshed) => {
    const screens = ["dm", "community", "community:g1", "community:g2:emojis", "reading"];
    for (const how of ["ready", "visible"] as const) {
      const src = source();
      const gaps = new GapRefresher(src);
      const seen: string[] = [];
      for (const scope of screens) gaps.register([scope], () => seen.push(scope));
      if (how === "ready") src.ready(changed);
      else {
        gaps.pageShown(60_000);
        expect(src.askQuiet).toHaveBeenCalledWith(60_000);
        src.answer(changed);
        await vi.advanceTimersByTimeAsync(0);
      }
      expect([how, seen]).toEqual([how, refreshed]);
    }
  });

  it("only a rising ready version counts, and an unregistered screen is left alone", () => {
    const src = source();
    const gaps = new GapRefresher(src);
    const refresh = vi.fn();
    const stop = gaps.register(["dm"], refresh);
    src.ready(null, 0);
    expect(refresh).not.toHaveBeenCalled();
    src.ready(null);
    expect(refresh).toHaveBeenCalledTimes(1);
    stop();
    src.ready(null);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("a check within 2,000 ms of becoming visible waits for the quiet answer; a later one refreshes", async () => {
    const src = source();
    const gaps = new GapRefresher(src);
    expect(await gaps.check(["dm"])).toBe(true);
    gaps.pageShown(5_000);
    await vi.advanceTimersByTimeAsync(1_999);
    const early = gaps.check(["dm"]);
    src.answer(["community:g1"]);
    expect(await early).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    expect(await gaps.check(["dm"])).toBe(true);
  });
});
