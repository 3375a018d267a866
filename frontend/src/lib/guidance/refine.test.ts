import { describe, expect, it } from "vitest";
import { bufferSource, refineTarget, type PixelSource } from "./refine";
import type { Region } from "./region";

type Rgb = [number, number, number];

/** A picture of one colour with rectangles painted over it, in order. */
function picture(
  width: number,
  height: number,
  background: Rgb,
  rects: { x: number; y: number; w: number; h: number; colour: Rgb }[] = [],
) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i++) data.set([...background, 255], i * 4);
  for (const r of rects)
    for (let y = r.y; y < r.y + r.h; y++)
      for (let x = r.x; x < r.x + r.w; x++) data.set([...r.colour, 255], (y * width + x) * 4);
  return bufferSource({ data, width, height });
}

const W = 800;
const H = 500;
const BUTTON = { x: 340, y: 230, w: 120, h: 36 };

/** The button's box grown by `share` of its size on every side, in fractions of the picture. */
function around(button: typeof BUTTON, share: number, shift = { x: 0, y: 0 }): Region {
  const gx = button.w * share;
  const gy = button.h * share;
  return {
    x: (button.x - gx + shift.x) / W,
    y: (button.y - gy + shift.y) / H,
    w: (button.w + 2 * gx) / W,
    h: (button.h + 2 * gy) / H,
  };
}

function inPixels(region: Region | null) {
  if (!region) return null;
  return { x: region.x * W, y: region.y * H, w: region.w * W, h: region.h * H };
}

function expectNear(found: ReturnType<typeof inPixels>, button: typeof BUTTON, slack = 2) {
  expect(found).not.toBeNull();
  const f = found!;
  expect(Math.abs(f.x - button.x)).toBeLessThanOrEqual(slack);
  expect(Math.abs(f.y - button.y)).toBeLessThanOrEqual(slack);
  expect(Math.abs(f.x + f.w - (button.x + button.w))).toBeLessThanOrEqual(slack);
  expect(Math.abs(f.y + f.h - (button.y + button.h))).toBeLessThanOrEqual(slack);
}

const page: Rgb = [246, 246, 246];
const face: Rgb = [225, 228, 232];
const border: Rgb = [150, 150, 150];

const bordered = picture(W, H, page, [
  { ...BUTTON, colour: border },
  { x: BUTTON.x + 1, y: BUTTON.y + 1, w: BUTTON.w - 2, h: BUTTON.h - 2, colour: face },
]);

// A toolkit's button: a border and a face shaded from top to bottom, so no fill covers it.
const shaded = picture(W, H, page, [
  { ...BUTTON, colour: border },
  ...Array.from({ length: BUTTON.h - 2 }, (_, row) => {
    const level = 226 - Math.round(row / 2);
    return { x: BUTTON.x + 1, y: BUTTON.y + 1 + row, w: BUTTON.w - 2, h: 1, colour: [level, level, level + 2] as Rgb };
  }),
]);

describe("refineTarget", () => {
  it.each([
    ["a box 10 % too large", around(BUTTON, 0.1)],
    ["a box 10 % too small", around(BUTTON, -0.1)],
    ["a box off to one side", around(BUTTON, 0.1, { x: 14, y: -5 })],
  ])("snaps %s to a bordered button's edges", (_name, region) => {
    expectNear(inPixels(refineTarget(bordered, region)), BUTTON);
    expectNear(inPixels(refineTarget(shaded, region)), BUTTON);
  });

  it("finds a button with no border by its face alone", () => {
    // Text on the face is no reason to stop: the seed avoids it and the fill goes round it.
    const strokes = Array.from({ length: 14 }, (_, i) => ({
      x: BUTTON.x + 40 + 3 * i,
      y: BUTTON.y + 12,
      w: 1,
      h: 12,
      colour: [255, 255, 255] as Rgb,
    }));
    const flat = picture(W, H, [40, 44, 52], [{ ...BUTTON, colour: [58, 120, 220] }, ...strokes]);
    expectNear(inPixels(refineTarget(flat, around(BUTTON, 0.1))), BUTTON);
  });

  it("finds a button with soft edges by its fill alone", () => {
    // The face fades into the page in steps below the edge threshold, so no edge line counts;
    // the fill stops one step out, where the colour has left its tolerance.
    const rings: { x: number; y: number; w: number; h: number; colour: Rgb }[] = [];
    for (let ring = 4; ring >= 1; ring--) {
      const level = 220 - 4 * ring;
      rings.push({
        x: BUTTON.x - ring,
        y: BUTTON.y - ring,
        w: BUTTON.w + 2 * ring,
        h: BUTTON.h + 2 * ring,
        colour: [level, level, level],
      });
    }
    const soft = picture(W, H, [200, 200, 200], [...rings, { ...BUTTON, colour: [220, 220, 220] }]);
    expectNear(inPixels(refineTarget(soft, around(BUTTON, 0.1))), BUTTON);
  });

  it.each([
    ["a uniform area", picture(W, H, [90, 90, 90]), around(BUTTON, 0.1)],
    [
      "a box over a quarter of its crop, even on a clear button",
      picture(W, H, page, [
        { x: 200, y: 130, w: 380, h: 230, colour: border },
        { x: 201, y: 131, w: 378, h: 228, colour: face },
      ]),
      { x: 0.24, y: 0.25, w: 0.5, h: 0.5 },
    ],
    [
      "a box on a far larger control",
      picture(W, H, page, [{ x: 0, y: 0, w: W, h: 300, colour: face }]),
      around(BUTTON, 0.1),
    ],
    ["a crop narrower than 7 pixels", picture(4, 4, page), { x: 0.25, y: 0.25, w: 0.5, h: 0.5 }],
  ])("gives none for %s", (_name, source: PixelSource, region: Region) => {
    expect(refineTarget(source, region)).toBeNull();
  });

  it("gives none when the crop cannot be read", () => {
    const unreadable: PixelSource = { width: W, height: H, read: () => null };
    expect(refineTarget(unreadable, around(BUTTON, 0.1))).toBeNull();
    const throwing: PixelSource = {
      width: W,
      height: H,
      read: () => {
        throw new Error("tainted");
      },
    };
    expect(refineTarget(throwing, around(BUTTON, 0.1))).toBeNull();
  });

  it("reads only the crop around the box", () => {
    const asked: [number, number, number, number][] = [];
    const source: PixelSource = {
      width: W,
      height: H,
      read: (left, top, width, height) => {
        asked.push([left, top, width, height]);
        return bordered.read(left, top, width, height);
      },
    };
    refineTarget(source, around(BUTTON, 0.1));
    // 0.6 x the box's longer side (144 px) is 86.4 px of margin.
    expect(asked).toHaveLength(1);
    const [left, top, width, height] = asked[0]!;
    expect(left).toBe(Math.floor(BUTTON.x - 12 - 86.4));
    expect(top).toBe(Math.floor(BUTTON.y - 3.6 - 86.4));
    expect(width).toBe(Math.ceil(144 + 2 * 86.4));
    expect(height).toBe(Math.ceil(43.2 + 2 * 86.4));
  });

  it("keeps to the picture at its corner", () => {
    const corner = { x: 4, y: 3, w: 120, h: 36 };
    const source = picture(W, H, page, [
      { ...corner, colour: border },
      { x: corner.x + 1, y: corner.y + 1, w: corner.w - 2, h: corner.h - 2, colour: face },
    ]);
    const found = inPixels(refineTarget(source, { x: 0, y: 0, w: 130 / W, h: 44 / H }));
    expectNear(found, corner);
  });
});
