/** A poster's words: title lines, initials, the cut sub-line, and the words an admin set. */

/**
 * The title's lines: a word of at most 3 characters that is not the last joins the next word;
 * then, while there are more than 3 lines, the adjacent pair shortest together is joined.
 */
export function titleLines(title: string): string[] {
  const words = title.trim().split(/\s+/).filter(Boolean);
  const lines: string[] = [];
  let carry = "";
  words.forEach((word, i) => {
    const joined = carry ? `${carry} ${word}` : word;
    if (word.length <= 3 && i < words.length - 1) carry = joined;
    else {
      lines.push(joined);
      carry = "";
    }
  });
  while (lines.length > 3) {
    let best = 0;
    for (let i = 1; i < lines.length - 1; i++)
      if (lines[i]!.length + lines[i + 1]!.length < lines[best]!.length + lines[best + 1]!.length) best = i;
    lines.splice(best, 2, `${lines[best]} ${lines[best + 1]}`);
  }
  return lines;
}

/** First letters of the first two words that start with a letter or digit and are longer than 3. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const strong = words.filter((w) => /^[\p{L}\p{N}]/u.test(w) && [...w].length > 3);
  const picked = (strong.length > 0 ? strong : words).slice(0, 2);
  const initials = picked
    .map((w) => [...w][0] ?? "")
    .join("")
    .toUpperCase();
  return initials || "A";
}

export const SUB_MAX = 90;

/** The description as a poster's sub-line: at most 90 characters, cut at a blank when it can be. */
export function cutSub(description: string): string {
  const text = description.trim().replace(/\s+/g, " ");
  if (text.length <= SUB_MAX) return text;
  let cut = text.slice(0, SUB_MAX);
  const blank = cut.lastIndexOf(" ");
  if (blank > 40) cut = cut.slice(0, blank);
  return `${cut.replace(/[,.;:\-\s]+$/, "")}…`;
}

export interface PosterWords {
  title: string;
  kicker: string;
}

/** The words an admin set, trimmed; null when both are blank. */
export function posterWords(words: Partial<PosterWords> | null | undefined): PosterWords | null {
  const title = (words?.title ?? "").trim();
  const kicker = (words?.kicker ?? "").trim();
  return title || kicker ? { title, kicker } : null;
}

export function samePosterWords(
  a: Partial<PosterWords> | null | undefined,
  b: Partial<PosterWords> | null | undefined,
) {
  const x = posterWords(a);
  const y = posterWords(b);
  return x?.title === y?.title && x?.kicker === y?.kicker;
}
