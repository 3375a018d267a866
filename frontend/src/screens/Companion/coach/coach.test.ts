import { describe, expect, it } from "vitest";
import { dockPlace, menuPlace } from "./geometry";
import { handOverGoal, helpOptionsOf } from "./options";

const W = 1440;
const H = 900;

describe("menuPlace", () => {
  it.each([
    { name: "right of the ghost", gx: 100, gy: 100, left: 130, top: 106 },
    { name: "last spot that still fits on the right", gx: W - 326, gy: 100, left: W - 296, top: 106 },
    { name: "flipped left near the right edge", gx: W - 325, gy: 100, left: W - 325 - 312, top: 106 },
    { name: "flipped left but kept inside", gx: 300, gy: 100, width: 500, left: 8, top: 106 },
    { name: "raised near the bottom", gx: 100, gy: H - 100, left: 130, top: H - 420 },
    { name: "kept below the top margin", gx: 100, gy: -50, left: 130, top: 8 },
  ])("$name", ({ gx, gy, width, left, top }) => {
    expect(menuPlace(gx, gy, width ?? W, H)).toEqual({ left, top });
  });
});

describe("dockPlace", () => {
  it.each([
    // Right edge at 0.3·W = 432, middle at 0.2·H = 180.
    { name: "below-right of the target's right edge", r: { x: 0.2, y: 0.15, w: 0.1, h: 0.1 }, left: 433, top: 201 },
    // Right edge at 1296: 1297 > W − 260, so 1296 − 1 − 225.
    { name: "flipped left near the right side", r: { x: 0.8, y: 0.15, w: 0.1, h: 0.1 }, left: 1070, top: 201 },
    // Right edge at W: flipped to W − 226, then clamped to W − 288.
    { name: "clamped inside on the right", r: { x: 0.9, y: 0.15, w: 0.1, h: 0.1 }, left: W - 288, top: 201 },
    // Middle at 0.9·H = 810 > H − 220: above, 810 − 56.
    { name: "flipped up near the bottom", r: { x: 0.2, y: 0.85, w: 0.1, h: 0.1 }, left: 433, top: 754 },
    // Middle at 0.75·H = 675 (not past H − 220 = 680): below, but at most H − 52.
    { name: "below, kept inside the bottom", r: { x: 0.2, y: 0.7, w: 0.1, h: 0.1 }, left: 433, top: 696 },
    { name: "next to the window's left side", r: { x: 0, y: 0, w: 0.001, h: 0.01 }, left: 8, top: 25.5 },
  ])("$name", ({ r, left, top }) => {
    const place = dockPlace(r, W, H);
    expect(place.left).toBeCloseTo(left, 6);
    expect(place.top).toBeCloseTo(top, 6);
  });
});

describe("handOverGoal", () => {
  it("adds the part-way context only while a checklist with a goal is stored", () => {
    expect(handOverGoal("Sort it", null)).toBe("Sort it");
    expect(handOverGoal("Sort it", { goal: "", at: 0 })).toBe("Sort it");
    expect(handOverGoal("Sort it", { goal: "Make a budget", at: 0 })).toBe(
      'Sort it\n\nContext: the user is part-way through "Make a budget". The relevant object(s) already exist on screen - help them ADJUST or CONTINUE the current object; do NOT create a new object or start over.',
    );
  });
});

describe("helpOptionsOf", () => {
  it("keeps the options with an id, a label and a goal", () => {
    expect(
      helpOptionsOf([
        { id: 1, label: "A", goal: "do A" },
        { id: "x", label: "B" },
        null,
        "text",
        { id: "y", label: "C", goal: "do C", extra: true },
      ]),
    ).toEqual([
      { id: "1", label: "A", goal: "do A" },
      { id: "y", label: "C", goal: "do C" },
    ]);
    expect(helpOptionsOf(undefined)).toEqual([]);
  });
});
