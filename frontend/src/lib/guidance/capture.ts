/**
 * The screen as the guidance service sees it: the size a screenshot is sent at, its change
 * signature and the test for an unchanged screen, the display under a point, and goals that point
 * at something on the screen.
 */
import type { Monitor } from "../core/commands";
import type { DisplayRect } from "./region";

export const DEFAULT_LONGEST_SIDE = 2576;
const MAX_PIXELS = 3_700_000;
const PATCH = 28;
const MAX_PATCHES = 4784;

/**
 * The size a screenshot of `width` x `height` is sent at: within `longestSide` on its longer
 * side, 3,700,000 pixels and 4,784 patches of 28 pixels; never larger than it is.
 */
export function fitCaptureSize(
  width: number,
  height: number,
  longestSide = DEFAULT_LONGEST_SIDE,
): { width: number; height: number } {
  if (![width, height, longestSide].every((n) => Number.isFinite(n) && n >= 1)) {
    throw new Error("Invalid capture dimensions");
  }
  let scale = Math.min(1, longestSide / Math.max(width, height), Math.sqrt(MAX_PIXELS / (width * height)));
  const sized = () => ({
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  });
  let size = sized();
  const tooLarge = ({ width: w, height: h }: { width: number; height: number }) =>
    Math.ceil(w / PATCH) * Math.ceil(h / PATCH) > MAX_PATCHES || w * h > MAX_PIXELS || Math.max(w, h) > longestSide;
  while (tooLarge(size) && Math.min(size.width, size.height) > 1) {
    scale *= 0.99;
    size = sized();
  }
  return size;
}

export const SIGNATURE_SIDE = 32;
const SIGNATURE_LENGTH = SIGNATURE_SIDE * SIGNATURE_SIDE;

/** The luma of each pixel of a 32 x 32 RGBA drawing of the screen, row after row. */
export function signatureOf(rgba: Uint8ClampedArray | Uint8Array): number[] {
  const values: number[] = [];
  for (let i = 0; i < SIGNATURE_LENGTH; i++) {
    const r = rgba[i * 4] ?? 0;
    const g = rgba[i * 4 + 1] ?? 0;
    const b = rgba[i * 4 + 2] ?? 0;
    values.push(Math.floor((r * 299 + g * 587 + b * 114) / 1000));
  }
  return values;
}

/**
 * Whether two signatures show the same screen: the mean difference at most 2, and no 4 x 4 cell
 * whose mean difference is over 10 (a change in one small place counts). A missing signature or
 * one of another length is a change.
 */
export function signaturesUnchanged(
  a: readonly number[] | null | undefined,
  b: readonly number[] | null | undefined,
): boolean {
  if (!a || !b || a.length !== SIGNATURE_LENGTH || b.length !== SIGNATURE_LENGTH) return false;
  const cells = new Array<number>(64).fill(0);
  let total = 0;
  for (let i = 0; i < SIGNATURE_LENGTH; i++) {
    const difference = Math.abs((a[i] ?? 0) - (b[i] ?? 0));
    total += difference;
    const row = Math.floor(i / SIGNATURE_SIDE);
    const column = i % SIGNATURE_SIDE;
    const cell = Math.floor(row / 4) * 8 + Math.floor(column / 4);
    cells[cell] = (cells[cell] ?? 0) + difference;
  }
  if (total / SIGNATURE_LENGTH > 2) return false;
  return cells.every((sum) => sum / 16 <= 10);
}

/** A monitor as the window framework lists it: physical pixels and its scale factor. */
export type { Monitor };

/** A monitor's rectangle in logical points: physical ÷ scale factor (1 when missing). */
export function logicalRect(monitor: Monitor): DisplayRect {
  const scale = monitor.scaleFactor && monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  return {
    x: monitor.position.x / scale,
    y: monitor.position.y / scale,
    width: monitor.size.width / scale,
    height: monitor.size.height / scale,
  };
}

/**
 * The logical rectangle of the monitor that holds the point (left and top edges inclusive), else
 * of the first monitor; null without monitors.
 */
export function displayForPoint(
  monitors: readonly Monitor[],
  point?: { x: number; y: number } | null,
): DisplayRect | null {
  const rects = monitors.map(logicalRect);
  if (!rects.length) return null;
  if (point) {
    const holding = rects.find(
      (r) => point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height,
    );
    if (holding) return holding;
  }
  return rects[0] ?? null;
}

const DEICTIC = /(^|[^\p{L}\p{N}_])(this|that|these|those|it)(?![\p{L}\p{N}_])/iu;

/** Whether the goal points at something on the screen ("this", "that", "these", "those", "it"). */
export function isDeicticGoal(goal: string): boolean {
  return DEICTIC.test(goal);
}
