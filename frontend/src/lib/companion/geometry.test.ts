import { describe, expect, it } from "vitest";
import { bubbleSides, ghostTargetPoint, inEnlargedTarget, motionStep, nearestMonitor, ringRect } from "./geometry";

const W = 1000;
const H = 500;

describe("ghost target and ring", () => {
  it("puts the ghost 11 px right of the target at its middle", () => {
    const ghost = ghostTargetPoint({ x: 0.1, y: 0.2, w: 0.2, h: 0.1 }, W, H);
    expect(ghost.x).toBeCloseTo(311, 9);
    expect(ghost.y).toBeCloseTo(125, 9);
  });

  it.each([
    // A small target: the ring is the target grown by 3 px on every side.
    [
      { x: 0.1, y: 0.2, w: 0.05, h: 0.04 },
      { left: 97, top: 97, width: 56, height: 26, radius: 4.68 },
    ],
    // A wide target: 26 % of the window, right-aligned on it.
    [
      { x: 0.1, y: 0.2, w: 0.5, h: 0.04 },
      { left: 337, top: 97, width: 266, height: 26, radius: 4.68 },
    ],
    // A tall target: 34 % high, centred on it; the corner radius stops at 11.
    [
      { x: 0.5, y: 0.1, w: 0.1, h: 0.8 },
      { left: 497, top: 162, width: 106, height: 176, radius: 11 },
    ],
    // A thin one: the radius never goes under 4.
    [
      { x: 0.5, y: 0.5, w: 0.1, h: 0.002 },
      { left: 497, top: 247, width: 106, height: 7, radius: 4 },
    ],
  ])("rings %j as %j", (region, ring) => {
    const got = ringRect(region, W, H);
    for (const [key, value] of Object.entries(ring)) expect(got[key as keyof typeof got]).toBeCloseTo(value, 6);
  });
});

describe("companion motion", () => {
  it("eases by 0.18 of the distance while following the pointer", () => {
    expect(motionStep({ x: 0, y: 0 }, { x: 100, y: 50 }, false)).toEqual({ x: 18, y: 9 });
  });

  it.each([
    // Far: capped at 95 px a frame.
    [1000, 95],
    // Mid-way: 0.26 of the distance.
    [200, 52],
    // Near: never less than 12 px, never past the goal.
    [30, 12],
    [8, 8],
  ])("flies %d px towards a target by %d px", (distance, step) => {
    const next = motionStep({ x: 0, y: 0 }, { x: distance * 0.6, y: distance * 0.8 }, true);
    expect(Math.hypot(next.x, next.y)).toBeCloseTo(step, 6);
  });

  it("lands on the target under half a pixel away", () => {
    expect(motionStep({ x: 10, y: 10 }, { x: 10.3, y: 10.3 }, true)).toEqual({ x: 10.3, y: 10.3 });
  });

  it.each([
    [
      { x: 740, y: 280 },
      { left: false, up: false },
    ],
    [
      { x: 741, y: 280 },
      { left: true, up: false },
    ],
    [
      { x: 100, y: 281 },
      { left: false, up: true },
    ],
  ])("flips the bubble at %j", (shown, sides) => {
    expect(bubbleSides(shown, W, H, null)).toMatchObject({ ...sides, atTarget: false });
  });

  it("marks the cursor at its target within 10 px", () => {
    expect(bubbleSides({ x: 100, y: 100 }, W, H, { x: 106, y: 108 }).atTarget).toBe(true);
    expect(bubbleSides({ x: 100, y: 100 }, W, H, { x: 107, y: 108 }).atTarget).toBe(false);
  });
});

describe("the monitor nearest the pointer", () => {
  const monitors = [
    { position: { x: 0, y: 0 }, size: { width: 2880, height: 1800 }, scaleFactor: 2 }, // 1440 x 900 points
    { position: { x: 1440, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
  ];
  it.each([
    [{ x: 100, y: 100 }, 0],
    [{ x: 1500, y: 100 }, 1],
    // Below both: the second is nearer (its rectangle reaches lower).
    [{ x: 1450, y: 1200 }, 1],
    // Left of everything: the first.
    [{ x: -50, y: 500 }, 0],
    // On the shared edge: inside both, the first wins.
    [{ x: 1440, y: 10 }, 0],
  ])("%j is nearest monitor %d", (point, index) => {
    expect(nearestMonitor(monitors, point)).toBe(index);
  });

  it("has none without monitors", () => {
    expect(nearestMonitor([], { x: 0, y: 0 })).toBe(-1);
  });
});

describe("the enlarged target box", () => {
  const region = { x: 0.4, y: 0.4, w: 0.2, h: 0.1 };
  it.each([
    [{ x: 0.5, y: 0.45 }, true],
    // 45 % of the width and height beyond each edge is still in.
    [{ x: 0.3101, y: 0.3551 }, true],
    [{ x: 0.6899, y: 0.5449 }, true],
    [{ x: 0.309, y: 0.45 }, false],
    [{ x: 0.5, y: 0.56 }, false],
  ])("%j in the box: %s", (point, inside) => {
    expect(inEnlargedTarget(region, point)).toBe(inside);
  });
});
