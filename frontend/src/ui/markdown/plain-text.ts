/**
 * The plain-text shortcut: most chat messages are a sentence or two with nothing Markdown would
 * change, and those are split into paragraphs without running the parser. A text qualifies only
 * when every character and every line start is one Markdown leaves alone.
 */

// Emoji come with joiners, variation selectors and keycap marks; they are listed as alternatives,
// not in the class, so no joined sequence is split into separate class members.
const ALLOWED =
  /^(?:[\p{L}\p{M}\p{N} \n.,!?'"’‘“”()\-;/%:&+=\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}]|\u200d|\ufe0f|\u20e3)*$/u;
const LIST_OR_RULE_LINE = /^(?:[-+= ]|\d+[.)])/m;

// Characters that always need the parser; a quick look for them spares most texts the slower
// test above, which gives the same answer for them.
const MARKUP = /[`*_#[\]$<>|~\\{}]/;

export function isPlainText(text: string): boolean {
  if (text === "" || MARKUP.test(text) || !ALLOWED.test(text)) return false;
  if (LIST_OR_RULE_LINE.test(text)) return false;
  if (/ \n|\n /.test(text)) return false;
  if (/^[\n ]|[\n ]$/.test(text)) return false;
  if (/www\.|:\/\//i.test(text)) return false;
  if (/:[\p{L}\p{N}_+-]+:/u.test(text)) return false;
  if (/&(?:[a-z][a-z0-9]*|#\d+|#x[0-9a-f]+);/i.test(text)) return false;
  return true;
}

/** The paragraphs of a plain text: split at runs of two or more newlines. */
export function plainParagraphs(text: string): string[] {
  return text.split(/\n{2,}/);
}
