import { afterEach, describe, expect, it } from "vitest";
import { noteCoverPress, takeCoverPress } from "./cover-flight";

const cover = (width = 240, height = 96) =>
  ({ getBoundingClientRect: () => ({ left: 10, top: 20, width, height }) }) as unknown as Element;

const wide = { width: 1280, reducedMotion: false };

afterEach(() => {
  // Spend whatever a case left behind.
  takeCoverPress("p1", { now: 0, ...wide });
});

describe("a press on a library card", () => {
  it.each([
    ["just pressed, wide window", { now: 1400 }, true],
    ["at the end of the window", { now: 1900 }, true],
    ["too long ago", { now: 1901 }, false],
    ["a window under 1024 px", { now: 1100, width: 1023 }, false],
    ["reduced motion", { now: 1100, reducedMotion: true }, false],
  ])("%s", (_name, when, flies) => {
    noteCoverPress("p1", cover(), "/c.webp", 1000);
    const press = takeCoverPress("p1", { ...wide, ...when });
    expect(press !== null).toBe(flies);
    if (press)
      expect(press).toEqual({
        pathId: "p1",
        from: { left: 10, top: 20, width: 240, height: 96 },
        imageUrl: "/c.webp",
        at: 1000,
      });
  });

  it("flies once, only to its own path, and not from a cover with no size", () => {
    noteCoverPress("p1", cover(), null, 1000);
    expect(takeCoverPress("p2", { now: 1100, ...wide })).toBeNull();
    expect(takeCoverPress("p1", { now: 1100, ...wide })).not.toBeNull();
    expect(takeCoverPress("p1", { now: 1150, ...wide })).toBeNull();
    noteCoverPress("p1", cover(0, 0), null, 1000);
    expect(takeCoverPress("p1", { now: 1100, ...wide })).toBeNull();
  });
});
