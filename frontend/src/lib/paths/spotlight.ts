/**
 * The assistant's spotlight on a passage of the lesson: the quote it names is found in a beat's
 * text by a tolerant search (case, spacing, Markdown marks, a trailing ellipsis, a quote that runs
 * on past the text), and the found words are marked straight in the page for 12 s. The marks are
 * not React's: they are taken off before the next spotlight and when their time is up.
 */
import { textWalk, unwrap, wrap } from "../reading/anchoring";

export const SPOT_CLASS = "lp4-pelloch-spot";
export const SPOT_MS = 12_000;

const collapse = (s: string) => s.replace(/\s+/g, " ").trim().toLowerCase();
const clean = (s: string) => collapse(s.replace(/[*_`#]/g, "").replace(/^[\s.…]+|[\s.…]+$/g, ""));

/** The text flattened (runs of white space one blank, lower case) with each character's place. */
function flatten(text: string, dropSpace: boolean): { flat: string; at: number[] } {
  let flat = "";
  const at: number[] = [];
  let space = true;
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!;
    if (/\s/.test(c)) {
      if (dropSpace || space) continue;
      space = true;
      flat += " ";
      at.push(i);
      continue;
    }
    space = false;
    flat += c.toLowerCase();
    at.push(i);
  }
  return { flat, at };
}

/** Where the quote lies in the text, as [start, end) offsets, or null. */
export function findQuote(text: string, quote: string): [number, number] | null {
  const cleaned = clean(quote);
  if (!cleaned) return null;
  const { flat, at } = flatten(text, false);
  const back = (start: number, length: number): [number, number] => [at[start]!, at[start + length - 1]! + 1];
  for (const needle of [collapse(quote), cleaned]) {
    const i = needle ? flat.indexOf(needle) : -1;
    if (i >= 0) return back(i, needle.length);
  }
  const words = cleaned.split(" ");
  if (words.length > 4) {
    for (let n = words.length - 1; n >= 4; n--) {
      const part = words.slice(0, n).join(" ");
      const i = flat.indexOf(part);
      if (i >= 0) return back(i, part.length);
    }
  }
  const bare = flatten(text, true);
  const needle = cleaned.replace(/ /g, "");
  const i = bare.flat.indexOf(needle);
  return i >= 0 ? [bare.at[i]!, bare.at[i + needle.length - 1]! + 1] : null;
}

let clearTimer: ReturnType<typeof setTimeout> | null = null;

function clearSpots(doc: Document) {
  if (clearTimer !== null) clearTimeout(clearTimer);
  clearTimer = null;
  unwrap(doc.body, SPOT_CLASS);
}

/** Marks the quote in the beat's prose and brings it (or the beat) to the middle of the view. */
export function spotlight(doc: Document, beatId: string, quote: string): boolean {
  clearSpots(doc);
  const beat = doc.querySelector<HTMLElement>(`[data-beat-id="${CSS.escape(beatId)}"]`);
  if (!beat) return false;
  const prose = beat.querySelector<HTMLElement>(".lp4-prose") ?? beat;
  const walk = textWalk(prose);
  const range = findQuote(walk.text, quote);
  const marks = range
    ? wrap(walk.segments, range[0], range[1], () => {
        const mark = doc.createElement("mark");
        mark.className = SPOT_CLASS;
        return mark;
      })
    : [];
  (marks[0] ?? beat).scrollIntoView({ block: "center", behavior: "smooth" });
  if (marks.length) clearTimer = setTimeout(() => clearSpots(doc), SPOT_MS);
  return marks.length > 0;
}
