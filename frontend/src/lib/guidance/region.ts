/** A rectangle in fractions of a display (0..1), origin at its top-left corner. */
export interface Region {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A display's rectangle in global logical points. */
export interface DisplayRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const isFiniteNumber = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);

/**
 * The region clipped to the unit square, or undefined when `value` is not four finite numbers
 * with a positive width and height, or nothing is left after clipping.
 */
export function normalizeRegion(value: unknown): Region | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { x, y, w, h } = value as Record<string, unknown>;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(w) || !isFiniteNumber(h)) return undefined;
  const [rx, ry, rw, rh] = [x, y, w, h];
  if (rw <= 0 || rh <= 0) return undefined;
  const left = Math.max(0, rx);
  const top = Math.max(0, ry);
  const right = Math.min(1, rx + rw);
  const bottom = Math.min(1, ry + rh);
  if (right <= left || bottom <= top) return undefined;
  return { x: left, y: top, w: right - left, h: bottom - top };
}
