import { describe, expect, it } from "vitest";
import type { Beat } from "./records";
import { isWordingChange, lessonRevisionStore, pairChanges, revisionBanner, wordDiff } from "./revisions";

const beat = (id: string, type: string, payload: Record<string, unknown> = {}): Beat => ({
  id,
  checkpoint_id: "c",
  type,
  order_index: 0,
  payload,
});

describe("revision changes", () => {
  it("pairs a run of removals with the following run of additions, position by position", () => {
    const a = beat("a", "teach", { markdown: "x" });
    const pairs = pairChanges([
      { before: a, after: { ...a } },
      { before: beat("r1", "teach"), after: null },
      { before: beat("r2", "check"), after: null },
      { before: null, after: beat("n1", "teach") },
      { before: null, after: beat("n2", "check") },
      { before: null, after: beat("n3", "recap") },
    ]);
    expect(pairs.map((p) => `${p.kind}:${p.before?.id ?? "-"}>${p.after?.id ?? "-"}`)).toEqual([
      "same:a>a",
      "changed:r1>n1",
      "changed:r2>n2",
      "changed:->n3",
    ]);
  });

  it("shows a teach beat's new wording as a text diff and a changed check as beats", () => {
    const wording = pairChanges([
      {
        before: beat("t", "teach", { markdown: "Grind fine." }),
        after: beat("t", "teach", { markdown: "Grind finer." }),
      },
    ]);
    expect(isWordingChange(wording[0]!)).toBe(true);
    const check = pairChanges([
      { before: beat("q", "check", { question_md: "Why?" }), after: beat("q", "check", { question_md: "How?" }) },
    ]);
    expect(isWordingChange(check[0]!)).toBe(false);
    const moreThanWords = pairChanges([
      {
        before: beat("t", "teach", { markdown: "a" }),
        after: beat("t", "teach", { markdown: "a", code: { source: "x" } }),
      },
    ]);
    expect(isWordingChange(moreThanWords[0]!)).toBe(false);
  });

  it("diffs words with white space kept, and marks both texts wholly changed past the time limit", () => {
    expect(wordDiff("Grind the beans fine.", "Grind the beans finer.").filter((p) => p.change !== "same")).toEqual([
      { text: "fine", change: "removed" },
      { text: "finer", change: "added" },
    ]);
    const long = (seed: number) => Array.from({ length: 4000 }, (_, i) => `w${(i * seed) % 997}`).join(" ");
    expect(wordDiff(long(7), long(13), 0)).toEqual([
      { text: long(7), change: "removed" },
      { text: long(13), change: "added" },
    ]);
  });
});

describe("the revision store and banner", () => {
  it("ignores a copy older than the one held", () => {
    const put = lessonRevisionStore.getState().put;
    put("c1", { id: "r", checkpoint_id: "c1", status: "ready", updated_at: "2026-12-02T09:00:05Z" });
    put("c1", { id: "r", checkpoint_id: "c1", status: "preparing", updated_at: "2026-12-02T09:00:01Z" });
    expect(lessonRevisionStore.getState().byCheckpoint.c1?.status).toBe("ready");
  });

  it.each([
    ["preparing", "preparing"],
    ["ready", "ready"],
    ["failed", "failed"],
    ["applied", null],
    ["dismissed", null],
    ["no_change", "nothing"],
  ])("status %s shows %s", (status, shown) => {
    expect(revisionBanner({ id: "r", checkpoint_id: "c", status })).toBe(shown);
  });
});
