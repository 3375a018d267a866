/**
 * A remark step for text converted from a PDF. The conversion writes the document's contents as
 * tables whose cells hold raw anchors to "#block-<page>-<n>"; this step makes them links, gives
 * the headings they point at those ids, and drops the contents tables when every one of their
 * links also stands elsewhere in the text (the text then keeps its own navigation).
 */
import type { Heading, Link, Nodes, Parent, PhrasingContent, Root, RootContent, Table } from "mdast";

const BLOCK = /^#block-\d+-\d+$/;
const OPEN_ANCHOR = /^<a\s+href\s*=\s*(["'])(#block-\d+-\d+)\1\s*>$/i;
const CLOSE_ANCHOR = /^<\/a\s*>$/i;
const PAGE_NUMBER = /^(\d+|[ivxlcdm]+)$/i;
const CONTENTS_LABELS = new Set(["contents", "table of contents"]);

/** Lower-cased, every run of characters that are not letters or digits one blank, trimmed. */
export function blockLabel(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();
}

function textOf(node: Nodes): string {
  if ("value" in node && node.type !== "html") return node.value;
  if ("children" in node) return (node.children as Nodes[]).map(textOf).join("");
  return "";
}

function contains(node: Nodes, test: (n: Nodes) => boolean): boolean {
  if (test(node)) return true;
  return "children" in node && (node.children as Nodes[]).some((c) => contains(c, test));
}

/** Raw anchors to a block inside table cells become links, when nothing raw or linked is inside. */
function linkAnchors(node: Nodes, inCell = false): void {
  if (!("children" in node)) return;
  const children = node.children as Nodes[];
  const cell = inCell || node.type === "tableCell";
  if (cell) {
    for (let i = 0; i < children.length; i++) {
      const open =
        children[i]!.type === "html" ? OPEN_ANCHOR.exec((children[i] as { value: string }).value.trim()) : null;
      if (!open) continue;
      const end = children.findIndex((c, j) => j > i && c.type === "html" && CLOSE_ANCHOR.test(c.value.trim()));
      if (end < 0) continue;
      const inner = children.slice(i + 1, end);
      if (inner.some((c) => contains(c, (n) => n.type === "html" || n.type === "link"))) continue;
      const link: Link = { type: "link", url: open[2]!, children: inner as PhrasingContent[] };
      children.splice(i, end - i + 1, link);
    }
  }
  for (const child of children) linkAnchors(child, cell);
}

interface Found {
  order: number;
}
interface FoundLink extends Found {
  url: string;
  label: string;
}
interface FoundHeading extends Found {
  node: Heading;
  label: string;
}

function collect(root: Root): { links: FoundLink[]; headings: FoundHeading[] } {
  const links: FoundLink[] = [];
  const headings: FoundHeading[] = [];
  const seen = new Set<string>();
  let order = 0;
  const walk = (node: Nodes) => {
    order += 1;
    if (node.type === "link" && BLOCK.test(node.url) && !seen.has(node.url)) {
      seen.add(node.url);
      links.push({ order, url: node.url, label: blockLabel(textOf(node)) });
    }
    if (node.type === "heading" && !contains(node, (n) => n.type === "link"))
      headings.push({ order, node, label: blockLabel(textOf(node)) });
    if ("children" in node) for (const child of node.children as Nodes[]) walk(child);
  };
  walk(root);
  return { links, headings };
}

/** Gives each block link's heading the link's target as id, where the match is certain. */
function matchHeadings(root: Root): void {
  const { links, headings } = collect(root);
  const matched = new Map<FoundLink, FoundHeading>();
  const linkLabels = new Map<string, number>();
  for (const link of links) linkLabels.set(link.label, (linkLabels.get(link.label) ?? 0) + 1);
  const candidates = (link: FoundLink) => headings.filter((h) => h.label === link.label && link.label !== "");
  for (const link of links) {
    const options = candidates(link);
    if (options.length === 1 && options[0]!.order > link.order && linkLabels.get(link.label) === 1)
      matched.set(link, options[0]!);
  }
  links.forEach((link, i) => {
    if (matched.has(link)) return;
    let after = -Infinity;
    for (let j = i - 1; j >= 0; j--) {
      const h = matched.get(links[j]!);
      if (h) {
        after = h.order;
        break;
      }
    }
    let before = Infinity;
    for (let j = i + 1; j < links.length; j++) {
      const h = matched.get(links[j]!);
      if (h) {
        before = h.order;
        break;
      }
    }
    const options = candidates(link).filter((h) => h.order > after && h.order < before);
    if (options.length === 1) matched.set(link, options[0]!);
  });
  for (const [link, heading] of matched) {
    const data = (heading.node.data ??= {});
    const properties = (data.hProperties ??= {}) as Record<string, unknown>;
    properties.id ??= link.url.slice(1);
  }
}

function blockUrls(node: Nodes, out: string[] = []): string[] {
  if (node.type === "link" && BLOCK.test(node.url)) out.push(node.url);
  if ("children" in node) for (const child of node.children as Nodes[]) blockUrls(child, out);
  return out;
}

/** A table of contents: block links, at least two rows, and all but one of its rows text + page. */
function isContentsTable(node: RootContent): node is Table {
  if (node.type !== "table" || blockUrls(node).length === 0) return false;
  const rows = node.children.filter((row) => textOf(row).trim() !== "");
  if (rows.length < 2) return false;
  const paged = rows.filter(
    (row) =>
      row.children.length === 2 &&
      textOf(row.children[0]!).trim() !== "" &&
      PAGE_NUMBER.test(textOf(row.children[1]!).trim()),
  );
  return paged.length >= rows.length - 1;
}

/** Drops a contents heading and the contents tables after it when their links stand elsewhere too. */
function dropContents(root: Root): void {
  const children = root.children;
  for (let i = 0; i < children.length; i++) {
    const node = children[i]!;
    if (node.type !== "heading" || !CONTENTS_LABELS.has(blockLabel(textOf(node)))) continue;
    let end = i + 1;
    while (end < children.length && isContentsTable(children[end]!)) end++;
    if (end === i + 1) continue;
    const removed = children.slice(i + 1, end).flatMap((t) => blockUrls(t));
    const rest: string[] = [];
    children.forEach((c, j) => {
      if (j < i || j >= end) blockUrls(c, rest);
    });
    const elsewhere = new Set(rest);
    if (!removed.every((url) => elsewhere.has(url))) continue;
    children.splice(i, end - i);
    i -= 1;
  }
}

export function remarkPdfBlockLinks() {
  return (tree: Root) => {
    linkAnchors(tree as Parent as Nodes);
    matchHeadings(tree);
    dropContents(tree);
  };
}
