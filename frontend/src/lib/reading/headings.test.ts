import { describe, expect, it } from "vitest";
import { activeHeading, headingLevels, scrollToKeep } from "./headings";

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

describe("scrollToKeep", () => {
  it.each([
    ["in view: no scroll", 100, 130, 0, 300, null],
    ["above the view: 40 px from the top", 100, 130, 200, 300, 60],
    ["near the top: never below zero", 20, 50, 30, 300, 0],
    ["below the view: 12 px from the bottom", 400, 430, 0, 300, 142],
    ["just inside the bottom margin: scrolled", 260, 290, 0, 300, 2],
    ["just inside the top margin: scrolled", 230, 260, 200, 300, 190],
  ])("%s", (_name, top, bottom, scrollTop, height, expected) => {
    expect(scrollToKeep(top, bottom, scrollTop, height)).toBe(expected);
  });
});
