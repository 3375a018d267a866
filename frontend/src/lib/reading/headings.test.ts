import { describe, expect, it } from "vitest";
import { activeHeading, headingLevels } from "./headings";

describe("headingLevels", () => {
  it.each([
    [
      [2, 3, 4],
      [1, 2, 3],
    ],
    [
      [3, 4, 3],
      [1, 2, 1],
    ],
    [
      [2, 4],
      [1, 3],
    ],
    [
      [4, 4],
      [1, 1],
    ],
  ])("%o → %o", (ranks, levels) => {
    expect(headingLevels(ranks)).toEqual(levels);
  });
});

describe("activeHeading", () => {
  it.each([
    ["the last one above the line", [-300, 100, 250, 900], 280, 2],
    ["one exactly on the line", [0, 280, 600], 280, 1],
    ["the first when none is above", [400, 900], 280, 0],
  ])("%s", (_name, tops, line, index) => {
    expect(activeHeading(tops, line)).toBe(index);
  });
});
