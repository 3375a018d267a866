import { describe, expect, it } from "vitest";
import {
  normalisedLinks,
  sourceKind,
  sourceLabel,
  waitForIdentity,
  type IdentitySeed,
  type LookupClock,
} from "./identity";

const seed = (extra: Partial<IdentitySeed>): IdentitySeed => ({
  found: false,
  pending: false,
  confidence: 0,
  summary: null,
  sources: [],
  facts: [],
  ...extra,
});

/** A clock that moves only when the wait sleeps. */
function manualClock(): LookupClock & { slept: number[] } {
  let now = 0;
  const slept: number[] = [];
  return {
    slept,
    now: () => now,
    sleep: async (ms) => {
      slept.push(ms);
      now += ms;
    },
  };
}

describe("waiting for the lookup", () => {
  it("asks every 700 ms while pending and ends at the match", async () => {
    const answers = [seed({ pending: true }), seed({ pending: true }), seed({ found: true, summary: "s" })];
    const clock = manualClock();
    const outcome = await waitForIdentity("s1", new AbortController().signal, async () => answers.shift()!, clock);
    expect(outcome).toMatchObject({ kind: "match", seed: { summary: "s" } });
    expect(clock.slept).toEqual([700, 700]);
  });

  it("gives up after 45 s still pending", async () => {
    const clock = manualClock();
    let reads = 0;
    const outcome = await waitForIdentity(
      "s1",
      new AbortController().signal,
      async () => (reads++, seed({ pending: true })),
      clock,
    );
    expect(outcome).toEqual({ kind: "links", reason: "still_pending" });
    expect(clock.now()).toBeLessThanOrEqual(45_000);
    expect(reads).toBe(Math.floor(45_000 / 700) + 1);
  });

  it("ends as not found when nothing was found or the read failed", async () => {
    const signal = new AbortController().signal;
    expect(await waitForIdentity("s1", signal, async () => seed({}), manualClock())).toEqual({
      kind: "links",
      reason: "not_found",
    });
    expect(await waitForIdentity("s1", signal, () => Promise.reject(new Error("500")), manualClock())).toEqual({
      kind: "links",
      reason: "not_found",
    });
  });
});

describe("links", () => {
  it("drops blanks, keeps four and gives bare addresses https", () => {
    expect(normalisedLinks([" github.com/me ", "", "http://a.example", "b.example", "c.example", "d.example"])).toEqual(
      ["https://github.com/me", "http://a.example", "https://b.example", "https://c.example"],
    );
  });

  it.each([
    ["https://www.linkedin.com/in/me", "linkedin", "linkedin.com/in/me"],
    ["https://twitter.com/me", "x", "twitter.com/me"],
    ["https://github.com/me", "github", "github.com/me"],
    ["https://example.org/", "web", "example.org"],
    [`https://example.org/${"a".repeat(60)}`, "web", `example.org/${"a".repeat(35)}…`],
  ])("%s is a %s source labelled %s", (address, kind, label) => {
    expect(sourceKind(address)).toBe(kind);
    expect(sourceLabel(address)).toBe(label);
    expect(sourceLabel(address).length).toBeLessThanOrEqual(48);
  });
});
