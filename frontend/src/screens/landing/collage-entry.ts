// How the covers arrive at their slots when the landing opens: after the intro the pile's covers
// spring out first and the others come in from close by; without the intro every cover flies in
// from the nearest edge of the box. Each cover's own offsets come from the collage's fixed noise.
import { rho, type Slot } from "./collage-slots";

export interface EntryPose {
  x: number;
  y: number;
  rotate: number;
  scale: number;
}

export const PILE_SIZE = 6;
/** Without the intro the covers start 420 ms after mount, 70 ms when the card's place is known. */
export const EDGE_START_MS = 420;
export const EDGE_START_KNOWN_MS = 70;

const signed = (x: number) => rho(x) * 2 - 1;

/** Just beyond the edge nearest the slot: 30 px past it, up to 80 px along it, tilted up to 12°. */
export function edgeEntry(
  slot: Slot,
  i: number,
  box: { w: number; h: number },
  extent: { w: number; h: number },
): EntryPose {
  const along = signed(11 * i + 1) * 80;
  const rotate = slot.rotate + signed(11 * i + 2) * 12;
  // The tilted cover's bounding box, so that all of it lies beyond the edge.
  const w = (extent.w * slot.scale) / 2;
  const h = (extent.h * slot.scale) / 2;
  const turn = (rotate * Math.PI) / 180;
  const halfW = Math.abs(Math.cos(turn)) * w + Math.abs(Math.sin(turn)) * h;
  const halfH = Math.abs(Math.sin(turn)) * w + Math.abs(Math.cos(turn)) * h;
  const edges = [
    { d: slot.x, x: -30 - halfW, y: slot.y + along },
    { d: box.w - slot.x, x: box.w + 30 + halfW, y: slot.y + along },
    { d: slot.y, x: slot.x + along, y: -30 - halfH },
    { d: box.h - slot.y, x: slot.x + along, y: box.h + 30 + halfH },
  ];
  const nearest = edges.reduce((a, b) => (b.d < a.d ? b : a));
  return { x: nearest.x, y: nearest.y, rotate, scale: slot.scale };
}

/** Hidden near the slot: 75 to 150 px away in a direction of the cover's own, up to 14° turned, 8 to 20 % larger. */
export function nearEntry(slot: Slot, i: number): EntryPose {
  const angle = rho(13 * i + 1) * 2 * Math.PI;
  const distance = 75 + rho(13 * i + 2) * 75;
  return {
    x: slot.x + Math.cos(angle) * distance,
    y: slot.y + Math.sin(angle) * distance,
    rotate: slot.rotate + signed(13 * i + 3) * 14,
    scale: slot.scale * (1.08 + rho(13 * i + 4) * 0.12),
  };
}

/** When cover `i` starts for its slot, from the start of the scatter (after the intro the others follow the last pile cover by 100 ms). */
export function entryDelay(i: number, afterIntro: boolean): number {
  if (!afterIntro) return i * 25;
  return i < PILE_SIZE ? i * 30 : (PILE_SIZE - 1) * 30 + 100 + (i - PILE_SIZE) * 45;
}

/** The collage counts as settled this long after its scatter began. */
export const settleAfterMs = (afterIntro: boolean) => (afterIntro ? 1_800 : 1_700);
