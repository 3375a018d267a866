import { describe, expect, it } from "vitest";
import { cacheVerdict, callsQuery } from "./llm-calls";

describe("the prompt-cache check in words", () => {
  it.each([
    [{ verdict: "read" }, "Cache read", ["Nothing changed, so the cache was read."]],
    [
      // Named in the check's own order, whatever order the answer gives; unknown parts left out.
      { verdict: "prompt_changed", changed: ["effort", "tools", "nonsense", "system"] },
      "Prompt changed",
      ["Changed: the tool list, the system text and the effort."],
    ],
    [
      { verdict: "prompt_changed", changed: ["history"] },
      "Prompt changed",
      [
        "Changed: the earlier messages.",
        "The earlier messages changed, or more than five were added, so the cache could not reach them.",
      ],
    ],
    [{ verdict: "expired" }, "Cache expired", ["Nothing in the prompt changed. The cache ran out before this call."]],
    [{ verdict: "unexplained" }, "Unexplained miss", ["Nothing logged here changed, but the cache still missed."]],
    [
      { verdict: "first" },
      "First call",
      ["The first logged call in this conversation, so there is nothing to compare."],
    ],
    [null, "No fingerprints", ["No fingerprints for this call. Only a turn's first call logs them, on newer calls."]],
  ])("%j → %s", (answer, title, lines) => {
    expect(cacheVerdict(answer)).toEqual({ title, lines });
  });
});

describe("which calls a breakdown row lists", () => {
  const base = {
    since: "2026-03-02T00:00:00.000Z",
    until: "2026-03-09T00:00:00.000Z",
    filters: [{ dimension: "provider", value: "openai", label: "openai" }],
  };
  const pairs = (q: URLSearchParams) => [...q].filter(([k]) => k !== "tz");
  it.each([
    ["no grouping: the range and the filters", {}, [["provider", "openai"]]],
    [
      "a row: its own value as one more filter",
      { row: { dimension: "model", key: "gpt-m", shownKeys: ["gpt-m", "gpt-s"] } },
      [
        ["provider", "openai"],
        ["model", "gpt-m"],
      ],
    ],
    [
      "the Other row: every value but the rows shown on their own",
      { row: { dimension: "model", key: "__other__", shownKeys: ["gpt-m", "__other__", "gpt-s"] } },
      [
        ["provider", "openai"],
        ["exclude_dimension", "model"],
        ["exclude", "gpt-m"],
        ["exclude", "gpt-s"],
      ],
    ],
  ] as const)("%s", (_name, extra, rest) => {
    const q = callsQuery({ ...base, ...extra });
    expect(pairs(q)).toEqual([["since", base.since], ["until", base.until], ...rest]);
  });
});
