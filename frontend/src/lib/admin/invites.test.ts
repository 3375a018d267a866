import { describe, expect, it } from "vitest";
import {
  bulkAddLine,
  likelyDuplicates,
  matchedRuns,
  mintCount,
  maxAccounts,
  shownCode,
  suggestLabels,
  type LabelUse,
} from "./invites";

const USAGE: LabelUse[] = [
  { label: "spring fair 2026", count: 9 },
  { label: "Brevanto 2", count: 5 },
  { label: "brevanto-2", count: 3 },
  { label: "fair spring", count: 2 },
  { label: "the springfair", count: 1 },
];

describe("label suggestions", () => {
  it.each([
    ["brevanto 2", ["Brevanto 2", "brevanto-2"]],
    ["spring fair", ["spring fair 2026", "fair spring", "the springfair"]],
    ["spr", ["spring fair 2026", "fair spring", "the springfair"]],
    ["fair", ["fair spring", "spring fair 2026", "the springfair"]],
    ["nothing", []],
  ])("%s → %j", (query, labels) => {
    expect(suggestLabels(USAGE, query).map((u) => u.label)).toEqual(labels);
  });

  it("an empty query gives the most used first, at most the limit", () => {
    expect(suggestLabels(USAGE, "", 2).map((u) => u.label)).toEqual(["spring fair 2026", "Brevanto 2"]);
  });

  it("labels with one normalised form group together, the largest total first", () => {
    const groups = likelyDuplicates([...USAGE, { label: "SPRING-fair 2026", count: 1 }]);
    expect(groups.map((g) => g.map((u) => u.label))).toEqual([
      ["spring fair 2026", "SPRING-fair 2026"],
      ["Brevanto 2", "brevanto-2"],
    ]);
  });
});

describe("the letters a suggestion marks", () => {
  // Marked runs in brackets.
  const marked = (label: string, query: string) =>
    matchedRuns(label, query)
      .map((r) => (r.hit ? `[${r.text}]` : r.text))
      .join("");
  it.each([
    ["Spring Fair", "fair spr", "[Spr]ing [Fair]"],
    ["brevanto-2", "Brevanto 2", "[brevanto]-[2]"],
    ["2026-2027", "2", "[2]0[2]6-[2]0[2]7"],
    ["anna", "an na", "[anna]"],
    ["abc", "", "abc"],
    ["İstanbul 2", "2", "İstanbul 2"],
  ])("%s with %j → %s", (label, query, shown) => {
    expect(marked(label, query)).toBe(shown);
  });
});

describe("codes, counts and the bulk add's result", () => {
  it.each([
    ["QVRABCD1234EFGH", "QVR-ABCD-1234-EFGH"],
    ["QVRabcd1234EFGH", "QVRabcd1234EFGH"],
    ["QVRABCD1234EFG", "QVRABCD1234EFG"],
    ["OPENDOOR", "OPENDOOR"],
  ])("%s shows as %s", (code, shown) => expect(shownCode(code)).toBe(shown));

  it.each([
    ["", 0, 0],
    ["x", 0, 0],
    ["0", 0, 0],
    ["3", 3, 3],
    ["250", 200, 250],
    ["20000", 200, 10_000],
  ])("count %j mints %i; limit %j is %i", (text, mint, limit) => {
    expect(mintCount(text)).toBe(mint);
    expect(maxAccounts(text)).toBe(limit);
  });

  it("names each kind of failure apart", () => {
    const failed = [{ reason: "community_full" }, { reason: "community_full" }, { reason: "banned" }];
    expect(bulkAddLine({ added: 4, already_members: 2, failed }, "Makers")).toBe(
      "Added 4 to Makers · 2 already in · 2 not added (group full) · 1 failed",
    );
    expect(bulkAddLine({ added: 1, already_members: 0, failed: [] }, "Makers")).toBe("Added 1 to Makers");
  });
});
