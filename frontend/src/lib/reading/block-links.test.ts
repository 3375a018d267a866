import type { Heading, Link, Root } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { describe, expect, it } from "vitest";
import { blockLabel, remarkPdfBlockLinks } from "./block-links";

function run(markdown: string): Root {
  const processor = unified().use(remarkParse).use(remarkGfm).use(remarkPdfBlockLinks);
  return processor.runSync(processor.parse(markdown)) as Root;
}

const text = (node: { children?: unknown[]; value?: string }): string =>
  node.value ?? (node.children ?? []).map((c) => text(c as never)).join("");

function headingIds(tree: Root): Array<[string, unknown]> {
  const out: Array<[string, unknown]> = [];
  visit(tree, "heading", (h: Heading) => {
    out.push([text(h), (h.data?.hProperties as Record<string, unknown> | undefined)?.id]);
  });
  return out;
}

function links(tree: Root): string[] {
  const out: string[] = [];
  visit(tree, "link", (l: Link) => {
    out.push(`${text(l)} → ${l.url}`);
  });
  return out;
}

const TOC = [
  "## Contents",
  "",
  "| Section | Page |",
  "| --- | --- |",
  '| <a href="#block-1-2">1. Intro</a> | 1 |',
  '| <a href="#block-2-5">Methods &amp; Data</a> | iv |',
  "",
].join("\n");

describe("blockLabel", () => {
  it.each([
    ["1. Intro", "1 intro"],
    ["  Methods — & Data!", "methods data"],
    ["Éclair 2", "éclair 2"],
  ])("%s → %s", (given, label) => {
    expect(blockLabel(given)).toBe(label);
  });
});

describe("remarkPdfBlockLinks", () => {
  it("makes cell anchors links and gives their headings the targets as ids", () => {
    const tree = run(`${TOC}\n## 1. Intro\n\nText.\n\n## Methods & Data\n\nMore.`);
    expect(links(tree)).toEqual(["1. Intro → #block-1-2", "Methods & Data → #block-2-5"]);
    expect(headingIds(tree)).toEqual([
      ["Contents", undefined],
      ["1. Intro", "block-1-2"],
      ["Methods & Data", "block-2-5"],
    ]);
  });

  it("leaves anchors outside cells, to other targets, or with raw HTML inside as they are", () => {
    const tree = run(
      [
        '<a href="#block-1-2">Loose</a>',
        "",
        "| A | B |",
        "| --- | --- |",
        '| <a href="#top">Top</a> | 1 |',
        '| <a href="#block-3-1"><b>Bold</b></a> | 2 |',
      ].join("\n"),
    );
    expect(links(tree)).toEqual([]);
  });

  it("matches a repeated label only between the neighbours' headings", () => {
    const tree = run(
      [
        "| S | P |",
        "| --- | --- |",
        '| <a href="#block-1-1">Alpha</a> | 1 |',
        '| <a href="#block-2-1">Notes</a> | 2 |',
        '| <a href="#block-3-1">Beta</a> | 3 |',
        '| <a href="#block-4-1">Notes</a> | 4 |',
        "",
        "## Alpha",
        "## Notes",
        "## Beta",
        "## Notes",
      ].join("\n"),
    );
    expect(headingIds(tree)).toEqual([
      ["Alpha", "block-1-1"],
      ["Notes", "block-2-1"],
      ["Beta", "block-3-1"],
      ["Notes", "block-4-1"],
    ]);
  });

  it("drops the contents only when each of its links also stands elsewhere", () => {
    const kept = run(`${TOC}\n## 1. Intro\n\nText.`);
    expect(headingIds(kept).map(([t]) => t)).toEqual(["Contents", "1. Intro"]);

    const elsewhere =
      '\n\nSee <a href="#block-1-2">x</a>.\n\n| Also | |\n| --- | --- |\n| <a href="#block-1-2">1. Intro</a> | <a href="#block-2-5">Methods &amp; Data</a> |\n';
    const dropped = run(`${TOC}${elsewhere}\n## 1. Intro\n\nText.`);
    expect(headingIds(dropped).map(([t]) => t)).toEqual(["1. Intro"]);
    expect(links(dropped)).toEqual(["1. Intro → #block-1-2", "Methods & Data → #block-2-5"]);
  });
});
