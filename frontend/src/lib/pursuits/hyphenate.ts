/**
 * English hyphenation for short labels: soft hyphens where the patterns allow a break, so a long
 * word in a narrow card breaks instead of overflowing. A soft hyphen shows only where the line
 * really breaks, so a label that fits is drawn as written.
 */
import { hyphenateSync } from "hyphen/en";

/** The text with soft hyphens (U+00AD) at the allowed breaks of its longer words. */
export function hyphenated(text: string): string {
  return hyphenateSync(text, { minWordLength: 6 });
}
