import { describe, expect, it } from "vitest";
import {
  bucketLabel,
  rangeBuckets,
  unitChange,
  bucketTitle,
  niceTicks,
  periodRange,
  projectedRest,
  rowLabel,
  SeriesSlots,
  shiftAnchor,
  withFilter,
} from "./costs";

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

describe("bucket labels and tooltips", () => {
  // Local times, as the buckets of the browser's time zone are.
  const at = (...p: [number, number, number, number?]) => new Date(p[0], p[1], p[2], p[3] ?? 0).toISOString();
  it.each([
    [at(2026, 2, 3, 14), "hour", "14:00", "Mar 3, 14:00"],
    [at(2026, 2, 3, 0), "hour", "Mar 3", "Mar 3, 0:00"],
    [at(2026, 11, 28), "day", "Dec 28", "Dec 28"],
    [at(2026, 11, 28), "week", "Dec 28", "Week of Dec 28"],
    [at(2027, 0, 1), "month", "Jan 2027", "Jan 2027"],
  ] as const)("%s by %s → %s / %s", (bucket, granularity, label, title) => {
    expect(bucketLabel(bucket, granularity)).toBe(label);
    expect(bucketTitle(bucket, granularity)).toBe(title);
  });
});

describe("the buckets a range is drawn in", () => {
  const local = (...p: [number, number, number, number?]) => new Date(p[0], p[1], p[2], p[3] ?? 0).getTime();
  it.each([
    ["a day by hours", "2026-03-03", "2026-03-03", "hour", 24, local(2026, 2, 3, 0), local(2026, 2, 3, 23)],
    ["a week by days", "2026-03-02", "2026-03-08", "day", 7, local(2026, 2, 2), local(2026, 2, 8)],
    // A range starting on a Wednesday begins with the week of its Monday.
    ["a custom range by weeks", "2026-03-04", "2026-03-20", "week", 3, local(2026, 2, 2), local(2026, 2, 16)],
    ["a year by months", "2026-01-01", "2026-12-31", "month", 12, local(2026, 0, 1), local(2026, 11, 1)],
    [
      "a month by weeks across a year's end",
      "2026-12-01",
      "2026-12-31",
      "week",
      5,
      local(2026, 10, 30),
      local(2026, 11, 28),
    ],
  ] as const)("%s", (_name, start, end, granularity, count, first, last) => {
    const buckets = rangeBuckets(start, end, granularity);
    expect([buckets.length, buckets[0], buckets.at(-1)]).toEqual([count, first, last]);
  });
});

describe("projected spend of the current bucket", () => {
  const day = new Date(2026, 11, 28).toISOString();
  const noon = new Date(2026, 11, 28, 12).getTime();
  const rate = { usdPerHour: 2, from: 0 };
  it.each([
    ["the rest of today at $2 an hour", rate, day, "day", noon, 24],
    [
      "counted from the rate's start when that is later",
      { usdPerHour: 2, from: noon + 6 * 3_600_000 },
      day,
      "day",
      noon,
      12,
    ],
    ["a bucket already over", rate, day, "day", noon + 86_400_000, 0],
    ["a bucket not begun", rate, day, "day", noon - 86_400_000, 0],
    ["no projection", null, day, "day", noon, 0],
    ["the rest of a week", rate, day, "week", noon, 2 * (12 + 6 * 24)],
  ] as const)("%s", (_, projection, bucket, granularity, now, spent) => {
    expect(projectedRest(projection, bucket, granularity, now)).toBeCloseTo(spent, 6);
  });
});

describe("filters", () => {
  it("a value is filtered to once, another value of the dimension adds a second filter", () => {
    const one = withFilter([], { dimension: "model", value: "gpt-m", label: "gpt-m" });
    expect(withFilter(one, { dimension: "model", value: "gpt-m", label: "gpt-m" })).toEqual(one);
    expect(withFilter(one, { dimension: "model", value: "cl-m", label: "cl-m" })).toHaveLength(2);
  });
});

describe("a unit's change against the period before", () => {
  it.each([
    [1.05, 1, "↑ 5.0%"],
    [0.9, 1, "↓ 10%"],
    [0.95, 1, "↓ 5.0%"],
    [2.5, 1, "↑ 150%"],
    [1, 1, "↑ 0.0%"],
    [1, null, "no replies before"],
    [1, 0, "no replies before"],
  ] as const)("%s after %s → %s", (costPerUnit, previous, text) => {
    expect(unitChange({ costPerUnit, previous, noun: "replies" })).toBe(text);
  });
});
