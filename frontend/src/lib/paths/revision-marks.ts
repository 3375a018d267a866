/**
 * A lesson edit's word diff drawn inside the rendered Markdown: the changed ranges of one side's
 * text become `del` (before) or `ins` (after) elements around the words they cover. A change that
 * touches a link, emphasis, code or a formula marks that whole element (a link then shows its
 * address in parentheses, so a changed address is seen), and a change that lies only in a block's
 * syntax marks the whole block's content. With `changesOnly`, the blocks without a change drop out.
 */
import { diffChars } from "diff";
import type { WordPiece } from "./revisions";

export type Range = readonly [start: number, end: number];

/** One side of a word diff: its text and the ranges of it that changed. */
export function sideOf(pieces: WordPiece[], side: "removed" | "added"): { text: string; ranges: Range[] } {
  let text = "";
  const ranges: Range[] = [];
  for (const piece of pieces) {
    if (piece.change !== "same" && piece.change !== side) continue;
    const start = text.length;
    text += piece.text;
    if (piece.change === side && piece.text.length > 0) ranges.push([start, text.length]);
  }
  return { text, ranges };
}

/**
 * Offsets of `original` carried into `changed`, a lightly rewritten copy of it (the renderer
 * escapes stray dollars and rewrites formula delimiters before parsing).
 */
export function carryRanges(original: string, changed: string, ranges: Range[]): Range[] {
  if (original === changed || ranges.length === 0) return ranges;
  // Where each offset of the original lands in the copy.
  const to = new Array<number>(original.length + 1);
  let a = 0;
  let b = 0;
  for (const part of diffChars(original, changed)) {
    const n = part.value.length;
    if (part.added) b += n;
    else if (part.removed) for (let i = 0; i < n; i++) to[a++] = b;
    else for (let i = 0; i < n; i++) to[a++] = b++;
  }
  to[a] = b;
  return ranges.map(([s, e]) => [to[s]!, Math.max(to[s]!, to[e]!)] as const);
}

interface MdNode {
  type: string;
  value?: string;
  url?: string;
  children?: MdNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
  data?: { hName?: string; hProperties?: Record<string, unknown> };
}

/** Elements marked as a whole when a change touches them. */
const WHOLE = new Set([
  "link",
  "linkReference",
  "image",
  "imageReference",
  "emphasis",
  "strong",
  "delete",
  "inlineCode",
  "inlineMath",
  "code",
  "math",
  "html",
  "footnoteReference",
]);
/** Blocks whose content is marked whole when only their syntax changed. */
const TEXT_BLOCKS = new Set(["paragraph", "heading", "tableCell"]);

const span = (node: MdNode): Range | null => {
  const s = node.position?.start.offset;
  const e = node.position?.end.offset;
  return typeof s === "number" && typeof e === "number" ? [s, e] : null;
};

/** The given ranges' parts that fall inside [start, end), in order. */
const within = (ranges: Range[], start: number, end: number): Range[] =>
  ranges
    .filter(([s, e]) => s < end && e > start)
    .map(([s, e]) => [Math.max(s, start), Math.min(e, end)] as const)
    .filter(([s, e]) => e > s);

function mark(tag: "del" | "ins", children: MdNode[]): MdNode {
  return { type: "revisionMark", children, data: { hName: tag, hProperties: { className: ["lp4-revision-mark"] } } };
}

/** The remark plugin for one side: `ranges` are offsets into `text`, the Markdown as written. */
export function revisionMarks(options: { tag: "del" | "ins"; text: string; ranges: Range[]; changesOnly: boolean }) {
  const { tag, text, changesOnly } = options;
  return () => (tree: MdNode, file: { value?: unknown }) => {
    const source = String(file.value ?? "");
    const ranges = carryRanges(text, source, options.ranges);
    // Marks inside `parent`; true when anything was marked.
    const walk = (parent: MdNode): boolean => {
      const children = parent.children ?? [];
      const out: MdNode[] = [];
      let marked = false;
      for (const child of children) {
        const at = span(child);
        const hits = at ? within(ranges, at[0], at[1]) : [];
        if (!at || hits.length === 0) {
          out.push(child);
          continue;
        }
        if (child.type === "text" && typeof child.value === "string") {
          // The node's text may differ from its source by escapes and entities.
          const value = child.value;
          const local = hits.map(([s, e]) => [s - at[0], e - at[0]] as const);
          let from = 0;
          for (const [s, e] of carryRanges(source.slice(at[0], at[1]), value, local)) {
            if (e <= s) continue;
            if (s > from) out.push({ type: "text", value: value.slice(from, s) });
            out.push(mark(tag, [{ type: "text", value: value.slice(s, e) }]));
            from = e;
          }
          if (from < value.length) out.push({ type: "text", value: value.slice(from) });
          marked = true;
        } else if (WHOLE.has(child.type)) {
          const address = (child.type === "link" || child.type === "image") && child.url ? ` (${child.url})` : "";
          out.push(mark(tag, address ? [child, { type: "text", value: address }] : [child]));
          marked = true;
        } else {
          const inner = walk(child);
          if (!inner && TEXT_BLOCKS.has(child.type) && child.children?.length) {
            child.children = [mark(tag, child.children)];
          }
          out.push(child);
          marked = true;
        }
      }
      parent.children = out;
      return marked;
    };
    walk(tree);
    if (changesOnly) {
      tree.children = (tree.children ?? []).filter((block) => {
        const at = span(block);
        return at !== null && within(ranges, at[0], at[1]).length > 0;
      });
    }
  };
}
