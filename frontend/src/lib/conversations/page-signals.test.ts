import { describe, expect, it } from "vitest";
import { connectedConcernsPelloch, scopeMatches } from "./page-signals";

describe("data scopes after a reconnect", () => {
  it.each([
    ["pelloch", "pelloch", true],
    ["pelloch", "pelloch:c1", true],
    ["pelloch", "*", true],
    ["pelloch", "dm:c1", false],
    ["pelloch:c1", "pelloch", false],
    ["pelloch:c1", "pelloch:c2", false],
    ["community:*:emojis", "community:g1:emojis", true],
    ["pellochs", "pelloch", false],
  ])("wanted %s, changed %s → %s", (wanted, changed, expected) => {
    expect(scopeMatches(wanted, changed)).toBe(expected);
  });

  it.each([
    { name: "unknown changes", detail: { changed: null }, expected: true },
    { name: "no detail at all", detail: undefined, expected: true },
    { name: "nothing changed", detail: { changed: [] }, expected: false },
    { name: "another scope changed", detail: { changed: ["dm:c1"] }, expected: false },
    { name: "the assistant's scope changed", detail: { changed: ["dm:c1", "pelloch:c9"] }, expected: true },
  ])("$name → $expected", ({ detail, expected }) => {
    expect(connectedConcernsPelloch(detail)).toBe(expected);
  });
});
