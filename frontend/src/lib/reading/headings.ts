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

/** Room kept above and below the active item when the contents list scrolls to it. */
export const KEEP_ABOVE_PX = 40;
export const KEEP_BELOW_PX = 12;

/**
 * The list's new scroll offset that keeps an item in view, 40 px from the list's top or 12 px from
 * its bottom, or null when it is in view already. Item edges are in the list's content, from its top.
 */
export function scrollToKeep(itemTop: number, itemBottom: number, scrollTop: number, height: number): number | null {
  if (itemTop - KEEP_ABOVE_PX < scrollTop) return Math.max(0, itemTop - KEEP_ABOVE_PX);
  if (itemBottom + KEEP_BELOW_PX > scrollTop + height) return itemBottom + KEEP_BELOW_PX - height;
  return null;
}
