/**
 * The arithmetic of the lesson widgets: the ordering's seeded shuffle (the same start on every
 * device), the estimate slider's scale and numbers, the explorer's plot, and where the diagram's
 * nodes and arrows lie.
 */
import type { Scope } from "./expression";

/** A random sequence seeded by the text: the same text gives the same draws everywhere. */
export function seededDraws(seedText: string): () => number {
  let h = 0;
  for (let i = 0; i < seedText.length; i++) h = (Math.imul(h, 31) + seedText.charCodeAt(i)) >>> 0;
  return () => {
    h = (Math.imul(h, 1664525) + 1013904223) >>> 0;
    return h / 2 ** 32;
  };
}

/** The items in the order a beat always starts with. */
export function seededShuffle<T>(items: readonly T[], seedText: string): T[] {
  const out = items.slice();
  const draw = seededDraws(seedText);
  for (let i = out.length - 1; i >= 1; i--) {
    const j = Math.floor(draw() * (i + 1));
    [out[i], out[j]] = [out[j]!, out[i]!];
  }
  return out;
}

export const ESTIMATE_STEPS = 200;

/** The value at slider position t (0..200): geometric on a usable log scale, else linear. */
export function estimateValue(t: number, min: number, max: number, logScale: boolean): number {
  const f = t / ESTIMATE_STEPS;
  if (logScale && min > 0 && max > min) return min * Math.pow(max / min, f);
  return min + (max - min) * f;
}

export function isLogScale(min: number, max: number, logScale: boolean): boolean {
  return logScale && min > 0 && max > min;
}

/** An estimate as shown: two decimals at most, whole from 100, exponent form when huge or tiny. */
export function formatEstimate(value: number): string {
  const size = Math.abs(value);
  if (value !== 0 && (size >= 100_000 || size < 0.01)) return value.toExponential(1);
  if (size >= 100) return String(Math.round(value));
  return String(Math.round(value * 100) / 100);
}

/** An axis number: two decimals at most, exponent form from 10,000 or below 0.01. */
export function formatAxis(value: number): string {
  const size = Math.abs(value);
  if (value !== 0 && (size >= 10_000 || size < 0.01)) return value.toExponential(1);
  return String(Math.round(value * 100) / 100);
}

export const PLOT = { width: 560, height: 240, top: 14, right: 14, bottom: 34, left: 52, points: 161 } as const;

export interface Plot {
  /** SVG path data; a break in the line starts a new "M". Empty when no point could be drawn. */
  path: string;
  yMin: number;
  yMax: number;
  /** The zero line's y, when the y range spans 0. */
  zeroY: number | null;
}

/** The curve of `f` over [a, b] in the plot's units. */
export function plotCurve(f: (scope: Scope) => number, params: Scope, a: number, b: number): Plot {
  const xs: number[] = [];
  const ys: Array<number | null> = [];
  for (let i = 0; i < PLOT.points; i++) {
    const x = a + ((b - a) * i) / (PLOT.points - 1);
    let y: number | null;
    try {
      const v = f({ ...params, x });
      y = Number.isFinite(v) ? v : null;
    } catch {
      y = null;
    }
    xs.push(x);
    ys.push(y);
  }
  const finite = ys.filter((y): y is number => y !== null);
  if (finite.length === 0) return { path: "", yMin: 0, yMax: 1, zeroY: null };
  let lo = Math.min(...finite);
  let hi = Math.max(...finite);
  const span = hi - lo || 1;
  lo -= span * 0.08;
  hi += span * 0.08;
  const innerW = PLOT.width - PLOT.left - PLOT.right;
  const innerH = PLOT.height - PLOT.top - PLOT.bottom;
  const xSpan = b - a || 1;
  const px = (x: number) => PLOT.left + ((x - a) / xSpan) * innerW;
  const py = (y: number) => PLOT.top + (1 - (y - lo) / (hi - lo)) * innerH;
  let path = "";
  let pen = false;
  ys.forEach((y, i) => {
    if (y === null) {
      pen = false;
      return;
    }
    path += `${pen ? "L" : "M"}${px(xs[i]!).toFixed(2)},${py(y).toFixed(2)}`;
    pen = true;
  });
  return { path, yMin: lo, yMax: hi, zeroY: lo < 0 && hi > 0 ? py(0) : null };
}

export const DIAGRAM = {
  width: 560,
  height: 320,
  cx: 280,
  cy: 320 / 2,
  rx: 206,
  ry: 129,
  boxW: 116,
  boxH: 30,
} as const;

export function nodePosition(i: number, n: number): { x: number; y: number } {
  const angle = -Math.PI / 2 + (2 * Math.PI * i) / Math.max(1, n);
  return { x: DIAGRAM.cx + DIAGRAM.rx * Math.cos(angle), y: DIAGRAM.cy + DIAGRAM.ry * Math.sin(angle) };
}

export function nodeLabel(label: string): string {
  return label.length > 18 ? `${label.slice(0, 17)}…` : label;
}

/**
 * An arrow from box to box: centre to centre, pulled in at each end to the box's edge (never past
 * the middle). Null for an edge from a node to itself, which has no direction to draw.
 */
export function arrowBetween(
  from: { x: number; y: number },
  to: { x: number; y: number },
): { x1: number; y1: number; x2: number; y2: number } | null {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.hypot(dx, dy);
  if (length < 1e-6) return null;
  const ux = dx / length;
  const uy = dy / length;
  const edge = 1 / Math.max(Math.abs(ux) / 62, Math.abs(uy) / 19);
  const cut = Math.min(edge, length / 2);
  return { x1: from.x + ux * cut, y1: from.y + uy * cut, x2: to.x - ux * cut, y2: to.y - uy * cut };
}
