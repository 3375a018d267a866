/**
 * Highlights anchored to words, not positions. A passage is kept as its exact words plus up to
 * 32 characters of context each side, and found again in any rendering of the text (the reading
 * view, a PDF page's text layer, the original page in a frame) by a tolerant search.
 *
 * Plain DOM functions with no framework: the reader page and the frame script (built from this
 * same file) run identical copies. Text inside formulas (".katex") and inside a region marked
 * `data-no-annotate` is left out of the walk, unless a nearer element marks it `data-annotate`,
 * so it can neither be selected into an anchor nor painted.
 */

/** Context kept each side of a quote. */
export const CONTEXT_CHARS = 32;

export interface Segment {
  node: Text;
  /** Offset of the node's first character in the walk's text. */
  start: number;
  length: number;
}

export interface Walk {
  segments: Segment[];
  text: string;
}

export interface SelectionOffsets {
  start: number;
  end: number;
  quote: string;
}

export interface Anchor {
  exact: string;
  prefix: string | null;
  suffix: string | null;
}

export type HighlightKind = "pelloch" | "mine" | "community" | "public";

export interface PaintHighlight {
  id: string;
  kind: HighlightKind;
  exact: string;
  prefix: string | null;
  suffix: string | null;
  opened?: boolean;
}

function admitted(node: Text): boolean {
  const parent = node.parentElement;
  if (!parent) return false;
  if (parent.closest(".katex")) return false;
  const marker = parent.closest("[data-annotate], [data-no-annotate]");
  return !marker || !marker.hasAttribute("data-no-annotate");
}

/** The root's readable text nodes in document order, as one text with offsets. */
export function textWalk(root: Node): Walk {
  const doc = root.ownerDocument ?? (root as Document);
  const walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  const segments: Segment[] = [];
  let text = "";
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    const length = node.data.length;
    if (length === 0 || !admitted(node)) continue;
    segments.push({ node, start: text.length, length });
    text += node.data;
  }
  return { segments, text };
}

/** The walk offset of a boundary point, or null when it falls outside every segment's reach. */
function pointOffset(segments: Segment[], container: Node, offset: number): number | null {
  const doc = container.ownerDocument ?? (container as Document);
  const point = doc.createRange();
  point.setStart(container, offset);
  let total = 0;
  for (const segment of segments) {
    // -1: the segment's end lies before the point; 0: at it.
    if (point.comparePoint(segment.node, segment.length) <= 0) {
      total += segment.length;
      continue;
    }
    if (container === segment.node) total += offset;
    return total;
  }
  return total;
}

const SPACE = /\s/;

/** A range under the root as walk offsets trimmed to its words, or null when it holds none. */
export function selectionToOffsets(root: Node, range: Range, walk: Walk = textWalk(root)): SelectionOffsets | null {
  const a = pointOffset(walk.segments, range.startContainer, range.startOffset);
  const b = pointOffset(walk.segments, range.endContainer, range.endOffset);
  if (a === null || b === null) return null;
  let start = Math.min(a, b);
  let end = Math.max(a, b);
  while (start < end && SPACE.test(walk.text[start]!)) start++;
  while (end > start && SPACE.test(walk.text[end - 1]!)) end--;
  if (start >= end) return null;
  return { start, end, quote: walk.text.slice(start, end) };
}

/** The anchor of a selection: its words and up to 32 characters of context each side. */
export function anchorFor(text: string, selection: SelectionOffsets): Anchor {
  const prefix = text.slice(Math.max(0, selection.start - CONTEXT_CHARS), selection.start);
  const suffix = text.slice(selection.end, selection.end + CONTEXT_CHARS);
  return { exact: selection.quote, prefix: prefix || null, suffix: suffix || null };
}

interface Flat {
  flat: string;
  /** For each flat position, the offset in the original text. */
  map: number[];
}

/** Lower-cased, white space runs as one blank, leading white space dropped. */
function flatten(text: string): Flat {
  let flat = "";
  const map: number[] = [];
  let blank = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (SPACE.test(ch)) {
      if (flat.length === 0 || blank) continue;
      flat += " ";
      map.push(i);
      blank = true;
      continue;
    }
    blank = false;
    const lower = ch.toLowerCase();
    for (let k = 0; k < lower.length; k++) map.push(i);
    flat += lower;
  }
  return { flat, map };
}

const collapse = (text: string) => text.trim().replace(/\s+/g, " ").toLowerCase();

/** The quote as found in the text, then with Markdown marks and outer ellipses taken off. */
function needles(exact: string): { exact: string; cleaned: string; list: string[] } {
  const plain = collapse(exact);
  const cleaned = collapse(exact.replace(/[*_`#]/g, "").replace(/^[.\u2026\s]+|[.\u2026\s]+$/g, ""));
  const list = [plain, cleaned].filter((n, i, all) => n !== "" && all.indexOf(n) === i);
  return { exact: plain, cleaned, list };
}

function occurrences(haystack: string, needle: string): number[] {
  const found: number[] = [];
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) found.push(at);
  return found;
}

/** Characters in which two texts agree, counted from their ends backwards. */
function agreeBackwards(a: string, b: string): number {
  let n = 0;
  while (n < a.length && n < b.length && a[a.length - 1 - n] === b[b.length - 1 - n]) n++;
  return n;
}

function agreeForwards(a: string, b: string): number {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n++;
  return n;
}

function toOriginal(map: number[], start: number, length: number): [number, number] {
  return [map[start]!, map[start + length - 1]! + 1];
}

/**
 * Where an anchor lies in a text, as [start, end), or null. The exact words are looked for
 * first, then without Markdown marks and outer ellipses; of several occurrences the one whose
 * context agrees best wins (the first on a tie). A quote of more than four words that is not
 * found whole is found over the longest leading run of at least four of its words; last, the
 * text and the quote are compared with all white space removed.
 */
export function anchorToOffsets(text: string, anchor: Anchor): [number, number] | null {
  const { flat, map } = flatten(text);
  const { cleaned, list } = needles(anchor.exact);
  for (const needle of list) {
    const found = occurrences(flat, needle);
    if (found.length === 0) continue;
    let best = found[0]!;
    if (found.length > 1 && (anchor.prefix || anchor.suffix)) {
      const prefix = flatten(anchor.prefix ?? "").flat.trimEnd();
      const suffix = flatten(anchor.suffix ?? "").flat.trimStart();
      let bestScore = -1;
      for (const at of found) {
        const before = flat.slice(Math.max(0, at - prefix.length), at).trimEnd();
        const after = flat.slice(at + needle.length, at + needle.length + suffix.length).trimStart();
        const score = agreeBackwards(prefix, before) + agreeForwards(suffix, after);
        if (score > bestScore) {
          bestScore = score;
          best = at;
        }
      }
    }
    return toOriginal(map, best, needle.length);
  }
  const words = cleaned.split(" ").filter(Boolean);
  if (words.length > 4) {
    for (let n = words.length - 1; n >= 4; n--) {
      const run = words.slice(0, n).join(" ");
      const at = flat.indexOf(run);
      if (at >= 0) return toOriginal(map, at, run.length);
    }
  }
  const squeezedNeedle = cleaned.replace(/\s+/g, "");
  if (!squeezedNeedle) return null;
  let squeezed = "";
  const squeezedMap: number[] = [];
  for (let i = 0; i < flat.length; i++) {
    if (flat[i] === " ") continue;
    squeezed += flat[i];
    squeezedMap.push(map[i]!);
  }
  const at = squeezed.indexOf(squeezedNeedle);
  return at >= 0 ? toOriginal(squeezedMap, at, squeezedNeedle.length) : null;
}

/**
 * Wraps every piece of [start, end) in its own new mark, from a segment list taken before any
 * wrapping. Wrapping splits a text node, which keeps only the text before the wrapped piece, so
 * a piece that no longer fits its node (an overlapping highlight painted there first) is skipped.
 */
export function wrap(segments: Segment[], start: number, end: number, makeMark: () => HTMLElement): HTMLElement[] {
  const made: HTMLElement[] = [];
  for (const segment of segments) {
    const segmentEnd = segment.start + segment.length;
    if (segmentEnd <= start || segment.start >= end) continue;
    const from = Math.max(start, segment.start) - segment.start;
    const to = Math.min(end, segmentEnd) - segment.start;
    const node = segment.node;
    const parent = node.parentNode;
    if (!parent || to > node.length) continue;
    const piece = node.splitText(from);
    if (to - from < piece.length) piece.splitText(to - from);
    const mark = makeMark();
    parent.insertBefore(mark, piece);
    mark.appendChild(piece);
    made.push(mark);
  }
  return made;
}

/** Replaces every mark of the painting class under the root by its children. */
export function unwrap(root: ParentNode, paintingClass: string): void {
  const parents = new Set<Node>();
  for (const mark of Array.from(root.querySelectorAll(`mark.${paintingClass}`))) {
    const parent = mark.parentNode;
    if (!parent) continue;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}

export interface PaintStyle {
  /** The class every mark carries ("reader-mark" on the page). */
  paintingClass: string;
  /** The class of a kind ("reader-mark-" + kind on the page). */
  kindClass: (kind: HighlightKind) => string;
}

/**
 * Paints the highlights over the root: earlier marks are taken off, each highlight is found in
 * the text and wrapped back to front so the offsets of the earlier ones stay valid. Answers the
 * marks made for each highlight that was found.
 */
export function paintHighlights(
  root: HTMLElement,
  highlights: readonly PaintHighlight[],
  style: PaintStyle,
  activeId: string | null = null,
): Map<string, HTMLElement[]> {
  unwrap(root, style.paintingClass);
  const walk = textWalk(root);
  const placed: Array<{ highlight: PaintHighlight; start: number; end: number }> = [];
  for (const highlight of highlights) {
    const range = anchorToOffsets(walk.text, highlight);
    if (range) placed.push({ highlight, start: range[0], end: range[1] });
  }
  placed.sort((a, b) => b.start - a.start);
  const doc = root.ownerDocument;
  const marks = new Map<string, HTMLElement[]>();
  for (const { highlight, start, end } of placed) {
    const made = wrap(walk.segments, start, end, () => {
      const mark = doc.createElement("mark");
      mark.className = `${style.paintingClass} ${style.kindClass(highlight.kind)}`;
      if (highlight.opened) mark.classList.add("opened");
      if (highlight.id === activeId) mark.classList.add("active");
      mark.setAttribute("data-reader-id", highlight.id);
      return mark;
    });
    if (made.length > 0) marks.set(highlight.id, made);
  }
  return marks;
}

/** Moves the "active" class to the marks of one highlight without painting again. */
export function setActiveMarks(root: ParentNode, paintingClass: string, activeId: string | null): void {
  for (const mark of Array.from(root.querySelectorAll<HTMLElement>(`mark.${paintingClass}`)))
    mark.classList.toggle("active", activeId !== null && mark.getAttribute("data-reader-id") === activeId);
}

/** The marks of one highlight in document order. */
export function marksOf(root: ParentNode, paintingClass: string, id: string): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(`mark.${paintingClass}`)).filter(
    (m) => m.getAttribute("data-reader-id") === id,
  );
}
