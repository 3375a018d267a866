import { describe, expect, it } from "vitest";
import {
  displayForPoint,
  fitCaptureSize,
  isDeicticGoal,
  signatureOf,
  signaturesUnchanged,
  type Monitor,
} from "./capture";

describe("fitCaptureSize", () => {
  it.each([
    // The first pass gives 2565 x 1443 = 3,701,295 pixels, just over the budget: one 0.99 step.
    [5120, 2880, 2539, 1428],
    [3840, 2160, 2539, 1428],
    [3024, 1964, 2363, 1535],
    [2880, 1800, 2409, 1505],
    [1568, 980, 1568, 980],
    [1440, 900, 1440, 900],
    // A long strip: the side limit decides, and the other side never goes below one pixel.
    [100000, 10, 2576, 1],
  ])("sends %i x %i as %i x %i", (width, height, w, h) => {
    const size = fitCaptureSize(width, height);
    expect(size).toEqual({ width: w, height: h });
    expect(Math.ceil(size.width / 28) * Math.ceil(size.height / 28)).toBeLessThanOrEqual(4784);
    expect(size.width * size.height).toBeLessThanOrEqual(3_700_000);
  });

  it("keeps to a smaller longest side when asked", () => {
    expect(fitCaptureSize(3000, 1500, 1000)).toEqual({ width: 1000, height: 500 });
  });

  it.each([
    [0, 900],
    [1440, NaN],
    [Infinity, 900],
    [0.5, 900],
  ])("refuses %s x %s", (width, height) => {
    expect(() => fitCaptureSize(width, height)).toThrow("Invalid capture dimensions");
  });
});

describe("signatures", () => {
  const flat = (value: number) => new Array<number>(1024).fill(value);

  it("takes each pixel's luma in row order", () => {
    const rgba = new Uint8ClampedArray(1024 * 4);
    rgba.set([255, 0, 0, 255], 0);
    rgba.set([0, 255, 0, 255], 4);
    rgba.set([0, 0, 255, 255], 1023 * 4);
    const signature = signatureOf(rgba);
    expect(signature).toHaveLength(1024);
    expect([signature[0], signature[1], signature[2], signature[1023]]).toEqual([76, 149, 0, 29]);
  });

  it.each([
    ["the same screen", flat(100), flat(100), true],
    ["a uniform difference of 2", flat(100), flat(102), true],
    ["a uniform difference of 3", flat(100), flat(103), false],
    [
      "one 4 x 4 cell 30 brighter though the mean difference is under 1",
      flat(100),
      flat(100).map((v, i) => (Math.floor(i / 32) < 4 && i % 32 < 4 ? v + 30 : v)),
      false,
    ],
    [
      "a cell whose mean difference is exactly 10",
      flat(100),
      flat(100).map((v, i) => (Math.floor(i / 32) < 4 && i % 32 < 4 ? v + 10 : v)),
      true,
    ],
    ["a missing signature", null, flat(100), false],
    ["a signature of another length", flat(100).slice(1), flat(100).slice(1), false],
  ])("%s", (_name, a, b, unchanged) => {
    expect(signaturesUnchanged(a, b)).toBe(unchanged);
  });
});

describe("displayForPoint", () => {
  // A 2560 x 1600 panel at scale 2 (1280 x 800 points), and a 1920 x 1080 monitor right of it.
  const monitors: Monitor[] = [
    { position: { x: 0, y: 0 }, size: { width: 2560, height: 1600 }, scaleFactor: 2 },
    { position: { x: 1280, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: null },
  ];
  const panel = { x: 0, y: 0, width: 1280, height: 800 };
  const second = { x: 1280, y: 0, width: 1920, height: 1080 };

  it.each([
    ["a point on the panel", { x: 100, y: 100 }, panel],
    ["a point on the second monitor", { x: 2000, y: 900 }, second],
    ["a point on the panel's right edge", { x: 1280, y: 100 }, second],
    ["a point on no monitor", { x: 100, y: 900 }, panel],
    ["no point", null, panel],
  ])("gives %s its monitor's logical rectangle", (_name, point, expected) => {
    expect(displayForPoint(monitors, point)).toEqual(expected);
  });

  it("gives none without monitors", () => {
    expect(displayForPoint([], { x: 0, y: 0 })).toBeNull();
  });
});

describe("isDeicticGoal", () => {
  it.each([
    ["Make this bold", true],
    ["What does THAT button do?", true],
    ["move these files", true],
    ["Those, please", true],
    ["save it", true],
    ["it's broken", true],
    ["Edit the item list", false],
    ["thistle and thatch", false],
    ["Export a report", false],
  ])("%s → %s", (goal, deictic) => {
    expect(isDeicticGoal(goal)).toBe(deictic);
  });
});
