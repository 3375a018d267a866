/**
 * A remark step for converted documents: the few raw HTML tags a conversion leaves in running
 * text are given their meaning instead of showing as text. A line-break tag becomes a blank,
 * and a superscript or subscript tag pair becomes superscript or subscript around what lies
 * between. Every other raw HTML stays as the renderer shows it (as text).
 */
import type { Nodes, Parent, PhrasingContent, Root } from "mdast";

const BREAK = /^<br\s*\/?>$/i;
const OPEN = /^<(sup|sub)>$/i;
const CLOSE = (tag: string) => new RegExp(`^</${tag}>$`, "i");

function rewrite(parent: Parent): void {
  const children = parent.children as Nodes[];
  for (let i = 0; i < children.length; i++) {
    const node = children[i]!;
    if (node.type === "html") {
      const value = node.value.trim();
      if (BREAK.test(value)) {
        children[i] = { type: "text", value: " " };
        continue;
      }
      const open = OPEN.exec(value);
      if (open) {
        const tag = open[1]!.toLowerCase();
        const close = CLOSE(tag);
        const end = children.findIndex((c, j) => j > i && c.type === "html" && close.test(c.value.trim()));
        if (end > i) {
          const inner = children.slice(i + 1, end) as PhrasingContent[];
          children.splice(i, end - i + 1, { type: "emphasis", data: { hName: tag }, children: inner });
        }
        continue;
      }
    }
    if ("children" in node) rewrite(node as Parent);
  }
}

export function remarkRawTags() {
  return (tree: Root) => rewrite(tree);
}
