import { describe, expect, it } from "vitest";
import { dayLabel, integrationsAttention, statTiles, strengthDots } from "./phone-hub";

const account = (provider: string, status = "needs_reauth") => ({ provider, status, username: null });

describe("the phone hub", () => {
  it.each([
    [[account("x", "connected")], null],
    [[account("x")], "X needs to be connected again"],
    [[account("google_calendar")], "Google Calendar needs to be connected again"],
    [[account("notion")], "notion needs to be connected again"],
    [[account("x"), account("notion"), account("slack", "connected")], "2 integrations need to be connected again"],
  ])("integrations %j: %s", (accounts, label) => {
    expect(integrationsAttention(accounts)).toBe(label);
  });

  it.each([
    [{ streak_days: 4 }, undefined, "4"],
    [{ streak_days: 4 }, 9, "9"],
    [{ streak_days: 0 }, undefined, "-"],
    [{ streak_days: 5 }, 0, "-"],
  ])("the day streak of %j with the activity's %s is %s", (stats, current, shown) => {
    expect(statTiles(stats, current).tiles.at(-1)).toEqual(["Day streak", shown]);
  });

  it("names the month and year the member joined", () => {
    expect(statTiles({ member_since: "2025-03-09T12:00:00Z" }).since).toBe("Member since March 2025");
    expect(statTiles({ member_since: "soon" }).since).toBeNull();
  });

  it.each([
    [undefined, 3],
    [0, 0],
    [0.29, 1],
    [0.9, 5],
    [1.7, 5],
  ])("strength %s shows %i dots", (strength, dots) => {
    expect(strengthDots(strength)).toBe(dots);
  });

  it("labels every seventh day and the last one", () => {
    const days = Array.from({ length: 16 }, (_, i) => `2026-03-${String(i + 1).padStart(2, "0")}`);
    expect(days.map((d, i) => dayLabel(d, i, days.length)).filter(Boolean)).toEqual(["03-01", "03-08", "03-15", "Now"]);
  });
});
