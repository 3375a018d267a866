import { beforeEach, describe, expect, it } from "vitest";
import {
  anchorFor,
  anchorToOffsets,
  paintHighlights,
  selectionToOffsets,
  setActiveMarks,
  textWalk,
  unwrap,
  type Anchor,
  type PaintHighlight,
} from "./anchoring";

const STYLE = { paintingClass: "reader-mark", kindClass: (k: string) => `reader-mark-${k}` };

function article(html: string): HTMLElement {
  document.body.innerHTML = `<article>${html}</article>`;
  return document.querySelector("article")!;
}

/** What each highlight's marks cover, in document order. */
function painted(root: HTMLElement): Array<[string, string]> {
  return Array.from(root.querySelectorAll("mark")).map((m) => [m.getAttribute("data-reader-id")!, m.textContent!]);
}

const highlight = (id: string, anchor: Partial<Anchor> & { exact: string }, kind = "mine"): PaintHighlight => ({
  id,
  kind: kind as PaintHighlight["kind"],
  prefix: null,
  suffix: null,
  ...anchor,
});

beforeEach(() => {
  document.body.innerHTML = "";
});

describe("textWalk", () => {
  it("leaves out formulas and no-annotate regions, unless a nearer element re-admits the text", () => {
    const root = article(
      '<p>Alpha <span class="katex">x^2</span>beta</p>' +
        "<div data-no-annotate>hidden <span data-annotate>back</span></div><p>gamma</p>",
    );
    expect(textWalk(root).text).toBe("Alpha betabackgamma");
  });
});

describe("anchorToOffsets", () => {
  const text = "The tide turns. Later the tide turns again, and the tide turns at dusk.";
  it.each([
    ["the first occurrence without context", { exact: "the tide turns" }, 0],
    ["the occurrence whose prefix agrees", { exact: "tide turns", prefix: "Later the " }, 26],
    ["the occurrence whose suffix agrees", { exact: "tide turns", suffix: " at dusk." }, 52],
    ["the first one on a tie", { exact: "tide turns", prefix: "zzz", suffix: "qqq" }, 4],
  ])("a repeated quote: %s", (_name, anchor, start) => {
    const found = anchorToOffsets(text, { prefix: null, suffix: null, ...anchor });
    expect(found?.[0]).toBe(start);
  });

  it.each([
    ["Markdown asterisks", "the **bold** claim", "the bold claim"],
    ["underscores and backticks", "a _quiet_ `code` word", "a quiet code word"],
    ["surrounding ellipses", "…the middle part...", "the middle part"],
    ["other line breaks and spacing", "one\n  two   three", "one two three"],
    ["no spacing at all", "onetwothree", "one two three"],
    ["a different case", "ONE Two", "one two"],
  ])("finds a quote despite %s", (_name, exact, expected) => {
    const body = `Before. ${expected.replace(/ /g, "  \n")} after.`;
    const found = anchorToOffsets(body, { exact, prefix: null, suffix: null });
    expect(found && body.slice(found[0], found[1]).replace(/\s+/g, " ")).toBe(expected);
  });

  it("falls back to the longest leading run of at least four words of a longer quote", () => {
    const body = "we sail the open sea tonight under stars";
    const found = anchorToOffsets(body, { exact: "we sail the open sea at dawn", prefix: null, suffix: null });
    expect(found && body.slice(...found)).toBe("we sail the open sea");
    expect(anchorToOffsets("we sail the sea", { exact: "we sail the ocean", prefix: null, suffix: null })).toBeNull();
  });

  it("answers null for words that are not in the text", () => {
    expect(anchorToOffsets("nothing here", { exact: "elsewhere", prefix: null, suffix: null })).toBeNull();
  });
});

describe("selection to offsets and back", () => {
  it("trims a selection to its words and keeps 32 characters of context each side", () => {
    const root = article(
      "<p>A long opening sentence that runs on for a while. </p><p>  The chosen words  </p><p>and a closing line that is long enough too.</p>",
    );
    const range = document.createRange();
    const second = root.querySelectorAll("p")[1]!.firstChild!;
    range.setStart(second, 0);
    range.setEnd(second, second.textContent!.length);
    const walk = textWalk(root);
    const offsets = selectionToOffsets(root, range, walk)!;
    expect(offsets.quote).toBe("The chosen words");
    const anchor = anchorFor(walk.text, offsets);
    expect(anchor.prefix).toBe(walk.text.slice(offsets.start - 32, offsets.start));
    expect(anchor.prefix).toHaveLength(32);
    expect(anchor.suffix).toHaveLength(32);
    expect(anchorToOffsets(walk.text, anchor)).toEqual([offsets.start, offsets.end]);
  });

  it("gives nothing for white space only or for text in a formula", () => {
    const root = article('<p>word   <span class="katex">e=mc2</span>   word</p>');
    const p = root.querySelector("p")!;
    const range = document.createRange();
    range.setStart(p.firstChild!, 4);
    range.setEnd(p.lastChild!, 2);
    expect(selectionToOffsets(root, range)).toBeNull();
  });

  it("gives no context at the edges of the text", () => {
    const root = article("<p>only words</p>");
    const range = document.createRange();
    range.selectNodeContents(root);
    const walk = textWalk(root);
    expect(anchorFor(walk.text, selectionToOffsets(root, range, walk)!)).toEqual({
      exact: "only words",
      prefix: null,
      suffix: null,
    });
  });
});

describe("painting", () => {
  it("paints a repeated quote where its context agrees, across element boundaries", () => {
    const root = article("<p>the <em>red</em> door. Behind the <em>red</em> door, a key.</p>");
    const marks = paintHighlights(root, [highlight("n1", { exact: "red door", prefix: "Behind the " })], STYLE);
    expect(painted(root)).toEqual([
      ["n1", "red"],
      ["n1", " door"],
    ]);
    expect(marks.get("n1")![0]!.closest("p")!.textContent).toContain("Behind");
    expect(root.textContent).toBe("the red door. Behind the red door, a key.");
    // The second occurrence, not the first.
    expect(root.querySelectorAll("em")[0]!.querySelector("mark")).toBeNull();
  });

  it("paints highlights that share a text node, and of two overlapping there only the later one", () => {
    const root = article("<p>one two three four five six</p>");
    paintHighlights(
      root,
      [highlight("a", { exact: "one two" }), highlight("b", { exact: "four five" }, "pelloch")],
      STYLE,
    );
    expect(painted(root)).toEqual([
      ["a", "one two"],
      ["b", "four five"],
    ]);
    paintHighlights(root, [highlight("a", { exact: "two three four" }), highlight("b", { exact: "three" })], STYLE);
    expect(painted(root)).toEqual([["b", "three"]]);
  });

  it("does not paint inside a no-annotate region and repaints without leftovers", () => {
    const root = article("<p>open text</p><p data-no-annotate>closed text</p>");
    paintHighlights(root, [highlight("x", { exact: "closed text" }), highlight("y", { exact: "open" })], STYLE);
    expect(painted(root)).toEqual([["y", "open"]]);
    paintHighlights(root, [highlight("y", { exact: "text" })], STYLE);
    expect(painted(root)).toEqual([["y", "text"]]);
    unwrap(root, "reader-mark");
    expect(root.innerHTML).toBe('<p>open text</p><p data-no-annotate="">closed text</p>');
    expect(root.querySelector("p")!.childNodes).toHaveLength(1);
  });

  it("marks kind, opened and active, and moves active without repainting", () => {
    const root = article("<p>alpha beta gamma</p>");
    paintHighlights(
      root,
      [
        { ...highlight("a", { exact: "alpha" }, "pelloch"), opened: true },
        highlight("g", { exact: "gamma" }, "community"),
      ],
      STYLE,
      "a",
    );
    const [a, g] = Array.from(root.querySelectorAll("mark"));
    expect(a!.className).toBe("reader-mark reader-mark-pelloch opened active");
    expect(g!.className).toBe("reader-mark reader-mark-community");
    setActiveMarks(root, "reader-mark", "g");
    const after = Array.from(root.querySelectorAll("mark"));
    expect(after[0]).toBe(a);
    expect(a!.classList.contains("active")).toBe(false);
    expect(g!.classList.contains("active")).toBe(true);
  });
});
