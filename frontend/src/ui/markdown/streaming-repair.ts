/**
 * Repairs a prefix of Markdown that is still arriving, so the part shown never holds half a
 * construct: an unfinished reference, link or bracket is cut off, and an open code fence,
 * display formula, code span or bold run is closed.
 */

/** Replaces code (fenced blocks and spans) with blanks, keeping every index in place. */
function maskCode(text: string): string {
  return text
    .replace(/```[\s\S]*?(```|$)/g, (m) => " ".repeat(m.length))
    .replace(/`[^`\n]*`/g, (m) => " ".repeat(m.length));
}

const count = (text: string, needle: string) => text.split(needle).length - 1;

export function repairStreamingMarkdown(prefix: string): string {
  let text = prefix;
  const ref = text.lastIndexOf("[[");
  if (ref !== -1 && !text.includes("]]", ref)) text = text.slice(0, ref);
  const link = text.lastIndexOf("](");
  if (link !== -1 && !text.includes(")", link)) {
    const open = text.lastIndexOf("[", link);
    text = text.slice(0, open === -1 ? link : open);
  }
  const bracket = text.lastIndexOf("[");
  if (bracket !== -1 && !text.includes("]", bracket)) text = text.slice(0, bracket);

  if (count(text, "```") % 2 === 1) return `${text}\n\`\`\``;
  const prose = maskCode(text);
  if (count(prose, "$$") % 2 === 1) {
    // A formula that began a block of its own lines is closed by a line of its own; one closed
    // on its last line would not end the block and would show as raw TeX until the closer came.
    const open = prose.lastIndexOf("$$");
    text += text.includes("\n", open) ? `${text.endsWith("\n") ? "" : "\n"}$$` : "$$";
  }
  const ticks = count(prose.replace(/\$\$/g, "  "), "`");
  if (ticks % 2 === 1) text += "`";
  if (count(prose, "**") % 2 === 1) text += "**";
  return text;
}
