import { describe, expect, it } from "vitest";
import { jumpPosition, jumpTarget, jumpsAtOnce, markerRatio, visibleWindow } from "./rail";

describe("the rail's markers", () => {
  it.each([
    [[100, 100, 1000], 0.15],
    [[0, 0, 1000], 0.01],
    [[995, 10, 1000], 0.99],
  ] as const)("a card at %j sits at %f", ([top, height, page], ratio) => {
    expect(markerRatio(top, height, page)).toBeCloseTo(ratio);
  });

  it("shows the visible window only when the page scrolls", () => {
    expect(visibleWindow(250, 500, 1000)).toEqual({ top: 0.25, height: 0.5 });
    expect(visibleWindow(0, 900, 900)).toBeNull();
  });
});

describe("jumping to a card", () => {
  it("stops 24 px above the card within the scrollable range", () => {
    expect(jumpTarget(600, 2000, 800)).toBe(576);
    expect(jumpTarget(10, 2000, 800)).toBe(0);
    expect(jumpTarget(1900, 2000, 800)).toBe(1200);
  });

  it("eases out over 320 ms", () => {
    expect(jumpPosition(0, 1000, 0)).toBe(0);
    expect(jumpPosition(0, 1000, 160)).toBeCloseTo(875);
    expect(jumpPosition(0, 1000, 320)).toBe(1000);
    expect(jumpPosition(0, 1000, 900)).toBe(1000);
  });

  it("jumps at once for under 2 px or under reduced motion", () => {
    expect(jumpsAtOnce(100, 101.5, false)).toBe(true);
    expect(jumpsAtOnce(100, 102, false)).toBe(false);
    expect(jumpsAtOnce(0, 900, true)).toBe(true);
  });
});
