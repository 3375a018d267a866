/**
 * The collections canvas's geometry: each collection a pile of cards scattered in columns inside
 * a blob, the piles two to a row. The scatter comes from a generator seeded by the collection's
 * key, so a collection always lies the same way.
 */
import type { Capture } from "./records";
import { fnv1a, seededRandom as mulberry32 } from "../covers/random";
import { captureImage, captureKind } from "./display";

export const CARD_SIZES = {
  image: { w: 232, h: 268 },
  link: { w: 216, h: 148 },
  note: { w: 208, h: 132 },
  voice: { w: 208, h: 124 },
  upload: { w: 216, h: 176 },
} as const;

const COLUMN_PITCH = 232 + 18;
const PILE_GAP_X = 300;
const PILE_GAP_Y = 260;

export function cardSize(capture: Capture): { w: number; h: number } {
  if (captureImage(capture)) return CARD_SIZES.image;
  return CARD_SIZES[captureKind(capture)];
}

export interface PlacedCard {
  capture: Capture;
  x: number;
  y: number;
  w: number;
  h: number;
  rotate: number;
}

export interface Pile {
  key: string;
  cards: PlacedCard[];
  /** The pile's box on the plane. */
  x: number;
  y: number;
  w: number;
  h: number;
  outline: string;
}

export function columnCount(cards: number): number {
  if (cards <= 2) return Math.max(1, cards);
  return cards <= 6 ? 2 : 3;
}

/** The cards of one pile relative to its box. */
export function scatter(key: string, captures: readonly Capture[]): { cards: PlacedCard[]; w: number; h: number } {
  const random = mulberry32(fnv1a(key));
  const columns = columnCount(captures.length);
  const heights = new Array<number>(columns).fill(0);
  const cards: PlacedCard[] = [];
  for (const capture of captures) {
    const { w, h } = cardSize(capture);
    let col = 0;
    for (let i = 1; i < columns; i++) if (heights[i]! < heights[col]!) col = i;
    const dx = (random() - 0.5) * 26;
    const dy = (random() - 0.5) * 18;
    const rotate = (random() - 0.5) * 2.4;
    cards.push({ capture, x: col * COLUMN_PITCH + dx, y: heights[col]! + dy, w, h, rotate });
    heights[col] = heights[col]! + h + 18 + dy;
  }
  const width = cards.reduce((m, c) => Math.max(m, c.x + c.w), 0);
  const height = cards.reduce((m, c) => Math.max(m, c.y + c.h), 0);
  return { cards, w: width, h: height };
}

/** A blob around a box: 11 points on its ellipse pushed out by the key's own numbers. */
export function blobOutline(key: string, box: { x: number; y: number; w: number; h: number }, scale = 1): string {
  const random = mulberry32(fnv1a(`${key}:blob`));
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  const pts: Array<[number, number]> = [];
  for (let i = 0; i < 11; i++) {
    const a = (2 * Math.PI * i) / 11;
    const k = (1 + random() * 0.22) * scale;
    pts.push([cx + Math.cos(a) * (box.w / 2) * k, cy + Math.sin(a) * (box.h / 2) * k]);
  }
  const mid = (p: [number, number], q: [number, number]) => [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
  const f = (v: number) => v.toFixed(1);
  const start = mid(pts[10]!, pts[0]!);
  let d = `M${f(start[0]!)} ${f(start[1]!)}`;
  for (let i = 0; i < 11; i++) {
    const p = pts[i]!;
    const m = mid(p, pts[(i + 1) % 11]!);
    d += ` Q${f(p[0])} ${f(p[1])} ${f(m[0]!)} ${f(m[1]!)}`;
  }
  return `${d} Z`;
}

/** Every pile on the plane, two to a row. */
export function layPiles(groups: ReadonlyArray<{ key: string; members: readonly Capture[] }>): {
  piles: Pile[];
  w: number;
  h: number;
} {
  const piles: Pile[] = [];
  let rowTop = 0;
  let rowHeight = 0;
  let x = 0;
  groups.forEach((group, i) => {
    if (i % 2 === 0 && i > 0) {
      rowTop += rowHeight + PILE_GAP_Y;
      rowHeight = 0;
      x = 0;
    }
    const { cards, w, h } = scatter(group.key, group.members);
    const box = { x, y: rowTop, w: w + 52, h: h + 52 + 76 };
    piles.push({ key: group.key, cards, ...box, outline: blobOutline(group.key, box) });
    x += box.w + PILE_GAP_X;
    rowHeight = Math.max(rowHeight, box.h);
  });
  const w = piles.reduce((m, p) => Math.max(m, p.x + p.w), 0);
  return { piles, w, h: rowTop + rowHeight };
}

export const PILE_ZOOM = { min: 0.2, max: 2, step: 1.25 } as const;

export function clampPileZoom(zoom: number): number {
  return Math.min(PILE_ZOOM.max, Math.max(PILE_ZOOM.min, zoom));
}

/** The zoom that fits the whole plane in the view, with 40 px on each side, never above 1. */
export function fitZoom(view: { w: number; h: number }, plane: { w: number; h: number }): number {
  if (plane.w <= 0 || plane.h <= 0) return 1;
  return clampPileZoom(Math.min((view.w - 80) / plane.w, (view.h - 80) / plane.h, 1));
}
