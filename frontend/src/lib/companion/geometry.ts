/**
 * Where the companion draws things: the point beside a target it flies to, the ring around the
 * target, one animation step of the companion cursor, the bubble's side near the window's edges,
 * the monitor the pointer is nearest to, and the enlarged box a click on the target falls into.
 * Regions are fractions of the window (which covers one monitor); points are page pixels.
 */
import { logicalRect, type Monitor } from "../guidance/capture";
import type { DisplayRect, Region } from "../guidance/region";

export interface Point {
  x: number;
  y: number;
}

/** Where the companion rides while it follows the pointer. */
export const POINTER_OFFSET: Point = { x: 46, y: -16 };

/** The point just right of the region's right edge, at its vertical middle. */
export function ghostTargetPoint(region: Region, width: number, height: number): Point {
  return { x: (region.x + region.w) * width + 3 + 8, y: (region.y + region.h / 2) * height };
}

export interface RingRect {
  left: number;
  top: number;
  width: number;
  height: number;
  radius: number;
}

const RING_MAX_W = 0.26;
const RING_MAX_H = 0.34;

/**
 * The ring around a target: right-aligned on it, at most 26 % of the window wide and 34 % high,
 * centred on it vertically, 3 px clear of it on every side.
 */
export function ringRect(region: Region, width: number, height: number): RingRect {
  const w = Math.min(region.w, RING_MAX_W);
  const h = Math.min(region.h, RING_MAX_H);
  const ringHeight = h * height + 6;
  return {
    left: (region.x + region.w - w) * width - 3,
    top: (region.y + region.h / 2 - h / 2) * height - 3,
    width: w * width + 6,
    height: ringHeight,
    radius: Math.max(4, Math.min(11, 0.18 * ringHeight)),
  };
}

const FOLLOW_EASE = 0.18;

/**
 * The shown point after one frame. Following the pointer it eases by 0.18 of the distance left;
 * towards a target it moves min(max(0.26·d, 12), 95, d) px along the line and lands when less
 * than half a pixel is left.
 */
export function motionStep(shown: Point, goal: Point, towardsTarget: boolean): Point {
  const dx = goal.x - shown.x;
  const dy = goal.y - shown.y;
  if (!towardsTarget) return { x: shown.x + dx * FOLLOW_EASE, y: shown.y + dy * FOLLOW_EASE };
  const distance = Math.hypot(dx, dy);
  if (distance < 0.5) return { ...goal };
  const step = Math.min(Math.max(0.26 * distance, 12), 95, distance);
  return { x: shown.x + (dx / distance) * step, y: shown.y + (dy / distance) * step };
}

export interface BubbleSides {
  left: boolean;
  up: boolean;
  atTarget: boolean;
}

/** The bubble goes left near the right edge and up near the bottom; "at target" within 10 px. */
export function bubbleSides(shown: Point, width: number, height: number, target: Point | null): BubbleSides {
  return {
    left: shown.x > width - 260,
    up: shown.y > height - 220,
    atTarget: target !== null && Math.hypot(target.x - shown.x, target.y - shown.y) <= 10,
  };
}

function squaredDistance(rect: DisplayRect, point: Point): number {
  const dx = point.x < rect.x ? rect.x - point.x : point.x > rect.x + rect.width ? point.x - rect.x - rect.width : 0;
  const dy = point.y < rect.y ? rect.y - point.y : point.y > rect.y + rect.height ? point.y - rect.y - rect.height : 0;
  return dx * dx + dy * dy;
}

/** The index of the monitor nearest the point (0 inside it; the first of equals), or -1. */
export function nearestMonitor(monitors: readonly Monitor[], point: Point): number {
  let best = -1;
  let bestDistance = Infinity;
  monitors.forEach((monitor, index) => {
    const distance = squaredDistance(logicalRect(monitor), point);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

/**
 * Whether a normalised point lies in the region grown by 45 % of its width and height on every
 * side (a box 1.9 times its size around its centre), edges included.
 */
export function inEnlargedTarget(region: Region, point: Point): boolean {
  const growX = region.w * 0.45;
  const growY = region.h * 0.45;
  return (
    point.x >= region.x - growX &&
    point.x <= region.x + region.w + growX &&
    point.y >= region.y - growY &&
    point.y <= region.y + region.h + growY
  );
}
