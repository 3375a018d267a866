/**
 * Snapping a rough target box to the control under it, on the turn's full screenshot: the edges
 * of the control found as lines of strong colour change around the box, and its face found by a
 * flood fill from a quiet spot near the box's centre. Only the crop around the box is read.
 */
import type { Region } from "./region";

/** RGBA pixels, four bytes a pixel, row after row. */
export interface RgbaImage {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

/** The full image: its size and a reader of one rectangle of it (null when it cannot be read). */
export interface PixelSource {
  width: number;
  height: number;
  read(left: number, top: number, width: number, height: number): RgbaImage | null;
}

const MIN_MARGIN = 32;
const MAX_MARGIN = 176;
const MARGIN_FACTOR = 0.6;
const MAX_BOX_SHARE = 0.22;
const GRADIENT_THRESHOLD = 5;
const MIN_SUPPORT = 0.55;
const NEAR_BEST = 0.9;
const DISTANCE_DECAY = 20;
const MIN_TOLERANCE = 4;
const MAX_TOLERANCE = 16;
const FILL_CAP = 0.82;
const MIN_SIDE = 7;
const MIN_AREA_RATIO = 0.14;
const MAX_AREA_RATIO = 9;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

type Rgb = [number, number, number];

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A source over a whole RGBA buffer (tests, and a decoded image held in memory). */
export function bufferSource(image: RgbaImage): PixelSource {
  return {
    width: image.width,
    height: image.height,
    read(left, top, width, height) {
      if (left < 0 || top < 0 || left + width > image.width || top + height > image.height) return null;
      const data = new Uint8ClampedArray(width * height * 4);
      for (let y = 0; y < height; y++) {
        const from = ((top + y) * image.width + left) * 4;
        data.set(image.data.subarray(from, from + width * 4), y * width * 4);
      }
      return { data, width, height };
    },
  };
}

/** Whether `candidate` may stand for the control the box `b` was drawn around. */
function plausible(candidate: Box, b: Box): boolean {
  if (candidate.w < MIN_SIDE || candidate.h < MIN_SIDE) return false;
  const ratio = (candidate.w * candidate.h) / (b.w * b.h);
  if (ratio < MIN_AREA_RATIO || ratio > MAX_AREA_RATIO) return false;
  const bx = b.x + b.w / 2;
  const by = b.y + b.h / 2;
  if (bx < candidate.x || bx > candidate.x + candidate.w || by < candidate.y || by > candidate.y + candidate.h)
    return false;
  const cx = candidate.x + candidate.w / 2;
  const cy = candidate.y + candidate.h / 2;
  return (
    Math.abs(cx - bx) <= b.w * 0.5 + candidate.w * 0.35 + 8 && Math.abs(cy - by) <= b.h * 0.5 + candidate.h * 0.35 + 8
  );
}

class Crop {
  readonly gx: Uint8Array;
  readonly gy: Uint8Array;

  constructor(
    readonly pixels: RgbaImage,
    readonly width: number,
    readonly height: number,
  ) {
    const data = (i: number) => pixels.data[i] ?? 0;
    this.gx = new Uint8Array(width * height);
    this.gy = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = y * width + x;
        const p = i * 4;
        if (x + 1 < width) {
          const q = p + 4;
          this.gx[i] = Math.max(
            Math.abs(data(p) - data(q)),
            Math.abs(data(p + 1) - data(q + 1)),
            Math.abs(data(p + 2) - data(q + 2)),
          );
        }
        if (y + 1 < height) {
          const q = p + width * 4;
          this.gy[i] = Math.max(
            Math.abs(data(p) - data(q)),
            Math.abs(data(p + 1) - data(q + 1)),
            Math.abs(data(p + 2) - data(q + 2)),
          );
        }
      }
    }
  }

  /** The largest channel difference between the pixel and `colour`. */
  distance(x: number, y: number, colour: Rgb): number {
    const p = (y * this.width + x) * 4;
    const data = (i: number) => this.pixels.data[i] ?? 0;
    return Math.max(
      Math.abs(data(p) - colour[0]),
      Math.abs(data(p + 1) - colour[1]),
      Math.abs(data(p + 2) - colour[2]),
    );
  }

  channel(x: number, y: number, c: number): number {
    return this.pixels.data[(y * this.width + x) * 4 + c] ?? 0;
  }
}

type Side = "left" | "right" | "top" | "bottom";

/**
 * The edge line of one side of the box, or undefined. Lines are columns for left and right (the
 * gradient to the right neighbour), rows for top and bottom (the gradient to the pixel below).
 */
function edgeLine(crop: Crop, box: Box, side: Side, reference: Rgb, g: number): number | undefined {
  const vertical = side === "left" || side === "right";
  const before = side === "left" || side === "top";
  const along = vertical ? crop.width : crop.height; // positions a line can take
  const across = vertical ? crop.height : crop.width; // positions along a line
  const gradient = vertical ? crop.gx : crop.gy;
  const at = (line: number, position: number) =>
    vertical ? position * crop.width + line : line * crop.width + position;
  const distance = (line: number, position: number) =>
    vertical ? crop.distance(line, position, reference) : crop.distance(position, line, reference);

  const start = vertical ? box.x : box.y;
  const size = vertical ? box.w : box.h;
  const centre = start + size / 2;
  const otherStart = vertical ? box.y : box.x;
  const otherSize = vertical ? box.h : box.w;
  const otherCentre = otherStart + otherSize / 2;
  const bandFrom = clamp(Math.round(otherCentre - 0.35 * otherSize), 0, across - 1);
  const bandTo = clamp(Math.round(otherCentre + 0.35 * otherSize), 0, across - 1);
  const expected = before ? start : start + size - 1;
  const radius = Math.round(vertical ? clamp(0.55 * size, 30, 96) : clamp(0.55 * size, 22, 72));
  const from = clamp(expected - radius, 0, along - 1);
  const to = clamp(expected + radius, 0, along - 1);
  const inward = before ? 1 : -1;

  const counted: { line: number; support: number; score: number }[] = [];
  for (let line = from; line <= to; line++) {
    if (before ? !(line < centre) : !(line > centre)) continue;
    let strong = 0;
    let positions = 0;
    for (let p = bandFrom; p <= bandTo; p++) {
      positions++;
      let best = gradient[at(line, p)] ?? 0;
      if (line > 0) best = Math.max(best, gradient[at(line - 1, p)] ?? 0);
      if (line + 1 < along) best = Math.max(best, gradient[at(line + 1, p)] ?? 0);
      if (best >= GRADIENT_THRESHOLD) strong++;
    }
    const support = positions ? strong / positions : 0;
    if (support < MIN_SUPPORT) continue;

    // Just inside the line: the control's own face.
    let inside = 0;
    let insideCount = 0;
    for (let step = 2; step <= 4; step++) {
      const l = line + inward * step;
      if (l < 0 || l >= along) continue;
      for (let p = bandFrom; p <= bandTo; p++) {
        inside += distance(l, p);
        insideCount++;
      }
    }
    if (!insideCount || inside / insideCount > g) continue;
    // Just outside it: mostly something else.
    let alike = 0;
    let outsideCount = 0;
    for (let step = 2; step <= 9; step++) {
      const l = line - inward * step;
      if (l < 0 || l >= along) continue;
      for (let p = bandFrom; p <= bandTo; p++) {
        if (distance(l, p) <= g) alike++;
        outsideCount++;
      }
    }
    if (outsideCount && alike / outsideCount > 0.4) continue;
    counted.push({ line, support, score: support * Math.exp(-Math.abs(line - expected) / DISTANCE_DECAY) });
  }
  let best = counted[0];
  if (!best) return undefined;
  for (const c of counted) if (c.score > best.score) best = c;
  const floor = Math.max(MIN_SUPPORT, NEAR_BEST * best.support);
  let chosen: number | undefined;
  for (const c of counted) {
    if (c.support < floor) continue;
    if (chosen === undefined || (before ? c.line < chosen : c.line > chosen)) chosen = c.line;
  }
  return chosen;
}

interface Fill {
  box: Box;
  share: number;
  reached: Record<Side, boolean>;
}

/** The 4-connected flood fill from the seed over pixels within `tolerance` of `reference`. */
function floodFill(crop: Crop, seedX: number, seedY: number, reference: Rgb, tolerance: number): Fill {
  const { width, height } = crop;
  const total = width * height;
  const cap = FILL_CAP * total;
  const seen = new Uint8Array(total);
  const start = seedY * width + seedX;
  const stack = [start];
  seen[start] = 1;
  let visited = 0;
  let minX = seedX;
  let maxX = seedX;
  let minY = seedY;
  let maxY = seedY;
  while (stack.length && visited <= cap) {
    const i = stack.pop()!;
    const x = i % width;
    const y = (i - x) / width;
    if (crop.distance(x, y, reference) > tolerance) continue;
    visited++;
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
    const next = [
      x > 0 ? i - 1 : -1,
      x + 1 < width ? i + 1 : -1,
      y > 0 ? i - width : -1,
      y + 1 < height ? i + width : -1,
    ];
    for (const n of next) {
      if (n >= 0 && !seen[n]) {
        seen[n] = 1;
        stack.push(n);
      }
    }
  }
  const left = Math.max(0, minX - 1);
  const top = Math.max(0, minY - 1);
  const right = Math.min(width - 1, maxX + 1);
  const bottom = Math.min(height - 1, maxY + 1);
  return {
    box: { x: left, y: top, w: right - left + 1, h: bottom - top + 1 },
    share: visited / total,
    reached: { left: minX === 0, right: maxX === width - 1, top: minY === 0, bottom: maxY === height - 1 },
  };
}

/**
 * The region snapped to the control it covers, or null when nothing there looks like one (the
 * caller keeps its region then).
 */
export function refineTarget(image: PixelSource, region: Region): Region | null {
  const W = image.width;
  const H = image.height;
  if (!(W > 0) || !(H > 0)) return null;
  // 1. The crop around the box.
  const full = { x: region.x * W, y: region.y * H, w: region.w * W, h: region.h * H };
  const margin = clamp(MARGIN_FACTOR * Math.max(full.w, full.h), MIN_MARGIN, MAX_MARGIN);
  const left = Math.max(0, Math.floor(full.x - margin));
  const top = Math.max(0, Math.floor(full.y - margin));
  const cw = Math.min(W - left, Math.ceil(full.w + 2 * margin));
  const ch = Math.min(H - top, Math.ceil(full.h + 2 * margin));
  if (!(cw >= MIN_SIDE) || !(ch >= MIN_SIDE)) return null;
  let pixels: RgbaImage | null;
  try {
    pixels = image.read(left, top, cw, ch);
  } catch {
    pixels = null;
  }
  if (!pixels || pixels.data.length < cw * ch * 4) return null;

  // 2. The box in the crop.
  const bx = clamp(Math.round(full.x - left), 0, cw - 1);
  const by = clamp(Math.round(full.y - top), 0, ch - 1);
  const box: Box = {
    x: bx,
    y: by,
    w: clamp(Math.round(full.w), 1, cw - bx),
    h: clamp(Math.round(full.h), 1, ch - by),
  };
  if (box.w * box.h > MAX_BOX_SHARE * cw * ch) return null;

  // 3. Gradients.
  const crop = new Crop(pixels, cw, ch);

  // 4. The seed: the quietest of the centre and six points around it.
  const centreX = Math.round(box.x + box.w / 2);
  const centreY = Math.round(box.y + box.h / 2);
  const a = Math.max(3, Math.round(box.w / 6));
  const o = Math.max(2, Math.round(box.h / 6));
  let seed: [number, number] | undefined;
  let quietest = Infinity;
  const around: [number, number][] = [
    [0, 0],
    [-a, 0],
    [a, 0],
    [0, -o],
    [0, o],
    [-a, -o],
    [a, o],
  ];
  for (const [dx, dy] of around) {
    const x = centreX + dx;
    const y = centreY + dy;
    if (x < 1 || x > cw - 2 || y < 1 || y > ch - 2) continue;
    let sum = 0;
    for (let j = -1; j <= 1; j++)
      for (let i = -1; i <= 1; i++) sum += (crop.gx[(y + j) * cw + x + i] ?? 0) + (crop.gy[(y + j) * cw + x + i] ?? 0);
    if (sum < quietest) {
      quietest = sum;
      seed = [x, y];
    }
  }
  const [seedX, seedY] = seed ?? [clamp(centreX, 0, cw - 1), clamp(centreY, 0, ch - 1)];

  // 5. The reference colour and the tolerances.
  const median = (c: number) => {
    const values: number[] = [];
    for (let j = -2; j <= 2; j++)
      for (let i = -2; i <= 2; i++)
        values.push(crop.channel(clamp(seedX + i, 0, cw - 1), clamp(seedY + j, 0, ch - 1), c));
    return values.sort((p, q) => p - q)[12] ?? 0;
  };
  const reference: Rgb = [median(0), median(1), median(2)];
  let spread = 0;
  for (let j = -2; j <= 2; j++)
    for (let i = -2; i <= 2; i++)
      spread = Math.max(spread, crop.distance(clamp(seedX + i, 0, cw - 1), clamp(seedY + j, 0, ch - 1), reference));
  const tolerance = clamp(spread + 2, MIN_TOLERANCE, MAX_TOLERANCE);
  const g = Math.max(2.5 * tolerance, 14);

  // 6–7. Edge lines.
  const lines: Record<Side, number | undefined> = {
    left: edgeLine(crop, box, "left", reference, g),
    right: edgeLine(crop, box, "right", reference, g),
    top: edgeLine(crop, box, "top", reference, g),
    bottom: edgeLine(crop, box, "bottom", reference, g),
  };

  // 8. The flood fill.
  const fill = floodFill(crop, seedX, seedY, reference, tolerance);
  const fillUsable =
    fill.share < FILL_CAP && fill.box.w >= MIN_SIDE && fill.box.h >= MIN_SIDE && plausible(fill.box, box);

  // 9. Each side from its edge line, else from the fill where it stopped inside the crop.
  const fillSide: Record<Side, number> = {
    left: fill.box.x,
    right: fill.box.x + fill.box.w - 1,
    top: fill.box.y,
    bottom: fill.box.y + fill.box.h - 1,
  };
  const sideOf = (side: Side): number | undefined => {
    const line = lines[side];
    if (line !== undefined) return side === "left" || side === "top" ? line + 1 : line;
    if (fillUsable && !fill.reached[side]) return fillSide[side];
    return undefined;
  };
  const l = sideOf("left");
  const r = sideOf("right");
  const t = sideOf("top");
  const b = sideOf("bottom");
  const horizontal = l !== undefined && r !== undefined && r - l + 1 >= MIN_SIDE;
  const vertical = t !== undefined && b !== undefined && b - t + 1 >= MIN_SIDE;
  if (!horizontal && !vertical) return null;

  // 10–11. The known extents, the box's own for an unknown one.
  const result: Box = {
    x: horizontal ? l! : box.x,
    w: horizontal ? r! - l! + 1 : box.w,
    y: vertical ? t! : box.y,
    h: vertical ? b! - t! + 1 : box.h,
  };
  if (!plausible(result, box)) return null;

  // 12. Back to the full image, in fractions of it.
  return { x: (left + result.x) / W, y: (top + result.y) / H, w: result.w / W, h: result.h / H };
}
