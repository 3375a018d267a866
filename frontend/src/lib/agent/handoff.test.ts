import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTestShell, removeTestShell } from "../core/test-shell";
import { deployCompanion, isReturnRoute, takeCursorReport } from "./handoff";
import { CURSOR_REPORT } from "../keys/storage-keys";

describe("isReturnRoute", () => {
  it.each([
    ["/pursuits/p1", true],
    ["/", true],
    ["//evil.example/x", false],
    ["/\\evil.example/x", false],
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
    localStorage.setItem(CURSOR_REPORT, typeof value === "string" ? value : JSON.stringify(value));

  it.each([
    ["the report of this route", { route: "/pursuits/p1", report: "Done: exported" }, "Done: exported"],
    ["a report for another route", { route: "/pursuits/p2", report: "Done" }, null],
    ["a blank report", { route: "/pursuits/p1", report: "  " }, null],
    ["unparsable text", "{route", null],
  ])("%s", (_, value, expected) => {
    store(value);
    expect(takeCursorReport("/pursuits/p1")).toBe(expected);
    expect(localStorage.getItem(CURSOR_REPORT)).toBeNull();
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

const fakeShell = () => installTestShell({ answers: { get_session_token: "tok" } });

describe("deployCompanion in the desktop app", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    removeTestShell();
    vi.useRealTimers();
  });

  it("listens for the companion, seeds the goal for it, opens it, and shows it at its first ready", async () => {
    const shell = fakeShell();
    localStorage.setItem("mentor_seed_background", "stale");
    await deployCompanion({
      goal: "  Export the frame ",
      background: " Frame 3 ",
      userId: "u1",
      returnRoute: "/pursuits/p1",
    });
    expect(shell.log.filter((line) => !line.startsWith("get_session_token"))).toEqual([
      "listen companion-ready",
      'set_agent_user_id {"userId":"u1"}',
      "open_cursor_companion {}",
      'emit companion-new-goal "Export the frame"',
    ]);
    expect(shell.log.findIndex((l) => l.startsWith("get_session_token"))).toBe(1);
    expect({ ...localStorage }).toEqual({
      mentor_seed_goal: "Export the frame",
      mentor_seed_background: "Frame 3",
      mentor_seed_self_reveal: "1",
      mentor_seed_return_route: "/pursuits/p1",
      [Object.keys(localStorage).find((k) => k.startsWith("orrivale_session_token:"))!]: "tok",
    });
    shell.fire("companion-ready");
    shell.fire("companion-ready");
    await Promise.resolve();
    expect(shell.log.filter((l) => l === "emit companion-deploy null")).toHaveLength(1);
    expect(shell.listening("companion-ready")).toBe(0);
  });

  it.each([
    ["a blank background and no return route", "  ", undefined],
    ["another host's return route", "", "//evil.example"],
  ])("removes what it does not seed: %s", async (_, background, returnRoute) => {
    fakeShell();
    localStorage.setItem("mentor_seed_background", "stale");
    localStorage.setItem("mentor_seed_return_route", "/old");
    await deployCompanion({ goal: "Go", background, userId: "u1", returnRoute });
    expect(localStorage.getItem("mentor_seed_background")).toBeNull();
    expect(localStorage.getItem("mentor_seed_return_route")).toBe(returnRoute === undefined ? "/old" : null);
  });

  it("stops listening after 30 s without a ready companion", async () => {
    vi.useFakeTimers();
    const shell = fakeShell();
    await deployCompanion({ goal: "Go", userId: "u1" });
    vi.advanceTimersByTime(29_999);
    expect(shell.listening("companion-ready")).toBe(1);
    vi.advanceTimersByTime(1);
    expect(shell.listening("companion-ready")).toBe(0);
    shell.fire("companion-ready");
    expect(shell.log).not.toContain("emit companion-deploy null");
  });
});
