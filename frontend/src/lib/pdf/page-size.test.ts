import { describe, expect, it } from "vitest";
import { MAX_CANVAS_PIXELS, canvasScale, pageHeight } from "./page-size";

describe("pageHeight", () => {
  it.each([
    [850, null, 1100],
    [850, { width: 0, height: 10 }, 1100],
    [600, { width: 842, height: 595 }, 424],
    [595, { width: 595, height: 842 }, 842],
  ])("a %i px column gives a page of %o a height of %i", (width, box, height) => {
    expect(pageHeight(width, box)).toBe(height);
  });
});

describe("canvasScale", () => {
  it("paints at the column's width times the pixel ratio", () => {
    expect(canvasScale(600, { width: 300, height: 400 }, 2)).toBe(4);
    expect(canvasScale(600, { width: 300, height: 400 }, 0)).toBe(2);
  });

  it.each([
    ["a very tall page", { width: 100, height: 1_000_000 }, 1],
    ["a square page on a very dense screen", { width: 500, height: 500 }, 5],
  ])("keeps %s within the pixel limit", (_name, box, ratio) => {
    const scale = canvasScale(1_000, box, ratio);
    const pixels = box.width * scale * box.height * scale;
    expect(pixels).toBeLessThanOrEqual(MAX_CANVAS_PIXELS * 1.0001);
    expect(pixels).toBeGreaterThan(MAX_CANVAS_PIXELS * 0.99);
  });
});
