/**
 * The halftone engine: a coverage map (how much ink each pixel wants, 0 to 1) from a picture or
 * a field, and the screens that turn it into printed pixels. Everything here is arithmetic on
 * arrays, so the same plate prints the same pixels on every machine; `drawPlate` puts a mask on a
 * canvas in an ink colour.
 */
import type { FieldSource, Plate, Screen } from "./concepts";
import { noise } from "./hash";

export interface Coverage {
  width: number;
  height: number;
  /** Row-major, 0 (paper) to 1 (full ink). */
  values: Float32Array;
}

export function fieldCoverage(source: FieldSource, width: number, height: number): Coverage {
  const values = new Float32Array(width * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const u = width > 1 ? x / (width - 1) : 0;
      const v = height > 1 ? y / (height - 1) : 0;
      const d = Math.hypot(u - 0.5, v - 0.5);
      const value =
        source === "down"
          ? v
          : source === "up"
            ? 1 - v
            : source === "left"
              ? 1 - u
              : source === "diag"
                ? (u + v) / 2
                : source === "radial"
                  ? 1 - d / 0.62
                  : 0.5 + 0.5 * Math.cos(14 * Math.PI * d);
      values[y * width + x] = Math.min(1, Math.max(0, value));
    }
  return { width, height, values };
}

export type PictureChannel = "luma" | "alpha" | "c" | "m" | "y" | "k";

/** Coverage of RGBA pixels: luminance over white, alpha, or one CMYK separation. */
export function pictureCoverage(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  channel: PictureChannel = "luma",
): Coverage {
  const values = new Float32Array(width * height);
  for (let i = 0; i < width * height; i++) {
    const alpha = rgba[i * 4 + 3]! / 255;
    const [r, g, b] = [0, 1, 2].map((c) => (rgba[i * 4 + c]! / 255) * alpha + (1 - alpha));
    let value: number;
    if (channel === "alpha") value = alpha;
    else if (channel === "luma") value = 1 - (0.2126 * r! + 0.7152 * g! + 0.0722 * b!);
    else {
      const k = 1 - Math.max(r!, g!, b!);
      if (channel === "k") value = k;
      else {
        const part = channel === "c" ? r! : channel === "m" ? g! : b!;
        value = k >= 1 ? 0 : (1 - part - k) / (1 - k);
      }
    }
    values[i] = value;
  }
  return { width, height, values };
}

/** Contrast around 0.5, gamma, then the tone window (values outside it print nothing). */
export function adjust(map: Coverage, plate: Pick<Plate, "contrast" | "gamma" | "tone">): Coverage {
  const { contrast = 1, gamma = 1, tone } = plate;
  const values = map.values.map((v) => {
    let c = Math.min(1, Math.max(0, (v - 0.5) * contrast + 0.5));
    c = gamma === 1 ? c : Math.pow(c, gamma);
    if (tone && (c < tone[0] || c > tone[1])) return 0;
    return c;
  });
  return { ...map, values };
}

export const BAYER_8 = (() => {
  const m = [[0]];
  let grid = m;
  for (let size = 1; size < 8; size *= 2) {
    const next: number[][] = [];
    for (let y = 0; y < size * 2; y++) {
      next.push([]);
      for (let x = 0; x < size * 2; x++) {
        const v = grid[y % size]![x % size]!;
        const q = (y < size ? 0 : 2) + (x < size ? 0 : 1);
        next[y]!.push(4 * v + [0, 2, 3, 1][q]!);
      }
    }
    grid = next;
  }
  return grid;
})();

function cellSize(scale: number, map: Coverage) {
  return Math.max(1, Math.round(scale * (Math.max(map.width, map.height) / 900)));
}

/** Averages the map over square cells, so a coarse screen prints blocks. */
function cells(map: Coverage, size: number) {
  const cw = Math.ceil(map.width / size);
  const ch = Math.ceil(map.height / size);
  const sat = summedArea(map);
  const mean = new Float32Array(cw * ch);
  for (let cy = 0; cy < ch; cy++)
    for (let cx = 0; cx < cw; cx++)
      mean[cy * cw + cx] = areaMean(
        sat,
        map.width,
        cx * size,
        cy * size,
        Math.min(map.width, (cx + 1) * size),
        Math.min(map.height, (cy + 1) * size),
      );
  return { cw, ch, mean };
}

export function summedArea(map: Coverage): Float64Array {
  const w = map.width + 1;
  const sat = new Float64Array(w * (map.height + 1));
  for (let y = 0; y < map.height; y++)
    for (let x = 0; x < map.width; x++)
      sat[(y + 1) * w + x + 1] =
        map.values[y * map.width + x]! + sat[y * w + x + 1]! + sat[(y + 1) * w + x]! - sat[y * w + x]!;
  return sat;
}

function areaMean(sat: Float64Array, width: number, x0: number, y0: number, x1: number, y1: number) {
  const w = width + 1;
  const cx0 = Math.max(0, Math.min(width, x0));
  const cx1 = Math.max(0, Math.min(width, x1));
  const h = sat.length / w - 1;
  const cy0 = Math.max(0, Math.min(h, y0));
  const cy1 = Math.max(0, Math.min(h, y1));
  const area = (cx1 - cx0) * (cy1 - cy0);
  if (area <= 0) return 0;
  return (sat[cy1 * w + cx1]! - sat[cy0 * w + cx1]! - sat[cy1 * w + cx0]! + sat[cy0 * w + cx0]!) / area;
}

const CHANNEL_ANGLE = { c: 15, m: 75, y: 0, k: 45 } as const;

/** Prints a coverage map through a screen: 1 where ink goes, 0 for paper (alpha 0–255 for "tone"). */
export function screenMask(map: Coverage, screen: Screen, seed = 0): Uint8Array {
  const { width, height, values } = map;
  const out = new Uint8Array(width * height);
  switch (screen.kind) {
    case "solid":
      values.forEach((v, i) => (out[i] = v >= screen.tone[0] && v <= screen.tone[1] ? 1 : 0));
      return out;
    case "tone":
      values.forEach((v, i) => (out[i] = Math.round(v * 255)));
      return out;
    case "bayer": {
      const size = cellSize(screen.scale, map);
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          const t = (BAYER_8[Math.floor(y / size) % 8]![Math.floor(x / size) % 8]! + 0.5) / 64;
          out[y * width + x] = values[y * width + x]! > t ? 1 : 0;
        }
      return out;
    }
    case "mezzo": {
      const size = cellSize(screen.scale, map);
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          const gx = Math.floor(x / size);
          const gy = Math.floor(y / size);
          const t =
            0.15 + 0.7 * (0.6 * noise(gx, gy, seed) + 0.4 * noise(Math.floor(gx / 4), Math.floor(gy / 4), seed + 1));
          out[y * width + x] = values[y * width + x]! > t ? 1 : 0;
        }
      return out;
    }
    case "fm": {
      const size = cellSize(screen.scale, map);
      const { cw, ch, mean } = cells(map, size);
      const err = Float32Array.from(mean);
      const dots = new Uint8Array(cw * ch);
      for (let cy = 0; cy < ch; cy++) {
        const ltr = cy % 2 === 0;
        for (let k = 0; k < cw; k++) {
          const cx = ltr ? k : cw - 1 - k;
          const i = cy * cw + cx;
          const old = err[i]!;
          const ink = old >= 0.5 ? 1 : 0;
          dots[i] = ink;
          const e = old - ink;
          const dir = ltr ? 1 : -1;
          const spread = (dx: number, dy: number, f: number) => {
            const nx = cx + dx * dir;
            const ny = cy + dy;
            if (nx >= 0 && nx < cw && ny < ch) err[ny * cw + nx]! += e * f;
          };
          spread(1, 0, 7 / 16);
          spread(-1, 1, 3 / 16);
          spread(0, 1, 5 / 16);
          spread(1, 1, 1 / 16);
        }
      }
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) out[y * width + x] = dots[Math.floor(y / size) * cw + Math.floor(x / size)]!;
      return out;
    }
    case "xerox": {
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          const grain = noise(x >> 1, y >> 1, seed) - 0.5;
          const streak = (noise(x, 0, seed + 7) - 0.5) * (screen.noise / 2);
          const speck = noise(x, y, seed + 13) < 0.0015;
          const v = values[y * width + x]! + grain * screen.noise + streak;
          out[y * width + x] = speck || v > screen.threshold ? 1 : 0;
        }
      return out;
    }
    case "dots":
    case "lines": {
      const angle =
        ((screen.kind === "dots" && screen.channel ? CHANNEL_ANGLE[screen.channel] : screen.angle) * Math.PI) / 180;
      const cell = Math.max(2, Math.min(width, height) / screen.lines);
      const cos = Math.cos(angle);
      const sin = Math.sin(angle);
      const sat = summedArea(map);
      const shape = screen.kind === "lines" ? "line" : screen.shape;
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          // The pixel in the rotated grid, and its cell's centre back in the picture.
          const u = x * cos + y * sin;
          const v = -x * sin + y * cos;
          const cu = (Math.floor(u / cell) + 0.5) * cell;
          const cv = (Math.floor(v / cell) + 0.5) * cell;
          const px = cu * cos - cv * sin;
          const py = cu * sin + cv * cos;
          const half = cell / 2;
          const c = areaMean(
            sat,
            width,
            Math.floor(px - half),
            Math.floor(py - half),
            Math.ceil(px + half),
            Math.ceil(py + half),
          );
          if (c < 0.02) continue;
          const du = (u - cu) / cell;
          const dv = (v - cv) / cell;
          const inDot = (area: number) => {
            if (shape === "square") return Math.max(Math.abs(du), Math.abs(dv)) <= Math.sqrt(area) / 2;
            if (shape === "diamond") return Math.abs(du) + Math.abs(dv) <= Math.sqrt(area) / Math.SQRT2;
            if (shape === "line") return Math.abs(dv) <= area / 2;
            if (shape === "cross") return Math.abs(dv) <= area / 4 || Math.abs(du) <= area / 4;
            if (shape === "ellipse") return Math.hypot(du, dv * 1.4) <= Math.sqrt((area * 1.4) / Math.PI);
            return Math.hypot(du, dv) <= Math.sqrt(area / Math.PI);
          };
          out[y * width + x] = c <= 0.5 ? (inDot(c) ? 1 : 0) : inDot(1 - c) ? 0 : 1;
        }
      return out;
    }
  }
}

/** A 32-bit FNV-1a of a mask's bytes, for pinning a screen's output. */
export function maskHash(mask: Uint8Array): number {
  let h = 0x811c9dc5;
  for (const byte of mask) h = Math.imul(h ^ byte, 0x01000193);
  return h >>> 0;
}

/** Paints a mask on a 2D context in a colour ("tone" masks as alpha). */
export function drawMask(
  ctx: CanvasRenderingContext2D,
  mask: Uint8Array,
  width: number,
  height: number,
  colour: [number, number, number],
  tone = false,
) {
  const image = ctx.createImageData(width, height);
  for (let i = 0; i < mask.length; i++) {
    const a = tone ? mask[i]! : mask[i]! ? 255 : 0;
    image.data.set([colour[0], colour[1], colour[2], a], i * 4);
  }
  ctx.putImageData(image, 0, 0);
}

export const hexColour = (hex: string): [number, number, number] => {
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex.trim());
  return m ? [parseInt(m[1]!, 16), parseInt(m[2]!, 16), parseInt(m[3]!, 16)] : [0, 0, 0];
};
