import { describe, expect, it } from "vitest";
import {
  clampDockY,
  dockLeft,
  keepPillInside,
  nearestDock,
  readDock,
  readPill,
  releaseCarry,
  snapPill,
} from "./placement";

const win = { width: 1280, height: 720 };
const bar = { width: 576, height: 48 };

describe("reading the stored placements", () => {
  it.each([
    ['{"x":120,"y":40}', { x: 120, y: 40 }],
    ['{"x":-3.5,"y":0}', { x: -3.5, y: 0 }],
    ['{"x":"120","y":40}', null],
    ['{"x":120}', null],
    ['{"x":1e999,"y":40}', null],
    ["[120,40]", null],
    ["not json", null],
    [null, null],
  ])("the bar from %s", (raw, expected) => {
    expect(readPill(raw)).toEqual(expected);
  });

  it.each([
    ['{"side":"left","dockY":-20}', { side: "left", dockY: -20 }],
    ['{"side":"center","dockY":30}', { side: "center", dockY: 30 }],
    ['{"side":"top","dockY":30}', { side: "right", dockY: 30 }],
    ['{"side":"left","dockY":5000}', { side: "left", dockY: 720 }],
    ['{"side":"left","dockY":-5000}', { side: "left", dockY: -720 }],
    ['{"side":"left","dockY":"9"}', { side: "left", dockY: 0 }],
    ["broken", { side: "right", dockY: 0 }],
    [null, { side: "right", dockY: 0 }],
  ])("the card from %s", (raw, expected) => {
    expect(readDock(raw, win.height)).toEqual(expected);
  });
});

describe("the bar's place", () => {
  it.each([
    // centre (x, y) → left and bottom of a centre on the 96 px grid
    ["on a grid point", 672, 576, { x: 384, y: 120 }],
    ["rounded to the nearest point", 700, 530, { x: 384, y: 120 }],
    ["kept 16 px inside on the left", 10, 576, { x: 16, y: 120 }],
    ["kept 16 px inside on the right", 1279, 576, { x: 688, y: 120 }],
    ["kept 16 px inside at the top", 672, 0, { x: 384, y: 656 }],
    ["kept 16 px inside at the bottom", 672, 760, { x: 384, y: 16 }],
  ])("%s", (_, cx, cy, expected) => {
    expect(snapPill(cx, cy, bar, win)).toEqual(expected);
  });

  it("pulls a stored place back inside a smaller window", () => {
    expect(keepPillInside({ x: 5000, y: -40 }, bar, win)).toEqual({ x: 688, y: 16 });
    expect(keepPillInside({ x: 200, y: 300 }, bar, win)).toEqual({ x: 200, y: 300 });
  });

  it.each([
    [
      "nothing moved lately",
      [
        { t: 0, x: 0, y: 0 },
        { t: 10, x: 50, y: 0 },
      ],
      200,
      { dx: 0, dy: 0 },
    ],
    [
      "a single recent sample",
      [
        { t: 0, x: 0, y: 0 },
        { t: 190, x: 50, y: 0 },
      ],
      200,
      { dx: 0, dy: 0 },
    ],
    [
      "the last 80 ms projected 55 ms ahead",
      [
        { t: 100, x: 0, y: 0 },
        { t: 150, x: 10, y: 0 },
        { t: 160, x: 20, y: -10 },
        { t: 180, x: 40, y: -30 },
      ],
      200,
      { dx: 55, dy: -55 },
    ],
    [
      "only the last six samples",
      [{ t: 190, x: -500, y: 0 }, ...[1, 2, 3, 4, 5, 6].map((i) => ({ t: 190 + i, x: i * 11, y: 0 }))],
      200,
      { dx: 605, dy: 0 },
    ],
  ])("a release after %s", (_, samples, now, expected) => {
    const carry = releaseCarry(samples, now);
    expect(carry.dx).toBeCloseTo(expected.dx);
    expect(carry.dy).toBeCloseTo(expected.dy);
  });
});

describe("the card's docks", () => {
  it("puts the three docks 10 px from the edges and in the middle", () => {
    expect([dockLeft("left", 1280), dockLeft("center", 1280), dockLeft("right", 1280)]).toEqual([10, 460, 910]);
  });

  it.each([
    [0, "left"],
    [234, "left"],
    // Half way between the left and centre docks: the first of them wins.
    [235, "left"],
    [236, "center"],
    [684, "center"],
    // Half way between the centre and right docks.
    [685, "center"],
    [686, "right"],
    [2000, "right"],
  ])("a card let go at %d docks %s", (left, side) => {
    expect(nearestDock(left, 1280)).toBe(side);
  });

  it.each([
    [0, 0],
    [-500, 10 - 88 - 72],
    [500, 46],
  ])("keeps the card 10 px inside for an offset of %d", (dockY, kept) => {
    expect(clampDockY(dockY, 720)).toBeCloseTo(kept);
  });
});
