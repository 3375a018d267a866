import { describe, expect, it } from "vitest";
import { niceTicks, periodRange, rowLabel, SeriesSlots, shiftAnchor } from "./costs";

describe("cost periods", () => {
  it.each([
    ["week", "2026-12-31", { start: "2026-12-28", end: "2027-01-03" }],
    ["week", "2026-12-27", { start: "2026-12-21", end: "2026-12-27" }],
    ["month", "2024-02-10", { start: "2024-02-01", end: "2024-02-29" }],
    ["year", "2026-06-01", { start: "2026-01-01", end: "2026-12-31" }],
    ["day", "2026-03-29", { start: "2026-03-29", end: "2026-03-29" }],
  ] as const)("a %s holding %s", (period, anchor, range) => {
    expect(periodRange(period, anchor)).toEqual(range);
  });

  it("pages by whole periods, a month from its first day", () => {
    expect(shiftAnchor("month", "2026-01-31", 1)).toBe("2026-02-01");
    expect(shiftAnchor("week", "2026-12-31", -1)).toBe("2026-12-24");
    expect(shiftAnchor("year", "2026-05-05", 1)).toBe("2027-01-01");
  });
});

describe("axis ticks, labels and colour slots", () => {
  it.each([
    [0, [0]],
    [1, [0, 0.25, 0.5, 0.75, 1]],
    [7, [0, 2, 4, 6, 8]],
    [90, [0, 25, 50, 75, 100]],
    [0.003, [0, 0.001, 0.002, 0.003]],
  ])("up to %d: %j", (max, ticks) => {
    expect(niceTicks(max)).toEqual(ticks);
  });

  it("names the other and the empty key", () => {
    expect([rowLabel("__other__", "x"), rowLabel("", ""), rowLabel("k", "")]).toEqual(["Other", "Unlabelled", "k"]);
  });

  it("a key keeps its slot; after eight, keys share the other slot", () => {
    const slots = new SeriesSlots();
    const first = ["a", "b", "c", "d", "e", "f", "g", "h"].map((k) => slots.slot(k));
    expect(first).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect([slots.slot("i"), slots.slot("c"), slots.slot("__other__")]).toEqual(["other", 3, "other"]);
  });
});
