import { describe, expect, it } from "vitest";
import { emptyText, highlightRuns, readSearchPage } from "./search";

describe("group search", () => {
  it("marks every match of the query in any letter case and keeps the text whole", () => {
    const cases: Array<[string, string, string]> = [
      ["Tango at the TANGO hall", "tango", "[Tango] at the [TANGO] hall"],
      ["aaa", "aa", "[aa]a"],
      ["no match", "x", "no match"],
      ["  spaced", " ", "  spaced"],
      ["", "a", ""],
      // Lowering "İ" gives two units: the marks after it stay on their own letters.
      ["İstanbul and İzmir", "zmir", "İstanbul and İ[zmir]"],
      ["İzmir", "i̇z", "[İz]mir"],
      ["İİ ab", "ab", "İİ [ab]"],
      ["Straße", "SSE", "Straße"],
    ];
    for (const [text, query, marked] of cases) {
      const runs = highlightRuns(text, query);
      expect(runs.map((r) => (r.match ? `[${r.text}]` : r.text)).join(""), `${text} / ${query}`).toBe(marked);
      expect(runs.map((r) => r.text).join("")).toBe(text);
    }
  });

  it("says what is empty: the kind's own text, people and channels always theirs, else no results for the query", () => {
    expect(emptyText("Pins", "")).toBe("Nothing pinned yet.");
    expect(emptyText("Media", "  ")).toBe("No pictures or clips yet.");
    expect(emptyText("Links", " docs ")).toBe('No results for "docs"');
    expect(emptyText("People", "zz")).toBe("Nobody here goes by that.");
    expect(emptyText("Channels", "zz")).toBe("No channel by that name.");
  });

  it("reads hits of a search and of a browse page, leaving out entries without an id", () => {
    expect(
      readSearchPage({
        items: [
          { id: "f1", message_id: "m1", channel_id: "c1", text: "", attachment: { filename: "a.png" } },
          { id: "m2:link:0", message_id: "m2", text: "https://x.test" },
          { text: "no id" },
        ],
        next_before: "m2:link:0",
      }),
    ).toEqual({
      hits: [
        { id: "f1", message_id: "m1", channel_id: "c1", text: "a.png" },
        { id: "m2:link:0", message_id: "m2", channel_id: null, text: "https://x.test" },
      ],
      before: "m2:link:0",
    });
    expect(readSearchPage({ results: [{ id: "m3", body: "hi" }] }).hits[0]).toMatchObject({ message_id: "m3" });
    expect(readSearchPage(null)).toEqual({ hits: [], before: null });
  });
});
