import { beforeEach, describe, expect, it } from "vitest";
import { CURSOR_REPORT_KEY, deployCompanion, isReturnRoute, takeCursorReport } from "./handoff";

describe("isReturnRoute", () => {
  it.each([
    ["/pursuits/p1", true],
    ["/", true],
    ["//evil.example/x", false],
    ["https://evil.example", false],
    ["pursuits", false],
    [42, false],
    [null, false],
  ])("%s → %s", (value, expected) => {
    expect(isReturnRoute(value)).toBe(expected);
  });
});

describe("takeCursorReport", () => {
  beforeEach(() => localStorage.clear());
  const store = (value: unknown) =>
    localStorage.setItem(CURSOR_REPORT_KEY, typeof value === "string" ? value : JSON.stringify(value));

  it.each([
    ["the report of this route", { route: "/pursuits/p1", report: "Done: exported" }, "Done: exported"],
    ["a report for another route", { route: "/pursuits/p2", report: "Done" }, null],
    ["a blank report", { route: "/pursuits/p1", report: "  " }, null],
    ["unparsable text", "{route", null],
  ])("%s", (_, value, expected) => {
    store(value);
    expect(takeCursorReport("/pursuits/p1")).toBe(expected);
    expect(localStorage.getItem(CURSOR_REPORT_KEY)).toBeNull();
  });
});

describe("deployCompanion", () => {
  it.each([
    ["a blank goal", "   ", "Nothing to guide"],
    ["a goal outside the desktop app", "Open Export", "Pelloch can only take your screen in the Mac app"],
  ])("refuses %s", async (_, goal, message) => {
    await expect(deployCompanion({ goal, userId: "u1" })).rejects.toThrow(message);
    expect(localStorage.getItem("mentor_seed_goal")).toBeNull();
  });
});
