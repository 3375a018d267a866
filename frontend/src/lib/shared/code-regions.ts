/**
 * Where code sits in Markdown text, for the passes that must leave code alone (the mathematics
 * preparation, the reference links, the links found in messages): fenced blocks found line by
 * line, and inline code spans found by the scanners themselves with `skipCodeSpan`.
 */

export interface Segment {
  text: string;
  /** A fenced code block, fences included. */
  code: boolean;
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Cuts the text into fenced code blocks and the prose between them. A fence is a line that opens
 * with up to three blanks and three or more backticks or tildes; its block ends at a line holding a
 * fence of the same character at least as long (or at the end of the text). Joining the segments'
 * texts gives back the text.
 */
export function splitFences(text: string): Segment[] {
  const lines = text.split("\n");
  const segments: Segment[] = [];
  let prose: string[] = [];
  let code: string[] | null = null;
  let fence = "";
  const flush = (parts: string[], isCode: boolean) => {
    if (parts.length > 0) segments.push({ text: parts.join("\n"), code: isCode });
  };
  for (const line of lines) {
    if (code) {
      code.push(line);
      const close = line.match(/^ {0,3}(`{3,}|~{3,})\s*$/);
      if (close && close[1]![0] === fence[0] && close[1]!.length >= fence.length) {
        flush(code, true);
        code = null;
      }
      continue;
    }
    const open = line.match(FENCE_OPEN);
    if (open && !(open[1]![0] === "`" && line.slice(line.indexOf(open[1]!) + open[1]!.length).includes("`"))) {
      flush(prose, false);
      prose = [];
      code = [line];
      fence = open[1]!;
      continue;
    }
    prose.push(line);
  }
  flush(prose, false);
  if (code) flush(code, true);
  // Segments were joined by the newlines that separated their lines; put those back.
  return segments.map((segment, i) => (i < segments.length - 1 ? { ...segment, text: `${segment.text}\n` } : segment));
}

/** Applies `change` to the prose of the text and leaves fenced code as it is. */
export function mapProse(text: string, change: (prose: string) => string): string {
  return splitFences(text)
    .map((segment) => (segment.code ? segment.text : change(segment.text)))
    .join("");
}

/**
 * When `text[at]` opens a run of backticks that a run of the same length closes later, the index
 * just past the closing run; otherwise the index just past the opening run (a lone run is text).
 */
export function skipCodeSpan(text: string, at: number): { end: number; closed: boolean } {
  let run = 0;
  while (text[at + run] === "`") run += 1;
  let i = at + run;
  while (i < text.length) {
    if (text[i] !== "`") {
      i += 1;
      continue;
    }
    let close = 0;
    while (text[i + close] === "`") close += 1;
    if (close === run) return { end: i + close, closed: true };
    i += close;
  }
  return { end: at + run, closed: false };
}

/**
 * The text with its code blanked: fenced blocks and closed inline code spans become blanks (line
 * breaks kept), so a scan for links sees only prose and its matches keep their places.
 */
export function blankCode(text: string): string {
  return splitFences(text)
    .map((segment) => {
      if (segment.code) return segment.text.replace(/[^\n]/g, " ");
      let plain = "";
      for (let i = 0; i < segment.text.length;) {
        if (segment.text[i] === "`") {
          const span = skipCodeSpan(segment.text, i);
          plain += span.closed
            ? segment.text.slice(i, span.end).replace(/[^\n]/g, " ")
            : segment.text.slice(i, span.end);
          i = span.end;
        } else {
          plain += segment.text[i];
          i += 1;
        }
      }
      return plain;
    })
    .join("");
}
