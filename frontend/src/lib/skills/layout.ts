/**
 * The atlas drawing's geometry, free of React: island sizes and outlines, the radial layout of an
 * island's skills, label placement without collisions, and the canvas zoom. Everything is in the
 * 1020 × 680 canvas space.
 *
 * Prerequisites inside a domain form a forest only when the service's data is sound. A cycle
 * (a → b → a) has no root to start from, so the walk below makes the lowest unreached skill a
 * root of its own: every skill gets a finite position whatever the data says.
 */
import type { Domain, Skill, Suggestion } from "./records";

export const CANVAS_WIDTH = 1020;
export const CANVAS_HEIGHT = 680;
export const FOCUS_ZOOM_DEFAULT = 1;

export interface Forest {
  roots: string[];
  children: Map<string, string[]>;
  depth: Map<string, number>;
}

const byId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The prerequisite forest of one domain's skills, cycles broken at their lowest id. */
export function skillForest(skills: readonly Skill[]): Forest {
  const ids = new Set(skills.map((s) => s.id));
  const parentOf = new Map<string, string>();
  for (const s of skills)
    if (s.prereq_id && s.prereq_id !== s.id && ids.has(s.prereq_id)) parentOf.set(s.id, s.prereq_id);
  const kids = new Map<string, string[]>();
  for (const [child, parent] of parentOf) kids.set(parent, [...(kids.get(parent) ?? []), child]);
  for (const list of kids.values()) list.sort(byId);
  const order = [...ids].sort(byId);
  const roots = order.filter((id) => !parentOf.has(id));
  const depth = new Map<string, number>();
  const children = new Map<string, string[]>();
  const walk = (start: string) => {
    depth.set(start, 0);
    const queue = [start];
    while (queue.length) {
      const at = queue.shift()!;
      const own: string[] = [];
      for (const c of kids.get(at) ?? []) {
        if (depth.has(c)) continue;
        depth.set(c, depth.get(at)! + 1);
        own.push(c);
        queue.push(c);
      }
      children.set(at, own);
    }
  };
  for (const r of roots) walk(r);
  for (const id of order) {
    if (depth.has(id)) continue;
    roots.push(id);
    walk(id);
  }
  return { roots, children, depth };
}

/** The number of skills on the longest prerequisite chain (cycles cut). */
export function longestChain(forest: Forest): number {
  let most = 0;
  for (const d of forest.depth.values()) most = Math.max(most, d + 1);
  return most;
}

export function widestBranching(forest: Forest): number {
  let most = forest.roots.length;
  for (const list of forest.children.values()) most = Math.max(most, list.length);
  return most;
}

/** An island's radius in canvas units. */
export function islandRadius(domain: Domain, skills: readonly Skill[], focus?: { zoom: number }): number {
  if (focus) return 290 * focus.zoom;
  let r: number;
  if (domain.placeholder) r = 54;
  else if (domain.is_empty || skills.length === 0) r = 36;
  else {
    const forest = skillForest(skills);
    r = 54 + 16 * longestChain(forest) + 9 * Math.max(0, widestBranching(forest) - 3);
  }
  return r * 1.3;
}

/** The closed outline of an island: a smooth curve through 14 wobbling points, as an SVG path. */
export function islandOutline(cx: number, cy: number, r: number, seed: number, wobble: number): string {
  const n = 14;
  const pts: Array<[number, number]> = [];
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    const k =
      1 +
      wobble *
        (0.55 * Math.sin(137 * seed + 1.7 * i) +
          0.4 * Math.cos(73 * seed + 2.6 * i) +
          0.2 * Math.sin(211 * seed + 3.5 * i));
    pts.push([cx + Math.cos(a) * r * k, cy + Math.sin(a) * r * k * 0.86]);
  }
  const f = (v: number) => v.toFixed(2);
  let d = `M${f(pts[0]![0])} ${f(pts[0]![1])}`;
  for (let i = 0; i < n; i++) {
    const p0 = pts[(i - 1 + n) % n]!;
    const p1 = pts[i]!;
    const p2 = pts[(i + 1) % n]!;
    const p3 = pts[(i + 2) % n]!;
    const c1 = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2 = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    d += ` C${f(c1[0]!)} ${f(c1[1]!)} ${f(c2[0]!)} ${f(c2[1]!)} ${f(p2[0])} ${f(p2[1])}`;
  }
  return `${d} Z`;
}

export interface PlacedSkill {
  id: string;
  x: number;
  y: number;
  r: number;
  depth: number;
}

const NODE_RADIUS: Record<string, number> = { mastered: 11, learning: 10, decaying: 10, adjacent: 9 };

/** The rings an island's skills sit on: the radius of each depth, in the island's units. */
function ringsOf(forest: Forest, radius: number): (depth: number) => number {
  let deepest = 0;
  for (const d of forest.depth.values()) deepest = Math.max(deepest, d);
  const k = Math.max(4, deepest + 1);
  const spread = Math.min(1.4, 1 + 0.06 * Math.max(0, widestBranching(forest) - 3));
  const outer = Math.min(0.92, 0.8 * spread);
  return (d: number) => radius * (0.16 + ((outer - 0.16) * Math.min(d, k - 1)) / (k - 1));
}

/**
 * The inner rings drawn on an island: the one of the roots, and the one of every further depth
 * that holds at least two skills (a lone skill on a ring draws no ring of its own).
 */
export function islandRings(skills: readonly Skill[], radius: number): number[] {
  if (skills.length === 0) return [];
  const forest = skillForest(skills);
  const ring = ringsOf(forest, radius);
  const perDepth = new Map<number, number>();
  for (const d of forest.depth.values()) perDepth.set(d, (perDepth.get(d) ?? 0) + 1);
  const radii = new Set<number>([ring(0)]);
  for (const [d, n] of perDepth) if (n >= 2) radii.add(ring(d));
  return [...radii].sort((a, b) => a - b);
}

/** Each skill's position relative to the island centre, and its node radius. */
export function layoutIsland(skills: readonly Skill[], radius: number): Map<string, PlacedSkill> {
  const forest = skillForest(skills);
  const out = new Map<string, PlacedSkill>();
  if (skills.length === 0) return out;
  const weight = new Map<string, number>();
  const weigh = (id: string): number => {
    const kids = forest.children.get(id) ?? [];
    const w = kids.length ? kids.reduce((sum, c) => sum + weigh(c), 0) : 1;
    weight.set(id, w);
    return w;
  };
  const total = forest.roots.reduce((sum, r) => sum + weigh(r), 0);
  const ring = ringsOf(forest, radius);
  const scale = radius / 187;
  const size = Math.max(0.65, 1 - 0.03 * Math.max(0, skills.length - 6));
  const state = new Map(skills.map((s) => [s.id, s.state]));
  const single = forest.roots.length === 1;

  const place = (id: string, from: number, to: number) => {
    const depth = forest.depth.get(id) ?? 0;
    const angle = (from + to) / 2;
    const centre = single && depth === 0;
    const rr = centre ? 0 : ring(depth);
    out.set(id, {
      id,
      x: Math.cos(angle) * rr,
      y: Math.sin(angle) * rr * 0.94,
      r: (NODE_RADIUS[state.get(id) ?? ""] ?? 8) * scale * size,
      depth,
    });
    const kids = forest.children.get(id) ?? [];
    const own = weight.get(id) ?? 1;
    let at = from;
    for (const c of kids) {
      const share = ((to - from) * (weight.get(c) ?? 1)) / own;
      place(c, at, at + share);
      at += share;
    }
  };
  let at = -Math.PI / 2;
  for (const r of forest.roots) {
    const share = (2 * Math.PI * (weight.get(r) ?? 1)) / total;
    place(r, at, at + share);
    at += share;
  }
  return out;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface LabelInput {
  id: string;
  text: string;
  /** The node, in canvas units. */
  x: number;
  y: number;
  r: number;
}

export interface PlacedLabel {
  id: string;
  x: number;
  y: number;
  anchor: "start" | "middle" | "end";
  box: Box;
}

const overlaps = (a: Box, b: Box, m = 2) =>
  a.x - m < b.x + b.w && b.x - m < a.x + a.w && a.y - m < b.y + b.h && b.y - m < a.y + a.h;

interface Candidate extends PlacedLabel {
  bias: number;
}

function candidates(label: LabelInput, centre: { x: number; y: number }, font: number): Candidate[] {
  const out = Math.atan2(label.y - centre.y, label.x - centre.x) || 0;
  const directions: Array<[number, number]> = [
    [out, 0],
    [-Math.PI / 2, 4],
    [Math.PI / 2, 5],
    [out + Math.PI / 2, 6],
    [out - Math.PI / 2, 6],
    [0, 9],
    [Math.PI, 9],
    [out + 0.5, 2],
    [out - 0.5, 2],
  ];
  const w = label.text.length * font * 0.62 + 6;
  const h = font + 6;
  const list: Candidate[] = [];
  for (const [a, dirBias] of directions) {
    for (const [mult, distBias] of [
      [1, 0],
      [1.35, 1.5],
      [1.75, 4],
    ] as const) {
      const down = Math.sin(a) > 0.7 ? 0.4 * font : 0;
      const d = (label.r * 0.7 + 8) * mult + down;
      const x = label.x + Math.cos(a) * d;
      const y = label.y + Math.sin(a) * d;
      const c = Math.cos(a);
      const anchor = c > 0.25 ? "start" : c < -0.25 ? "end" : "middle";
      const bx = anchor === "start" ? x : anchor === "end" ? x - w : x - w / 2;
      list.push({ id: label.id, x, y, anchor, box: { x: bx, y: y - h / 2, w, h }, bias: dirBias + distBias });
    }
  }
  return list;
}

/**
 * Label positions: each label tries 27 spots around its node and settles on the cheapest, where
 * a spot costs its bias plus 800 for each node or other label it would cover. The same input
 * always gives the same result.
 */
export function placeLabels(labels: readonly LabelInput[], centre: { x: number; y: number }, font = 11): PlacedLabel[] {
  const nodes: Box[] = labels.map((l) => ({ x: l.x - l.r, y: l.y - l.r, w: 2 * l.r, h: 2 * l.r }));
  const options = labels.map((l) => candidates(l, centre, font));
  const chosen = options.map(() => 0);
  const cost = (i: number, c: Candidate) => {
    let total = c.bias;
    for (const n of nodes) if (overlaps(c.box, n)) total += 800;
    chosen.forEach((j, k) => {
      if (k !== i && overlaps(c.box, options[k]![j]!.box)) total += 800;
    });
    return total;
  };
  for (let pass = 0; pass < 6; pass++) {
    let moved = false;
    options.forEach((list, i) => {
      let best = chosen[i]!;
      let bestCost = cost(i, list[best]!);
      list.forEach((c, j) => {
        const value = cost(i, c);
        if (value < bestCost) {
          best = j;
          bestCost = value;
        }
      });
      if (best !== chosen[i]) {
        chosen[i] = best;
        moved = true;
      }
    });
    if (!moved) break;
  }
  return options.map((list, i) => {
    const { bias: _bias, ...placed } = list[chosen[i]!]!;
    return placed;
  });
}

export const ZOOM_RANGE = { free: [0.3, 3.5], focused: [1, 3] } as const;

export function clampZoom(zoom: number, focused: boolean): number {
  const [lo, hi] = focused ? ZOOM_RANGE.focused : ZOOM_RANGE.free;
  return Math.min(hi, Math.max(lo, zoom));
}

export interface View {
  zoom: number;
  panX: number;
  panY: number;
}

/**
 * The view after one wheel step at a canvas point: the zoom changes by e^(−0.0015·deltaY) within
 * its range, and the point under the pointer stays where it is.
 */
export function wheelZoom(view: View, deltaY: number, at: { x: number; y: number }, focused: boolean): View {
  const zoom = clampZoom(view.zoom * Math.exp(-0.0015 * deltaY), focused);
  const k = zoom / view.zoom;
  return { zoom, panX: at.x - (at.x - view.panX) * k, panY: at.y - (at.y - view.panY) * k };
}

/** The suggestions shown around a selected skill: those that deepen it, its prerequisite or a dependent. */
export function nearbySuggestions(
  atlas: { skills: readonly Skill[]; suggestions: readonly Suggestion[] },
  selectedId: string,
) {
  const selected = atlas.skills.find((s) => s.id === selectedId);
  if (!selected) return [];
  const near = new Set([selectedId, ...(selected.prereq_id ? [selected.prereq_id] : [])]);
  for (const s of atlas.skills) if (s.prereq_id === selectedId) near.add(s.id);
  return atlas.suggestions.filter((g) => g.because_id !== null && near.has(g.because_id));
}

const MARKER_RADII = [47, 51, 55, 59, 64, 69, 75, 81, 87, 94];
const MARKER_DIRECTIONS = 48;
/** Half the side of a marker's box, in canvas units. */
export const MARKER_HALF = 10;

/** The smallest turn from one angle to another, in radians (0..π). */
function turn(a: number, b: number): number {
  const d = Math.abs(a - b) % (2 * Math.PI);
  return d > Math.PI ? 2 * Math.PI - d : d;
}

/** The gap between two boxes (0 when they touch or overlap). */
function gap(a: Box, b: Box): number {
  const dx = Math.max(0, b.x - (a.x + a.w), a.x - (b.x + b.w));
  const dy = Math.max(0, b.y - (a.y + a.h), a.y - (b.y + b.h));
  return Math.hypot(dx, dy);
}

export interface MarkerScene {
  /** Skill positions in canvas units. */
  positions: ReadonlyMap<string, { x: number; y: number }>;
  centre: { x: number; y: number };
  zoom: number;
  /** Boxes a marker may never cover: the emphasised nodes and their labels. */
  emphasised: readonly Box[];
  /** Boxes a marker would rather not cover: the dimmed nodes and labels. */
  dimmed: readonly Box[];
  /** The direction each marker had last time, so markers do not jump between drawings. */
  previous?: ReadonlyMap<string, number>;
}

export interface PlacedMarker {
  id: string;
  x: number;
  y: number;
  /** The direction from its skill. */
  angle: number;
}

/**
 * Where each suggestion's "+" marker sits: the best free spot among 10 distances × 48 directions
 * around the skill it deepens. A spot covering an emphasised item (or a marker already placed) is
 * out; otherwise nearer is better, so is keeping to its own direction (outward from the island
 * centre, siblings of one skill fanned 0.3 rad apart) and its last direction, clearing the items
 * around it by up to 18 units, and covering fewer dimmed items. With no free spot it sits at the
 * nearest distance on its own direction.
 */
export function placeSuggestionMarkers(suggestions: readonly Suggestion[], scene: MarkerScene): PlacedMarker[] {
  const byParent = new Map<string, Suggestion[]>();
  for (const s of suggestions) if (s.because_id) byParent.set(s.because_id, [...(byParent.get(s.because_id) ?? []), s]);
  const k = Math.max(1, 0.75 * scene.zoom);
  const blocked: Box[] = [...scene.emphasised];
  const everything = () => [...blocked, ...scene.dimmed];
  const out: PlacedMarker[] = [];
  for (const [parent, list] of byParent) {
    const at = scene.positions.get(parent);
    if (!at) continue;
    // Outward from the centre; a skill at the centre itself looks up.
    const dx = at.x - scene.centre.x;
    const dy = at.y - scene.centre.y;
    const base = dx === 0 && dy === 0 ? -Math.PI / 2 : Math.atan2(dy, dx);
    list.forEach((s, i) => {
      const own = base + (i - (list.length - 1) / 2) * 0.3;
      const before = scene.previous?.get(s.id);
      const others = everything();
      let best: { score: number; x: number; y: number; angle: number } | null = null;
      for (const r of MARKER_RADII) {
        const reach = r * k;
        for (let j = 0; j < MARKER_DIRECTIONS; j++) {
          const angle = (2 * Math.PI * j) / MARKER_DIRECTIONS;
          const x = at.x + Math.cos(angle) * reach;
          const y = at.y + Math.sin(angle) * reach;
          const box = { x: x - MARKER_HALF, y: y - MARKER_HALF, w: 2 * MARKER_HALF, h: 2 * MARKER_HALF };
          if (blocked.some((b) => overlaps(box, b))) continue;
          const covered = scene.dimmed.filter((b) => overlaps(box, b)).length;
          const clear = others.reduce((least, b) => Math.min(least, gap(box, b)), 18);
          const change = before === undefined ? Math.PI : turn(angle, before);
          const score =
            -1.5 * reach -
            0.8 * turn(angle, own) -
            20 * covered +
            2 * Math.min(18, clear) +
            (change < Math.PI / 4 ? 400 * (Math.PI / 4 - change) : 0);
          if (!best || score > best.score) best = { score, x, y, angle };
        }
      }
      const spot = best ?? {
        x: at.x + Math.cos(own) * MARKER_RADII[0]! * k,
        y: at.y + Math.sin(own) * MARKER_RADII[0]! * k,
        angle: own,
      };
      out.push({ id: s.id, x: spot.x, y: spot.y, angle: spot.angle });
      blocked.push({ x: spot.x - MARKER_HALF, y: spot.y - MARKER_HALF, w: 2 * MARKER_HALF, h: 2 * MARKER_HALF });
    });
  }
  return out;
}

/**
 * The directions of an island's bridges at its rim: each toward its other domain, and bridges
 * within 0.3 rad of one another fanned out 0.36 rad apart around their middle.
 */
export function fanBridges(directions: readonly number[]): number[] {
  const order = directions.map((a, i) => ({ a: Math.atan2(Math.sin(a), Math.cos(a)), i })).sort((p, q) => p.a - q.a);
  const out = new Array<number>(directions.length);
  let start = 0;
  while (start < order.length) {
    let end = start + 1;
    while (end < order.length && order[end]!.a - order[end - 1]!.a < 0.3) end++;
    const group = order.slice(start, end);
    const middle = group.reduce((sum, p) => sum + p.a, 0) / group.length;
    group.forEach((p, n) => {
      out[p.i] = middle + (n - (group.length - 1) / 2) * 0.36;
    });
    start = end;
  }
  return out;
}

/**
 * The pan that brings a point of a focused island to the canvas centre (the focused island is
 * drawn at the centre and scaled by its radius, so panning is a plain shift).
 */
export function centredOn(point: { x: number; y: number }): { panX: number; panY: number } {
  return { panX: -point.x, panY: -point.y };
}

/** A focused island's view after one wheel step: it grows around the canvas centre. */
export function focusedWheelZoom(view: View, deltaY: number): View {
  const zoom = clampZoom(view.zoom * Math.exp(-0.0015 * deltaY), true);
  const k = zoom / view.zoom;
  return { zoom, panX: view.panX * k, panY: view.panY * k };
}
