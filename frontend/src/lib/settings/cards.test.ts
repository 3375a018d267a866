import { describe, expect, it } from "vitest";
import { noMatchText, visibleGroups } from "./cards";

const shown = (query: string, hidden?: Set<string>) =>
  visibleGroups(query, hidden).map((g) => [g.group, g.cards.map((c) => c.id)]);

describe("settings search", () => {
  it.each([
    ["sms", [["Account", ["phone"]]]],
    ["  DARK ", [["Appearance", ["theme"]]]],
    ["account delete", [["Account", ["delete-account"]]]],
    // Every word must be found; the preview group counts as a word of the card.
    ["privacy coach", [["Privacy", ["lends"]]]],
    ["support", [["", ["report-issue"]]]],
    ["zzz", []],
  ])("%j shows %j", (query, expected) => {
    expect(shown(query)).toEqual(expected);
  });

  it("shows every group in page order with no query, leaving out what the layout hides", () => {
    const all = shown("");
    expect(all.map(([g]) => g)).toEqual(["Account", "Privacy", "Notifications", "Appearance", ""]);
    expect(all.flatMap(([, ids]) => ids)).toHaveLength(16);
    expect(shown("", new Set(["texture"]))[3]).toEqual(["Appearance", ["theme", "code-theme"]]);
    expect(shown("paper", new Set(["texture"]))).toEqual([]);
  });

  it("names the query in the no-match line", () => {
    expect(noMatchText(" zzz ")).toBe('No settings match "zzz".');
  });
});
