/**
 * The contents of a text, shared by the reader page and the frame script: each heading's level
 * counted from the smallest heading rank present (at most 3), and the heading being read.
 */

/** The active line: the last heading whose top is at or above this share of the window. */
export const ACTIVE_LINE = 0.35;

/** Levels 1–3 for heading ranks (2 for h2 …), counted from the smallest rank present. */
export function headingLevels(ranks: readonly number[]): number[] {
  const smallest = Math.min(...ranks);
  return ranks.map((rank) => Math.min(3, rank - smallest + 1));
}

/** The index of the heading being read: the last at or above the line, else the first. */
export function activeHeading(tops: readonly number[], line: number): number {
  let index = 0;
  tops.forEach((top, i) => {
    if (top <= line) index = i;
  });
  return index;
}
