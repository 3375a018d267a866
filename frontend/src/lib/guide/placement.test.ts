import { describe, expect, it } from "vitest";
import { outsetRect, placeGuide, planFlight, type GuideRect } from "./placement";

const VIEW = { width: 1280, height: 800 };
const rect = (left: number, top: number, width: number, height: number, radius = 0): GuideRect => ({
  left,
  top,
  width,
  height,
  radius,
});

describe("placeGuide", () => {
  it.each([
    // Right: x = right + 14, y = centre − 28.
    {
      name: "right of a target with room",
      t: rect(100, 300, 120, 40),
      prefer: [],
      words: true,
      side: "right",
      box: [234, 292],
      figure: [234, 292],
      card: [334, 292],
    },
    // No room on the right: left, the figure 266 px into the box, the card to its left.
    {
      name: "left of a target at the right edge",
      t: rect(1150, 300, 100, 40),
      prefer: [],
      words: true,
      side: "left",
      box: [780, 292],
      figure: [1046, 292],
      card: [780, 292],
    },
    // Without words the box is the figure alone, and the figure stands where the box does.
    {
      name: "left without a card",
      t: rect(1150, 300, 100, 40),
      prefer: ["left"],
      words: false,
      side: "left",
      box: [1046, 292],
      figure: [1046, 292],
      card: null,
    },
    {
      name: "the preferred side when it fits",
      t: rect(500, 300, 100, 40),
      prefer: ["below"],
      words: true,
      side: "below",
      box: [500, 354],
      figure: [500, 354],
      card: [600, 354],
    },
    // A preferred side that does not fit falls back to the fixed order.
    {
      name: "a preferred side that does not fit",
      t: rect(500, 40, 100, 40),
      prefer: ["above"],
      words: true,
      side: "right",
      box: [614, 32],
      figure: [614, 32],
      card: [714, 32],
    },
    // Wide target: neither side fits; below fits; x clamped to the right margin.
    {
      name: "below a wide target, clamped",
      t: rect(0, 100, 1280, 40),
      prefer: [],
      words: true,
      side: "below",
      box: [16, 154],
      figure: [16, 154],
      card: [116, 154],
    },
    // Nothing fits: above, clamped to the top margin.
    {
      name: "above when nothing fits",
      t: rect(0, 0, 1280, 800),
      prefer: [],
      words: false,
      side: "above",
      box: [16, 16],
      figure: [16, 16],
      card: null,
    },
    // Over: centred on the target and clamped; box 356 × 96.
    {
      name: "over, centred",
      t: rect(400, 400, 200, 100),
      prefer: ["over", "right"],
      words: true,
      side: "over",
      box: [322, 402],
      figure: [322, 402],
      card: [422, 402],
    },
    {
      name: "over, clamped into the margins",
      t: rect(1200, 760, 40, 20),
      prefer: ["over"],
      words: true,
      side: "over",
      box: [908, 688],
      figure: [908, 688],
      card: [1008, 688],
    },
  ])("$name", ({ t, prefer, words, side, box, figure, card }) => {
    const placed = placeGuide(t, prefer as never, words, null, VIEW);
    expect([placed.side, placed.x, placed.y]).toEqual([side, ...box]);
    expect([placed.figure.x, placed.figure.y]).toEqual(figure);
    expect(placed.card && [placed.card.x, placed.card.y]).toEqual(card);
  });

  it("uses the measured card height, at least 94 px", () => {
    // Right side, y clamped to [16, 800 − 16 − height].
    expect(placeGuide(rect(100, 760, 40, 20), [], true, 200, VIEW).y).toBe(800 - 16 - 200);
    expect(placeGuide(rect(100, 760, 40, 20), [], true, 50, VIEW).y).toBe(800 - 16 - 94);
  });
});

describe("planFlight", () => {
  const opts = { reducedMotion: false, sameStep: false };
  it.each([
    { name: "under 1 px", to: { x: 0.5, y: 0.5 }, o: opts, kind: "none" },
    { name: "reduced motion", to: { x: 500, y: 0 }, o: { ...opts, reducedMotion: true }, kind: "instant" },
    { name: "short", to: { x: 40, y: 0 }, o: opts, kind: "straight" },
    { name: "the same step again", to: { x: 500, y: 0 }, o: { ...opts, sameStep: true }, kind: "straight" },
    { name: "long", to: { x: 800, y: 0 }, o: opts, kind: "arc" },
  ])("$name: $kind", ({ to, o, kind }) => {
    expect(planFlight({ x: 0, y: 0 }, to, o).kind).toBe(kind);
  });

  it("lifts the arc by 0.16 of the distance between 24 and 90 px, tilted at most 9°", () => {
    // 400 px: lift 64, duration 0.85 s, tilt 8°.
    expect(planFlight({ x: 100, y: 300 }, { x: 500, y: 300 }, opts)).toEqual({
      kind: "arc",
      durationMs: 850,
      apex: { x: 300, y: 236 },
      tilt: 8,
      times: [0, 0.42, 1],
    });
    // 1,600 px: lift capped at 90, duration capped at 1.1 s, tilt at −9°.
    const long = planFlight({ x: 1700, y: 500 }, { x: 100, y: 500 }, opts);
    expect(long).toMatchObject({ durationMs: 1100, apex: { y: 410 }, tilt: -9 });
    // 100 px: lift at least 24, and the apex never above min(8, start, end).
    expect(planFlight({ x: 0, y: 300 }, { x: 100, y: 300 }, opts)).toMatchObject({ apex: { y: 276 } });
    expect(planFlight({ x: 0, y: 20 }, { x: 600, y: 4 }, opts)).toMatchObject({ apex: { y: 4 } });
  });
});

describe("outsetRect", () => {
  it("grows by 6 px and keeps the corner at most half the smaller side", () => {
    expect(outsetRect(rect(10, 20, 100, 40, 8))).toEqual(rect(4, 14, 112, 52, 14));
    expect(outsetRect(rect(10, 20, 100, 20, 50))).toEqual(rect(4, 14, 112, 32, 16));
  });
});
