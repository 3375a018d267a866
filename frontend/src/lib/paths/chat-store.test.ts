import { describe, expect, it } from "vitest";
import { clampDockWidth, readDock, readDockWidth } from "./chat-store";

describe("the stored dock", () => {
  it.each([
    ["floating", "floating"],
    ["left", "left"],
    ["Floating", "left"],
    [" floating", "left"],
    [null, "left"],
  ])("%o reads as %s", (stored, dock) => expect(readDock(stored)).toBe(dock));

  it.each([
    ["10000", 1600],
    ["abc", 420],
    [null, 420],
    ["", 420],
    ["0", 420],
    ["-500", 420],
    ["Infinity", 420],
    ["100", 340],
    ["512.6", 513],
  ])("width %o reads as %d", (stored, width) => expect(readDockWidth(stored)).toBe(width));

  it("clamps a set width into 340..max, the max never below the minimum", () => {
    expect(clampDockWidth(2000, 900)).toBe(900);
    expect(clampDockWidth(200, 900)).toBe(340);
    expect(clampDockWidth(700, 200)).toBe(340);
  });
});
