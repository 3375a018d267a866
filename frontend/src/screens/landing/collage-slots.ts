// Where the landing's covers lie: slots over a grid that fills the box, jittered by a fixed
// noise, kept out of the card's rectangle. The same box and rectangle always give the same slots.

export interface Rect {
  cx: number;
  cy: number;
  hw: number;
  hh: number;
}

export interface Slot {
  x: number;
  y: number;
  scale: number;
  rotate: number;
}

/** The fractional part of sin(127.1·x + 311.7) · 43758.5453. */
export function rho(x: number): number {
  const v = Math.sin(127.1 * x + 311.7) * 43758.5453;
  return v - Math.floor(v);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The rectangle the covers keep out of when there is no card. */
export function defaultKeepOut(w: number, h: number): Rect {
  return { cx: w / 2, cy: h * 0.47, hw: Math.min(370, 0.46 * w), hh: w < 760 ? 240 : 150 };
}

export function computeSlots(w: number, h: number, n: number, keepOut: Rect = defaultKeepOut(w, h)): Slot[] {
  const a = Math.min(420, Math.max(w < 760 ? 175 : 220, Math.sqrt((w * h) / n / 1.26)));
  const ch = 1.26 * a;
  const base = a / 235;
  const cols = Math.max(2, Math.round((w + 0.7 * a) / a));
  const rows = Math.max(2, Math.round((h + 0.7 * ch) / ch));
  const spanW = w + 0.7 * a;
  const spanH = h + 0.7 * ch;
  const cellW = spanW / cols;
  const cellH = spanH / rows;
  const cells: Array<Slot & { i: number }> = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const i = r * cols + c;
      const scale = clamp(base * (0.46 + 0.22 * rho(7 * i + 5)), 0.32, 0.95);
      let x = -0.35 * a + (c + 0.5) * cellW + (rho(3 * i + 1) - 0.5) * 0.4 * cellW;
      let y = -0.35 * ch + (r + 0.5) * cellH + (rho(3 * i + 2) - 0.5) * 0.35 * cellH;
      const extentW = 165 * scale + 14;
      const extentH = 250 * scale + 14;
      const inside = Math.abs(x - keepOut.cx) < keepOut.hw && Math.abs(y - keepOut.cy) < keepOut.hh;
      if (inside) {
        const dy = keepOut.hh + 0.55 * extentH;
        const dx = keepOut.hw + 0.55 * extentW;
        const shift = (rho(9 * i + 7) - 0.5) * 26;
        const candidates = [
          { x: x + shift, y: keepOut.cy - dy, move: Math.abs(y - (keepOut.cy - dy)) },
          { x: x + shift, y: keepOut.cy + dy, move: Math.abs(y - (keepOut.cy + dy)) },
          { x: keepOut.cx - dx, y: y + shift, move: Math.abs(x - (keepOut.cx - dx)) },
          { x: keepOut.cx + dx, y: y + shift, move: Math.abs(x - (keepOut.cx + dx)) },
        ].filter(
          (p) => p.x >= -0.7 * extentW && p.x <= w + 0.7 * extentW && p.y >= -0.7 * extentH && p.y <= h + 0.7 * extentH,
        );
        if (candidates.length === 0) continue;
        const best = candidates.reduce((m, p) => (p.move < m.move ? p : m));
        x = best.x;
        y = best.y;
      }
      cells.push({ i, x, y, scale, rotate: (rho(5 * i + 4) - 0.5) * 22 });
    }
  }
  const kept = cells.sort((p, q) => rho(3 * p.i + 3) - rho(3 * q.i + 3)).slice(0, n);
  const dist = (s: Slot) => Math.hypot(s.x - w / 2, s.y - h / 2);
  return kept.sort((p, q) => dist(q) - dist(p)).map(({ x, y, scale, rotate }) => ({ x, y, scale, rotate }));
}

/**
 * New slots for covers that had old ones, so that each keeps its neighbourhood: pairs of old and
 * new slots ranked by distance (as fractions of each box), taken greedily from the nearest.
 * Answers, for each cover, the index of its new slot.
 */
export function reassignSlots(
  old: readonly (Slot | null)[],
  oldBox: { w: number; h: number },
  next: readonly Slot[],
  newBox: { w: number; h: number },
): number[] {
  const pairs: Array<[number, number, number]> = [];
  old.forEach((o, c) => {
    if (!o) return;
    next.forEach((s, k) =>
      pairs.push([Math.hypot(o.x / oldBox.w - s.x / newBox.w, o.y / oldBox.h - s.y / newBox.h), c, k]),
    );
  });
  pairs.sort((p, q) => p[0] - q[0]);
  const result = Array<number>(old.length).fill(-1);
  const used = new Set<number>();
  for (const [, c, k] of pairs) {
    if (result[c] !== -1 || used.has(k)) continue;
    result[c] = k;
    used.add(k);
  }
  const left = next.map((_, k) => k).filter((k) => !used.has(k));
  return result.map((k) => (k === -1 ? (left.shift() ?? -1) : k));
}

/** Whether a new keep-out rectangle is a real change: 40 px or more in its centre or a half size. */
export function isRectChange(prev: Rect | null, next: Rect): boolean {
  if (!prev) return true;
  return (
    Math.abs(prev.cx - next.cx) >= 40 ||
    Math.abs(prev.cy - next.cy) >= 40 ||
    Math.abs(prev.hw - next.hw) >= 40 ||
    Math.abs(prev.hh - next.hh) >= 40
  );
}
