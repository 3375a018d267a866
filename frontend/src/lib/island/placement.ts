/**
 * Where the island's chat bar and conversation card sit, as pure arithmetic over the window's
 * size: the two stored placements and how they are read back, the bar's grid snap with its
 * release glide, and the card's three docks. All lengths are CSS pixels.
 */

export const PILL_GRID = 96;
export const PILL_MARGIN = 16;
export const CARD_WIDTH = 360;
export const DOCK_EDGE = 10;
/** The card's top is 88 px + 10 % of the window height down, its bottom 56 px up. */
export const CARD_TOP_BASE = 88;
export const CARD_BOTTOM = 56;
/** The pointer has to travel this far before a press becomes a drag. */
export const DRAG_THRESHOLD = 3;

export interface Size {
  width: number;
  height: number;
}

/** The bar's left and bottom offsets. */
export interface PillPosition {
  x: number;
  y: number;
}

export type DockSide = "left" | "center" | "right";
export const DOCK_SIDES: readonly DockSide[] = ["left", "center", "right"];

export interface DockPlacement {
  side: DockSide;
  dockY: number;
}

function parse(raw: string | null): Record<string, unknown> | null {
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The stored bar position; none unless both offsets are finite numbers. */
export function readPill(raw: string | null): PillPosition | null {
  const value = parse(raw);
  if (!value || !finite(value.x) || !finite(value.y)) return null;
  return { x: value.x, y: value.y };
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The stored dock; an unknown side reads as right, the offset is kept within ± the window height. */
export function readDock(raw: string | null, windowHeight: number): DockPlacement {
  const value = parse(raw);
  const side = DOCK_SIDES.includes(value?.side as DockSide) ? (value!.side as DockSide) : "right";
  const dockY = finite(value?.dockY) ? clamp(value.dockY, -windowHeight, windowHeight) : 0;
  return { side, dockY };
}

/** Keeps the bar's left and bottom offsets within the margin of the window. */
export function keepPillInside(pill: PillPosition, bar: Size, win: Size): PillPosition {
  return {
    x: clamp(pill.x, PILL_MARGIN, Math.max(PILL_MARGIN, win.width - PILL_MARGIN - bar.width)),
    y: clamp(pill.y, PILL_MARGIN, Math.max(PILL_MARGIN, win.height - PILL_MARGIN - bar.height)),
  };
}

/** The bar's place for a centre at (cx, cy): the centre on the grid, the bar inside the margin. */
export function snapPill(cx: number, cy: number, bar: Size, win: Size): PillPosition {
  const axis = (centre: number, size: number, extent: number) => {
    const low = PILL_MARGIN + size / 2;
    const high = Math.max(low, extent - PILL_MARGIN - size / 2);
    return clamp(Math.round(centre / PILL_GRID) * PILL_GRID, low, high);
  };
  const x = axis(cx, bar.width, win.width);
  const y = axis(cy, bar.height, win.height);
  return { x: x - bar.width / 2, y: win.height - (y + bar.height / 2) };
}

export interface PointerSample {
  t: number;
  x: number;
  y: number;
}

const VELOCITY_WINDOW_MS = 80;
const VELOCITY_SAMPLES = 6;
const PROJECT_AHEAD_MS = 55;

/**
 * How far a released drag carries on: the velocity over the last 80 ms (from the last six
 * samples, at least two of them in that span) projected 55 ms ahead; nothing otherwise.
 */
export function releaseCarry(samples: readonly PointerSample[], now: number): { dx: number; dy: number } {
  const recent = samples.slice(-VELOCITY_SAMPLES).filter((s) => now - s.t <= VELOCITY_WINDOW_MS);
  if (recent.length < 2) return { dx: 0, dy: 0 };
  const first = recent[0]!;
  const last = recent[recent.length - 1]!;
  const span = last.t - first.t;
  if (span <= 0) return { dx: 0, dy: 0 };
  return {
    dx: ((last.x - first.x) / span) * PROJECT_AHEAD_MS,
    dy: ((last.y - first.y) / span) * PROJECT_AHEAD_MS,
  };
}

/** The card's left edge at a dock. */
export function dockLeft(side: DockSide, windowWidth: number): number {
  if (side === "left") return DOCK_EDGE;
  if (side === "center") return (windowWidth - CARD_WIDTH) / 2;
  return windowWidth - DOCK_EDGE - CARD_WIDTH;
}

/** The dock nearest to a card whose left edge is at `left`; a tie goes to left, then centre. */
export function nearestDock(left: number, windowWidth: number): DockSide {
  let best: DockSide = "left";
  let bestDistance = Infinity;
  for (const side of DOCK_SIDES) {
    const distance = Math.abs(dockLeft(side, windowWidth) - left);
    if (distance < bestDistance) {
      best = side;
      bestDistance = distance;
    }
  }
  return best;
}

/** The card's top and bottom offsets for a vertical offset. */
export function cardEdges(dockY: number, windowHeight: number): { top: number; bottom: number } {
  return { top: CARD_TOP_BASE + 0.1 * windowHeight + dockY, bottom: CARD_BOTTOM - dockY };
}

/** The vertical offset kept so that the card stays 10 px inside the window's top and bottom. */
export function clampDockY(dockY: number, windowHeight: number): number {
  const low = DOCK_EDGE - CARD_TOP_BASE - 0.1 * windowHeight;
  const high = CARD_BOTTOM - DOCK_EDGE;
  return clamp(dockY, low, Math.max(low, high));
}
