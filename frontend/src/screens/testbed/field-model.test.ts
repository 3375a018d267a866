import { describe, expect, it } from "vitest";
import { layerWeight, parseAppearance, startAttractors, toggleAttractor } from "./field-model";

describe("the stored field appearance", () => {
  it.each([
    ["nothing stored", null, { grid: [false, 1], arrows: [false, 1], squares: [true, 1] }],
    ["not an object", "garbage", { grid: [false, 1], arrows: [false, 1], squares: [true, 1] }],
    [
      "intensities clamped, non-numbers count as 1",
      {
        grid: { enabled: true, intensity: 5 },
        arrows: { enabled: true, intensity: -1 },
        squares: { enabled: true, intensity: "x" },
      },
      { grid: [true, 2], arrows: [true, 0], squares: [true, 1] },
    ],
    [
      "a missing enabled takes the default",
      { grid: { intensity: 0.5 }, squares: { intensity: 1.5 } },
      { grid: [false, 0.5], arrows: [false, 1], squares: [true, 1.5] },
    ],
  ])("%s", (_name, stored, expected) => {
    const a = parseAppearance(stored);
    expect({
      grid: [a.grid.enabled, a.grid.intensity],
      arrows: [a.arrows.enabled, a.arrows.intensity],
      squares: [a.squares.enabled, a.squares.intensity],
    }).toEqual(expected);
  });

  it("a disabled layer weighs nothing, an enabled one its intensity", () => {
    expect(layerWeight({ enabled: false, intensity: 2 })).toBe(0);
    expect(layerWeight({ enabled: true, intensity: 1.5 })).toBe(1.5);
  });
});

describe("attractors", () => {
  it("start at four points of the window", () => {
    expect(startAttractors(1000, 800).map((a) => [a.x, a.y])).toEqual([
      [250, 280],
      [550, 240],
      [750, 360],
      [400, 440],
    ]);
  });

  it("a click within 40 px removes the nearest one, 41 px away adds one", () => {
    const start = startAttractors(1000, 800);
    expect(toggleAttractor(start, 250 + 40, 280)).toHaveLength(3);
    expect(toggleAttractor(start, 250 + 41, 280)).toHaveLength(5);
  });
});
