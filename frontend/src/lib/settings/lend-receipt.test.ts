import { describe, expect, it } from "vitest";
import { lendScopes, toolLabel, lendUseDetails } from "./lend-receipt";

describe("a lend's receipt", () => {
  it.each([
    ["gmail_send_draft", "Gmail", "Send draft"],
    ["google_calendar_list_events", "Google Calendar", "List events"],
    ["search_threads", "Gmail", "Search threads"],
  ])("labels %s of %s as %s", (tool, app, label) => {
    expect(toolLabel(tool, app)).toBe(label);
  });

  it("names its limits, or anywhere when it has none", () => {
    expect(
      lendScopes({ places: [{ id: "c1", label: "#general" }], inputs: { label: ["work", "school"], to: [] } }),
    ).toEqual(["Only in #general", "Only label: work, school"]);
    expect(lendScopes({ places: [], inputs: {} })).toEqual(["Anywhere in your account"]);
  });

  it("words a use: its outcome, the note for an ask, three inputs at most cut to 80 characters", () => {
    const at = "2026-03-01T00:00:00Z";
    expect(
      lendUseDetails({
        tool: "t",
        outcome: "asked",
        created_at: at,
        tool_input: { a: "x", b: 2, c: true, d: "y", e: "z" },
      }),
    ).toEqual({
      outcome: "Asked you",
      note: " · Sent to you for an OK",
      inputs: "x · 2 · y",
    });
    expect(
      lendUseDetails({ tool: "t", outcome: "ran", created_at: at, tool_input: { q: "q".repeat(100) } }).inputs,
    ).toHaveLength(80);
    expect(lendUseDetails({ tool: "t", outcome: "failed", created_at: at }).outcome).toBe("Failed");
  });
});
