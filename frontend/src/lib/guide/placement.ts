/**
 * Where the guide figure and its card go next to a target, and how the figure flies there. All
 * in CSS pixels of the viewport.
 */

export interface GuideRect {
  left: number;
  top: number;
  width: number;
  height: number;
  /** Corner radius in pixels. */
  radius: number;
}

export type GuideSide = "right" | "left" | "below" | "above" | "over";

export interface Viewport {
  width: number;
  height: number;
}

export const FIGURE_SIZE = 90;
export const CARD_WIDTH = 256;
export const BOX_WIDTH = 356;
export const BOX_MIN_HEIGHT = 94;
export const DEFAULT_CARD_HEIGHT = 96;
const GAP = 14;
const MARGIN = 16;
const CARD_GAP = 10;
const RIGHT_EDGE_LIFT = 28;
export const OUTSET = 6;

const clamp = (n: number, low: number, high: number) => Math.min(Math.max(n, low), Math.max(low, high));

export interface Placement {
  side: GuideSide;
  /** The placed box (figure plus card). */
  x: number;
  y: number;
  figure: { x: number; y: number };
  /** Where the card goes, when there is one. */
  card: { x: number; y: number } | null;
}

/** The box to place: the figure alone, or figure plus card. */
export function boxSize(words: boolean, cardHeight: number | null): { width: number; height: number } {
  if (!words) return { width: FIGURE_SIZE, height: FIGURE_SIZE };
  return { width: BOX_WIDTH, height: Math.max(BOX_MIN_HEIGHT, cardHeight ?? DEFAULT_CARD_HEIGHT) };
}

function fits(side: GuideSide, t: GuideRect, w: number, h: number, view: Viewport): boolean {
  switch (side) {
    case "right":
      return t.left + t.width + GAP + w <= view.width - MARGIN;
    case "left":
      return t.left - GAP - w >= MARGIN;
    case "below":
      return t.top + t.height + GAP + h <= view.height - MARGIN;
    case "above":
      return t.top - GAP - h >= MARGIN;
    default:
      return false;
  }
}

/** Places the box next to the target by the preferred sides, then by right, left, below, above. */
export function placeGuide(
  target: GuideRect,
  prefer: readonly GuideSide[],
  words: boolean,
  cardHeight: number | null,
  view: Viewport,
): Placement {
  const { width: w, height: h } = boxSize(words, cardHeight);
  let side: GuideSide;
  let x: number;
  let y: number;
  if (prefer[0] === "over") {
    side = "over";
    x = clamp(target.left + target.width / 2 - w / 2, MARGIN, view.width - MARGIN - w);
    y = clamp(target.top + target.height / 2 - h / 2, MARGIN, view.height - MARGIN - h);
  } else {
    const order: GuideSide[] = ["right", "left", "below", "above"];
    side =
      prefer.find((s) => s !== "over" && fits(s, target, w, h, view)) ??
      order.find((s) => fits(s, target, w, h, view)) ??
      "above";
    if (side === "right" || side === "left") {
      x = side === "right" ? target.left + target.width + GAP : target.left - GAP - w;
      y = clamp(target.top + target.height / 2 - RIGHT_EDGE_LIFT, MARGIN, view.height - MARGIN - h);
    } else {
      x = clamp(target.left, MARGIN, view.width - MARGIN - w);
      y = side === "below" ? target.top + target.height + GAP : target.top - GAP - h;
      y = clamp(y, MARGIN, view.height - MARGIN - h);
    }
  }
  // On the target's left the card stands between the target and the figure's far side.
  const figure = side === "left" && words ? { x: x + CARD_WIDTH + CARD_GAP, y } : { x, y };
  const card = words
    ? {
        x: side === "left" ? figure.x - CARD_GAP - CARD_WIDTH : figure.x + FIGURE_SIZE + CARD_GAP,
        y: figure.y,
      }
    : null;
  return { side, x, y, figure, card };
}

/** The ring's and the scrim hole's rectangle: the target outset by 6 px. */
export function outsetRect(target: GuideRect): GuideRect {
  const width = target.width + 2 * OUTSET;
  const height = target.height + 2 * OUTSET;
  return {
    left: target.left - OUTSET,
    top: target.top - OUTSET,
    width,
    height,
    radius: Math.min(target.radius + OUTSET, Math.min(width, height) / 2),
  };
}

export const STRAIGHT_MS = 320;
export const STRAIGHT_EASING = "cubic-bezier(0.45, 0, 0.2, 1)";
const SHORT_FLIGHT = 48;

export type Flight =
  | { kind: "none" }
  | { kind: "instant" }
  | { kind: "straight"; durationMs: number }
  | { kind: "arc"; durationMs: number; apex: { x: number; y: number }; tilt: number; times: [number, number, number] };

/** How the figure moves from one place to another. */
export function planFlight(
  from: { x: number; y: number },
  to: { x: number; y: number },
  options: { reducedMotion: boolean; sameStep: boolean },
): Flight {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const distance = Math.hypot(dx, dy);
  if (distance < 1) return { kind: "none" };
  if (options.reducedMotion) return { kind: "instant" };
  if (distance < SHORT_FLIGHT || options.sameStep) return { kind: "straight", durationMs: STRAIGHT_MS };
  const lift = Math.min(90, Math.max(24, 0.16 * distance));
  const apexY = Math.max(Math.min(8, from.y, to.y), Math.min(from.y, to.y) - lift);
  return {
    kind: "arc",
    durationMs: Math.min(1.1, 0.6 + distance / 1600) * 1000,
    apex: { x: (from.x + to.x) / 2, y: apexY },
    tilt: clamp(0.02 * dx, -9, 9),
    times: [0, 0.42, 1],
  };
}

/** The direction of the tap's poke: from the figure towards the target. */
export function pokeDirection(side: GuideSide): { x: number; y: number } {
  switch (side) {
    case "right":
      return { x: -1, y: 0 };
    case "left":
      return { x: 1, y: 0 };
    case "below":
      return { x: 0, y: -1 };
    default:
      return { x: 0, y: 1 };
  }
}
