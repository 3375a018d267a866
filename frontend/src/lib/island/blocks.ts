/**
 * Cuts a streaming reply into blocks so that the finished ones need not be rendered again as text
 * arrives: a blank line ends a block, and a fenced code block (three or more backticks or tildes)
 * runs to its closing fence of the same character and is never cut at blank lines.
 */

const OPENING_FENCE = /^\s*(`{3,}|~{3,})/;

function closesFence(line: string, fence: string): boolean {
  const trimmed = line.trim();
  return trimmed.length >= fence.length && trimmed === trimmed[0]!.repeat(trimmed.length) && trimmed[0] === fence[0];
}

export function streamingBlocks(text: string): string[] {
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: string | null = null;
  const flush = () => {
    if (current.some((line) => line.trim() !== "")) blocks.push(current.join("\n"));
    current = [];
  };
  for (const line of text.split("\n")) {
    if (fence) {
      current.push(line);
      if (closesFence(line, fence)) {
        fence = null;
      }
      continue;
    }
    const opening = line.match(OPENING_FENCE);
    if (opening) {
      fence = opening[1]!;
      current.push(line);
      continue;
    }
    if (line.trim() === "") {
      flush();
      continue;
    }
    current.push(line);
  }
  flush();
  return blocks;
}
