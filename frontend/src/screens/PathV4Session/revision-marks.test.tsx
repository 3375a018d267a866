import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { describe, expect, it } from "vitest";
import { prepareMath } from "../../ui/markdown/prepare-math";
import { carryRanges, revisionMarks, sideOf } from "../../lib/paths/revision-marks";
import { wordDiff } from "../../lib/paths/revisions";

/** Both sides of an edit as the review renders them, the marks' class left out for reading. */
function render(before: string, after: string, changesOnly = false): { before: string; after: string } {
  const pieces = wordDiff(before, after);
  const side = (which: "removed" | "added") => {
    const { text, ranges } = sideOf(pieces, which);
    const plugin = revisionMarks({ tag: which === "removed" ? "del" : "ins", text, ranges, changesOnly });
    const html = renderToStaticMarkup(
      <ReactMarkdown remarkPlugins={[remarkGfm, remarkMath, plugin]}>{prepareMath(text)}</ReactMarkdown>,
    );
    return html.replace(/ class="lp4-revision-mark"/g, "");
  };
  return { before: side("removed"), after: side("added") };
}

describe("a lesson edit's changes marked inside its rendered Markdown", () => {
  it.each([
    [
      "changed words inside a paragraph, the rest untouched",
      "Finer grounds extract faster.",
      "Smaller grounds extract much faster.",
      "<p><del>Finer</del> grounds extract faster.</p>",
      "<p><ins>Smaller</ins> grounds extract <ins>much </ins>faster.</p>",
    ],
    [
      "a change inside a link marks the whole link and shows its address",
      "See [the guide](https://a.test/g) now",
      "See [the manual](https://a.test/g) now",
      '<p>See <del><a href="https://a.test/g">the guide</a> (https://a.test/g)</del> now</p>',
      '<p>See <ins><a href="https://a.test/g">the manual</a> (https://a.test/g)</ins> now</p>',
    ],
    [
      "a changed address alone is seen",
      "Read [this](https://a.test/1).",
      "Read [this](https://a.test/2).",
      '<p>Read <del><a href="https://a.test/1">this</a> (https://a.test/1)</del>.</p>',
      '<p>Read <ins><a href="https://a.test/2">this</a> (https://a.test/2)</ins>.</p>',
    ],
    [
      "a change inside emphasis marks the whole emphasis",
      "a **big** cup",
      "a **huge** cup",
      "<p>a <del><strong>big</strong></del> cup</p>",
      "<p>a <ins><strong>huge</strong></ins> cup</p>",
    ],
    [
      "a change of a heading's level marks the heading's text where it grew",
      "# Grind",
      "## Grind",
      "<h1>Grind</h1>",
      "<h2><ins>Grind</ins></h2>",
    ],
    [
      "raw HTML stays text, marked where it changed",
      "Finer <b>grounds</b>",
      "Finer grounds",
      "<p>Finer <del>&lt;b&gt;</del>grounds<del>&lt;/b&gt;</del></p>",
      "<p>Finer grounds</p>",
    ],
    [
      "offsets follow the text through the renderer's escaping of a lone dollar",
      "It costs $5 and more",
      "It costs $5 and less",
      "<p>It costs $5 and <del>more</del></p>",
      "<p>It costs $5 and <ins>less</ins></p>",
    ],
  ])("%s", (_name, before, after, wantBefore, wantAfter) => {
    expect(render(before, after)).toEqual({ before: wantBefore, after: wantAfter });
  });

  it("keeps only the blocks holding a change when asked for changes only", () => {
    const shown = render(
      "Intro stays.\n\nThe grind is fine.\n\nOutro stays.",
      "Intro stays.\n\nThe grind is coarse.\n\nOutro stays.",
      true,
    );
    expect(shown).toEqual({
      before: "<p>The grind is <del>fine</del>.</p>",
      after: "<p>The grind is <ins>coarse</ins>.</p>",
    });
  });

  it("carries offsets through a rewritten copy of the text", () => {
    // "$5" becomes "\$5": everything after it moves one place on.
    expect(carryRanges("a $5 b", "a \\$5 b", [[5, 6]])).toEqual([[6, 7]]);
    expect(carryRanges("same", "same", [[0, 2]])).toEqual([[0, 2]]);
  });
});
