import { describe, expect, it } from "vitest";
import { buildJourneyItems, clusterWalkers, showsJourneySpine, type Walker } from "./journey";
import type { Checkpoint, Milestone, PathDetail } from "./records";
import { lesson, milestone, opening } from "./test-fixtures";

const detail = (
  checkpoints: Checkpoint[],
  outline: Milestone[],
  original_path_id: string | null = null,
): PathDetail => ({
  path: { id: "p1", goal_text: "cello", status: "active", outline, original_path_id },
  checkpoints,
});

const brief = (d: PathDetail, edition = false) =>
  buildJourneyItems(d, { edition }).map((i) => ({
    id: i.id,
    kicker: i.kicker,
    state: i.state,
    locked: i.locked,
    icon: i.icon,
  }));

describe("buildJourneyItems", () => {
  it("keeps only the first current item, and locks milestones after an unfinished opening", () => {
    expect(brief(detail([opening(), lesson("a", 1, 0)], [milestone(1, "current"), milestone(2, "current")]))).toEqual([
      { id: "open", kicker: "Opening lesson", state: "current", locked: false, icon: "book" },
      { id: "m1", kicker: "Stage 1", state: "pending", locked: true, icon: "lock" },
      { id: "m2", kicker: "Stage 2", state: "pending", locked: true, icon: "lock" },
    ]);
  });

  it("unlocks a milestone once everything before it is done; the first current milestone wins", () => {
    const d = detail(
      [opening({ status: "complete" }), lesson("a1", 1, 0, { status: "done" }), lesson("a2", 1, 1), lesson("b1", 2, 0)],
      [milestone(2, "current"), milestone(1, "current"), milestone(3, "pending")],
    );
    expect(brief(d, true)).toEqual([
      { id: "open", kicker: "Opening lesson", state: "done", locked: false, icon: "book" },
      { id: "m1", kicker: "Chapter I", state: "current", locked: false, icon: "flag" },
      { id: "m2", kicker: "Chapter II", state: "pending", locked: true, icon: "lock" },
      { id: "m3", kicker: "Chapter III", state: "pending", locked: true, icon: "lock" },
    ]);
  });

  it("makes the first pending milestone current when none is, after a done one", () => {
    const d = detail(
      [lesson("a", 1, 0, { status: "done" })],
      [milestone(1, "done"), milestone(2, "pending"), milestone(3, "pending")],
    );
    expect(brief(d).map((i) => [i.id, i.state, i.locked])).toEqual([
      ["m1", "done", false],
      ["m2", "current", false],
      ["m3", "pending", false],
    ]);
  });

  it("gives the opening its action by gate, and shows only the open lesson's lure", () => {
    const [first] = buildJourneyItems(detail([opening({ status: "done" })], []));
    expect(first).toMatchObject({ lure: null, action: { label: "Revisit", href: "/learn/v4/p1/session/open" } });
    const [preparing] = buildJourneyItems(detail([opening({ reading_ready: false })], []));
    expect(preparing).toMatchObject({ lure: "Lure open", action: undefined });

    const items = buildJourneyItems(
      detail([opening(), lesson("a1", 1, 0, { status: "done" }), lesson("a2", 1, 1)], [milestone(1, "current")]),
    );
    expect(items[0]!.action).toEqual({ label: "Continue", href: "/learn/v4/p1/session/open", primary: true });
    // The opening is open, so the milestone's lessons are all shut or done: no lure.
    expect(items[1]!.lessons.map((l) => [l.id, l.done, l.lure])).toEqual([
      ["a1", true, null],
      ["a2", false, null],
    ]);
    const later = buildJourneyItems(
      detail(
        [opening({ status: "complete" }), lesson("a1", 1, 0, { status: "done" }), lesson("a2", 1, 1)],
        [milestone(1, "current")],
      ),
    );
    expect(later[1]!.lessons.map((l) => l.lure)).toEqual([null, "Lure a2"]);
    expect(later[1]).toMatchObject({ number: 1, lure: "Summary 1", title: "Milestone 1" });
  });

  it("draws the spine except in the edition look, where a reader's own copy still has it", () => {
    expect(showsJourneySpine(detail([], []), {})).toBe(true);
    expect(showsJourneySpine(detail([], []), { edition: true })).toBe(false);
    expect(showsJourneySpine(detail([], [], "orig"), { edition: true })).toBe(true);
  });
});

describe("clusterWalkers", () => {
  const walker = (id: string, progress: number, state = "reading"): Walker => ({
    id,
    name: `Reader ${id}`,
    progress,
    state,
  });

  it("gathers readers at 10 % and 12 % into one marker and leaves 30 % alone", () => {
    const clusters = clusterWalkers([walker("c", 0.3), walker("a", 0.1), walker("b", 0.12)]);
    expect(clusters.map((c) => [c.position, c.walkers.map((w) => w.id), c.label])).toEqual([
      [0.1, ["a", "b"], "2 readers here"],
      [0.3, ["c"], "Reader c, reading"],
    ]);
  });

  it("measures from where the marker stands, not from its last reader", () => {
    const clusters = clusterWalkers([walker("a", 0.1), walker("b", 0.14), walker("c", 0.17)]);
    expect(clusters.map((c) => c.walkers.map((w) => w.id))).toEqual([["a", "b"], ["c"]]);
  });

  it("clamps progress into the path and shows three avatars with a count of the rest", () => {
    const clusters = clusterWalkers([
      walker("a", -2),
      walker("b", 0),
      walker("c", 0.01),
      walker("d", 0.02),
      walker("e", 7, ""),
    ]);
    expect(clusters).toHaveLength(2);
    expect(clusters[0]).toMatchObject({ position: 0, more: 1, label: "4 readers here" });
    expect(clusters[0]!.shown.map((w) => w.id)).toEqual(["a", "b", "c"]);
    expect(clusters[1]).toMatchObject({ position: 1, more: 0, label: "Reader e" });
  });
});
