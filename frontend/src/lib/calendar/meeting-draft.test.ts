import { describe, expect, it } from "vitest";
import { fromWallTime, isUnconfirmed, parseMeetingDraft, wallTime } from "./meeting-draft";

describe("meeting times in the draft's zone", () => {
  it.each([
    ["2026-03-05T17:00:00Z", "Europe/Paris", "2026-03-05T18:00"],
    ["2026-07-05T17:00:00Z", "Europe/Paris", "2026-07-05T19:00"],
    ["2026-03-08T10:30:00Z", "America/New_York", "2026-03-08T06:30"],
    ["2026-03-05T17:00:00Z", "Not/AZone", "2026-03-05T17:00"],
  ])("%s in %s reads %s and goes back to the same instant", (instant, zone, wall) => {
    expect(wallTime(instant, zone)).toBe(wall);
    expect(fromWallTime(wall, zone)).toBe(new Date(instant).toISOString());
  });

  it("refuses a wall time it cannot read", () => {
    expect(fromWallTime("tomorrow", "UTC")).toBeNull();
  });
});

describe("meeting drafts", () => {
  it.each([
    ["draft", false],
    ["failed", false],
    ["applied", false],
    ["applying", true],
    ["uncertain", true],
  ])("status %s unconfirmed: %s", (status, unconfirmed) => {
    expect(isUnconfirmed(status)).toBe(unconfirmed);
  });

  it("takes the event's address only as a secure web address", () => {
    expect(parseMeetingDraft({ id: "c1", result: { url: "https://cal.example/e/1" } })!.resultUrl).toBe(
      "https://cal.example/e/1",
    );
    expect(parseMeetingDraft({ id: "c1", result: { url: "javascript:alert(1)" } })!.resultUrl).toBeNull();
  });
});
