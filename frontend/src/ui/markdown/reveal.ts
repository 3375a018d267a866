/**
 * The reveal clock of text that arrives in pieces: every 48 ms a few more whole words are shown,
 * more at once the further the shown part lags behind, so a long burst catches up within about a
 * second while a slow stream reads word by word.
 */

export const REVEAL_TICK_MS = 48;

/** How many words the next tick shows, for `remaining` characters not yet shown. */
export function wordsPerTick(remaining: number): number {
  return Math.max(1, Math.round(remaining / 6 / 40));
}

/**
 * The shown part after one tick. When the shown part is no longer a prefix of the text (the text
 * was replaced), the reveal starts over. A word ends before the next whitespace.
 */
export function revealStep(shown: string, text: string): string {
  const start = text.startsWith(shown) ? shown.length : 0;
  let end = start;
  for (let words = wordsPerTick(text.length - start); words > 0 && end < text.length; words -= 1) {
    while (end < text.length && /\s/.test(text[end]!)) end += 1;
    while (end < text.length && !/\s/.test(text[end]!)) end += 1;
  }
  return text.slice(0, end);
}
