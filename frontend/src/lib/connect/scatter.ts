// The connect page's decorative covers: a jittered grid over the window, kept clear of the
// central text, the farthest cells taken first; on resize each cover moves to the nearest new
// cell instead of the collage reshuffling. Repeatable: the same window gives the same layout.

/** A repeatable value in [0, 1) for an integer k. */
export function repeatable(k: number): number {
  const x = Math.sin(k * 127.1 + 311.7) * 43758.5453;
  return x - Math.floor(x);
}

export interface Box {
  width: number;
  height: number;
}
export interface Slot {
  /** Centre, in window pixels. */
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  tilt: number;
}

const ASPECT = 1.26;
const TEXT_PAD = { x: 64, y: 56 };
export const DEFAULT_TEXT_BOX: Box = { width: 560, height: 420 };

export function coverWidth(view: Box, count: number): number {
  const floor = view.width < 760 ? 175 : 220;
  return Math.min(420, Math.max(floor, Math.sqrt((view.width * view.height) / count / ASPECT)));
}

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const overlaps = (a: Rect, b: Rect) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

/**
 * Moves a cell that would cover the text box to the cheapest side of it (above, below, left or
 * right) that stays on screen, or returns null when none does.
 */
function pushOut(slot: Slot, text: Rect, view: Box): Slot | null {
  const w = slot.width * slot.scale;
  const h = slot.height * slot.scale;
  const rect = { left: slot.x - w / 2, top: slot.y - h / 2, right: slot.x + w / 2, bottom: slot.y + h / 2 };
  if (!overlaps(rect, text)) return slot;
  const moves = [
    { x: slot.x, y: text.top - h / 2 },
    { x: slot.x, y: text.bottom + h / 2 },
    { x: text.left - w / 2, y: slot.y },
    { x: text.right + w / 2, y: slot.y },
  ]
    .filter((p) => p.x - w / 2 >= -w / 2 && p.x + w / 2 <= view.width + w / 2)
    .filter((p) => p.y - h / 2 >= -h / 2 && p.y + h / 2 <= view.height + h / 2)
    .map((p) => ({ ...p, cost: Math.hypot(p.x - slot.x, p.y - slot.y) }))
    .sort((a, b) => a.cost - b.cost);
  const best = moves[0];
  return best ? { ...slot, x: best.x, y: best.y } : null;
}

/** The cells for `count` covers in a window, in the order the covers take them. */
export function scatterSlots(view: Box, count: number, textBox: Box = DEFAULT_TEXT_BOX): Slot[] {
  const a = coverWidth(view, count);
  const h = a * ASPECT;
  const cols = Math.max(2, Math.round((view.width + 0.7 * a) / a));
  const rows = Math.max(2, Math.round((view.height + 0.7 * h) / h));
  const cellW = view.width / cols;
  const cellH = view.height / rows;
  const text: Rect = {
    left: view.width / 2 - (textBox.width + TEXT_PAD.x) / 2,
    right: view.width / 2 + (textBox.width + TEXT_PAD.x) / 2,
    top: view.height / 2 - (textBox.height + TEXT_PAD.y) / 2,
    bottom: view.height / 2 + (textBox.height + TEXT_PAD.y) / 2,
  };
  const slots: (Slot & { k: number })[] = [];
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const k = r * cols + c;
      const jx = (repeatable(k * 3 + 1) - 0.5) * cellW * 0.5;
      const jy = (repeatable(k * 3 + 2) - 0.5) * cellH * 0.5;
      const cell: Slot = {
        x: (c + 0.5) * cellW + jx,
        y: (r + 0.5) * cellH + jy,
        width: a,
        height: h,
        scale: 0.32 + repeatable(k * 3 + 3) * (0.95 - 0.32),
        tilt: (repeatable(k * 7 + 5) * 2 - 1) * 11,
      };
      const placed = pushOut(cell, text, view);
      if (placed) slots.push({ ...placed, k });
    }
  }
  const cx = view.width / 2;
  const cy = view.height / 2;
  // A random order, the farthest from the centre first: distance with a repeatable nudge.
  return slots
    .map((s) => ({ s, key: Math.hypot(s.x - cx, s.y - cy) * (0.85 + 0.3 * repeatable(s.k * 11 + 7)) }))
    .sort((p, q) => q.key - p.key)
    .slice(0, count)
    .map(({ s }) => ({ x: s.x, y: s.y, width: s.width, height: s.height, scale: s.scale, tilt: s.tilt }));
}

/**
 * Gives each cover of the previous layout the nearest free new cell, measured relative to each
 * window's size, greedily over all pairs from the closest up. The answer is indexed like
 * `previous`; a cover left without a cell (the new window has fewer) gets null.
 */
export function matchSlots(
  previous: readonly (Slot | null)[],
  prevView: Box,
  next: readonly Slot[],
  nextView: Box,
): (Slot | null)[] {
  const pairs: { i: number; j: number; d: number }[] = [];
  previous.forEach((p, i) => {
    if (!p) return;
    next.forEach((n, j) =>
      pairs.push({
        i,
        j,
        d: Math.hypot(p.x / prevView.width - n.x / nextView.width, p.y / prevView.height - n.y / nextView.height),
      }),
    );
  });
  pairs.sort((a, b) => a.d - b.d);
  const out: (Slot | null)[] = previous.map(() => null);
  const usedNew = new Set<number>();
  const placed = new Set<number>();
  for (const { i, j } of pairs) {
    if (placed.has(i) || usedNew.has(j)) continue;
    out[i] = next[j]!;
    placed.add(i);
    usedNew.add(j);
  }
  // Covers that had no cell before take the cells left, in their order.
  const rest = next.filter((_, j) => !usedNew.has(j));
  for (let i = 0; i < out.length && rest.length > 0; i += 1) if (!out[i] && !previous[i]) out[i] = rest.shift()!;
  return out;
}
