import { describe, expect, it } from "vitest";
import { changeCounts, cutCaption, cutChipLabel, followLabel, type CutChoice } from "./cuts";
import type { Cut, CutsView } from "./records";

const date = () => "Nov 2, 2026";
const cut = (over: Partial<Cut>): Cut => ({
  id: "k",
  path_id: "lp-k",
  version: 2,
  user: { id: "u" },
  is_you: false,
  is_current: false,
  at: "2026-11-02T09:00:00Z",
  added: 0,
  removed: 0,
  changed: 0,
  diff: [{ op: "same", kind: "lesson", text: "Bowline" }],
  ...over,
});
const view = (cuts: Cut[], lines = [{ kind: "lesson", text: "Bowline" }]): CutsView => ({
  original: { author: { id: "a", display_name: "Grace" }, path_id: "lp-src", lines },
  cuts,
});
const original: CutChoice = { kind: "original" };
const of = (c: Cut): CutChoice => ({ kind: "cut", cut: c });

describe("the cuts of a taken-up path", () => {
  it.each([
    [original, "The original"],
    [of(cut({ is_you: true })), "Your cut · Nov 2, 2026"],
    [of(cut({ user: { id: "u", display_name: "Bo" } })), "Bo's cut"],
    [of(cut({ user: { id: "u", display_name: "Jess" } })), "Jess' cut"],
    [of(cut({})), "A reader's cut"],
  ])("chip %#: %s", (choice, label) => {
    expect(cutChipLabel(choice, date)).toBe(label);
  });

  it("counts changes, leaving out zeros", () => {
    expect(changeCounts({ added: 2, removed: 1, changed: 3 })).toBe("+2 −1 ~3");
    expect(changeCounts({ added: 0, removed: 4, changed: 0 })).toBe("−4");
  });

  it("captions the chosen version against the original", () => {
    const mine = cut({ is_you: true, is_current: true });
    expect(cutCaption(view([mine]), of(mine), date)).toBe(
      "Your cut · Nov 2, 2026, the plan you are walking against the plan Grace published.",
    );
    expect(cutCaption(view([mine]), original, date)).toBe("The plan Grace published, before anyone made it their own.");
  });

  it.each([
    [
      "the original while a cut is walked",
      view([cut({ is_you: true, is_current: true })]),
      original,
      "Follow the original",
    ],
    ["the original while it is walked", view([cut({})]), original, null],
    ["an empty original", view([cut({ is_current: true })], []), original, null],
    ["the reader's own cut", view([cut({ is_you: true })]), of(cut({ is_you: true })), "Go back to this"],
    ["another reader's cut", view([cut({})]), of(cut({})), "Follow this cut"],
    ["the cut being walked", view([cut({ is_current: true })]), of(cut({ is_current: true })), null],
    ["a cut with no rows", view([cut({ diff: [] })]), of(cut({ diff: [] })), null],
  ])("follow button for %s", (_, v, choice, label) => {
    expect(followLabel(v, choice)).toBe(label);
  });
});
