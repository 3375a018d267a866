import { describe, expect, it } from "vitest";
import { clampCentre, clampZoom, cropSquare, workingSize } from "./portrait";

describe("the portrait crop", () => {
  it.each([
    [
      { width: 3000, height: 2000 },
      { width: 720, height: 480 },
    ],
    [
      { width: 2000, height: 3000 },
      { width: 480, height: 720 },
    ],
    [
      { width: 500, height: 400 },
      { width: 500, height: 400 },
    ],
  ])("works on %j as %j", (picked, working) => {
    expect(workingSize(picked)).toEqual(working);
  });

  it("keeps the circle covered: at zoom 1 a landscape image pans sideways only", () => {
    const image = { width: 720, height: 480 };
    expect(clampCentre({ x: 0, y: 0 }, image, 1)).toEqual({ x: 94 / 282, y: 0.5 });
    expect(clampCentre({ x: 1, y: 1 }, image, 2)).toEqual({ x: 1 - 94 / 564, y: 0.75 });
  });

  it("cuts a square of the shorter side over the zoom around the centre, inside the image", () => {
    const image = { width: 720, height: 480 };
    expect(cropSquare(image, 1, { x: 0.5, y: 0.5 })).toEqual({ x: 120, y: 0, side: 480 });
    expect(cropSquare(image, 2, { x: 0.9, y: 0.1 })).toEqual({ x: 480, y: 0, side: 240 });
    expect(clampZoom(3)).toBe(2.5);
    expect(clampZoom(0.4)).toBe(1);
    expect(clampZoom(1.234)).toBe(1.23);
  });
});
