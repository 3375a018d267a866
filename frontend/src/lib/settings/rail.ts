/**
 * The Settings side rail's arithmetic: where each card's marker sits, which part of the page is in
 * view, and the jump to a card (24 px above it, clamped to what can scroll, over 320 ms with a
 * cubic ease-out).
 */

export const RAIL_JUMP_MS = 320;
export const RAIL_JUMP_GAP_PX = 24;
export const RAIL_ARRIVED_MS = 700;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** A card's marker: its vertical centre as a share of the page's height, kept off the very ends. */
export function markerRatio(cardTop: number, cardHeight: number, pageHeight: number): number {
  if (pageHeight <= 0) return 0.5;
  return clamp((cardTop + cardHeight / 2) / pageHeight, 0.01, 0.99);
}

/** The visible part of the page as shares of its height; null when the page does not scroll. */
export function visibleWindow(
  scrollTop: number,
  viewHeight: number,
  pageHeight: number,
): { top: number; height: number } | null {
  if (pageHeight <= viewHeight) return null;
  return { top: clamp(scrollTop / pageHeight, 0, 1), height: clamp(viewHeight / pageHeight, 0, 1) };
}

/** Where a jump to a card ends: 24 px above it, within the scrollable range. */
export function jumpTarget(cardTop: number, pageHeight: number, viewHeight: number): number {
  return clamp(cardTop - RAIL_JUMP_GAP_PX, 0, Math.max(0, pageHeight - viewHeight));
}

export const easeOutCubic = (t: number) => 1 - (1 - clamp(t, 0, 1)) ** 3;

/** The scroll position `elapsed` ms into a jump from `from` to `to`. */
export function jumpPosition(from: number, to: number, elapsed: number): number {
  return from + (to - from) * easeOutCubic(elapsed / RAIL_JUMP_MS);
}

/** A jump shorter than 2 px, or under reduced motion, happens at once. */
export const jumpsAtOnce = (from: number, to: number, reducedMotion: boolean) =>
  reducedMotion || Math.abs(to - from) < 2;
