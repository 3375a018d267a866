/**
 * What each waypoint waits for, and the route map's levels. One rule for the cards and the map:
 * a waypoint's `needs` are its prerequisites; when no waypoint of the route has `needs` at all,
 * each waypoint needs the one before it (a chain). A waypoint without `needs` in a route where
 * others have them needs nothing.
 */
import type { Waypoint } from "./records";

/** Each waypoint's prerequisite ids, in route order, duplicates removed. */
export function waypointNeeds(waypoints: readonly Waypoint[]): string[][] {
  const chain = !waypoints.some((w) => Array.isArray(w.needs));
  return waypoints.map((w, i) => {
    if (chain) return i > 0 ? [waypoints[i - 1]!.id] : [];
    return [...new Set((w.needs ?? []).filter((n): n is string => typeof n === "string"))];
  });
}

/** True when every prerequisite of the waypoint at `index` is reached (none counts as all). */
export function needsReached(waypoints: readonly Waypoint[], index: number, needs = waypointNeeds(waypoints)): boolean {
  const byId = new Map(waypoints.map((w) => [w.id, w]));
  return needs[index]!.every((id) => byId.get(id)?.state === "reached");
}

export interface RouteLevels {
  /** Whether the connections make a graph: unique ids, known prerequisites, no cycle. */
  valid: boolean;
  needs: string[][];
  /** Each waypoint's level (its index when the graph is not valid). */
  levels: number[];
}

export const BROKEN_CONNECTIONS = "The connections need updating. You can still explore each step.";

/** Levels by rounds: a waypoint whose prerequisites all have levels sits one below the deepest. */
export function routeLevels(waypoints: readonly Waypoint[]): RouteLevels {
  const needs = waypointNeeds(waypoints);
  const index = new Map(waypoints.map((w, i) => [w.id, i]));
  const unique = index.size === waypoints.length;
  const known = needs.every((list) => list.every((id) => index.has(id)));
  const levels: (number | undefined)[] = waypoints.map(() => undefined);
  let valid = unique && known;
  if (valid) {
    let left = waypoints.length;
    while (left > 0) {
      const round: [number, number][] = [];
      needs.forEach((list, i) => {
        if (levels[i] !== undefined) return;
        const parents = list.map((id) => levels[index.get(id)!]);
        if (parents.every((l) => l !== undefined)) round.push([i, parents.length ? Math.max(...(parents as number[])) + 1 : 0]);
      });
      if (round.length === 0) {
        valid = false;
        break;
      }
      for (const [i, level] of round) levels[i] = level;
      left -= round.length;
    }
  }
  return { valid, needs, levels: valid ? (levels as number[]) : waypoints.map((_, i) => i) };
}

export type NodeState = "reached" | "in_motion" | "ready" | "waiting";

export const NODE_STATE_LABEL: Record<NodeState, string> = {
  reached: "Complete",
  in_motion: "In progress",
  ready: "Ready to begin",
  waiting: "Up ahead",
};

export function nodeStates(waypoints: readonly Waypoint[], graph: RouteLevels): NodeState[] {
  return waypoints.map((w, i) => {
    if (w.state === "reached" || w.state === "in_motion") return w.state;
    return graph.valid && needsReached(waypoints, i, graph.needs) ? "ready" : "waiting";
  });
}

/** What a node tells assistive technology about its prerequisites. */
export function needsSentence(waypoints: readonly Waypoint[], needs: readonly string[]): string {
  const titles = needs.map((id) => waypoints.find((w) => w.id === id)?.title ?? id);
  return titles.length ? `After ${titles.join(" and ")}` : "No prerequisites.";
}

export interface MapNode {
  /** The waypoint's index, or -1 for a placeholder on a long edge. */
  index: number;
  level: number;
  x: number;
  y: number;
  width: number;
}

export interface MapEdge {
  from: number;
  to: number;
  /** The points the edge passes: the source's bottom centre, placeholders, the target's top centre. */
  points: { x: number; y: number }[];
}

export interface MapLayout {
  nodes: MapNode[];
  edges: MapEdge[];
  width: number;
  height: number;
  nodeWidth: number;
}

export const NODE_HEIGHT = 76;
const LEVEL_STEP = 108;
const PLACEHOLDER_WIDTH = 32;

/** The map for a canvas `width` pixels wide. */
export function layoutMap(waypoints: readonly Waypoint[], graph: RouteLevels, width: number): MapLayout {
  const gap = width < 400 ? 16 : 24;
  const count = Math.max(0, ...graph.levels) + 1;
  const rows: { index: number; parents: { row: number; slot: number }[] }[][] = Array.from({ length: count }, () => []);
  waypoints.forEach((_, i) => rows[graph.levels[i]!]!.push({ index: i, parents: [] }));
  const widest = Math.max(1, ...rows.map((r) => r.length));
  const k = Math.min(2, widest);
  const nodeWidth = Math.min(224, Math.max(140, (width - 24 - gap * (k - 1)) / k));

  // Edges that skip levels pass one placeholder per skipped level.
  const chains: { from: number; to: number; via: { level: number; slot: number }[] }[] = [];
  if (graph.valid) {
    const indexOf = new Map(waypoints.map((w, i) => [w.id, i]));
    graph.needs.forEach((list, to) => {
      for (const id of list) {
        const from = indexOf.get(id)!;
        const via: { level: number; slot: number }[] = [];
        for (let level = graph.levels[from]! + 1; level < graph.levels[to]!; level++) {
          rows[level]!.push({ index: -1, parents: [] });
          via.push({ level, slot: rows[level]!.length - 1 });
        }
        chains.push({ from, to, via });
      }
    });
  } else {
    for (let i = 1; i < waypoints.length; i++) chains.push({ from: i - 1, to: i, via: [] });
  }

  // Order each level below the first by the mean position of its parents in the level above.
  const slotOf = new Map<string, number>();
  const key = (level: number, slot: number) => `${level}:${slot}`;
  rows[0]!.forEach((_, s) => slotOf.set(key(0, s), s));
  const slotIn = (level: number, index: number) => rows[level]!.findIndex((n) => n.index === index);
  const parentHops = new Map<string, { level: number; slot: number }[]>();
  for (const c of chains) {
    const path = [
      { level: graph.levels[c.from]!, slot: slotIn(graph.levels[c.from]!, c.from) },
      ...c.via,
      { level: graph.levels[c.to]!, slot: slotIn(graph.levels[c.to]!, c.to) },
    ];
    for (let h = 1; h < path.length; h++) {
      const at = key(path[h]!.level, path[h]!.slot);
      parentHops.set(at, [...(parentHops.get(at) ?? []), path[h - 1]!]);
    }
  }
  const parentsOf = (level: number, slot: number): number[] =>
    (parentHops.get(key(level, slot)) ?? [])
      .filter((p) => p.level === level - 1)
      .map((p) => slotOf.get(key(p.level, p.slot)) ?? 0);
  for (let level = 1; level < count; level++) {
    const row = rows[level]!;
    const order = row.map((_, slot) => {
      const parents = parentsOf(level, slot);
      return { slot, mean: parents.length ? parents.reduce((a, b) => a + b, 0) / parents.length : slot };
    });
    order.sort((a, b) => a.mean - b.mean || a.slot - b.slot);
    order.forEach((o, position) => slotOf.set(key(level, o.slot), position));
  }

  const nodes: MapNode[] = [];
  const placed = new Map<string, MapNode>();
  let drawingWidth = width;
  for (let level = 0; level < count; level++) {
    const row = rows[level]!;
    const sorted = row.map((n, slot) => ({ n, slot })).sort((a, b) => slotOf.get(key(level, a.slot))! - slotOf.get(key(level, b.slot))!);
    const widths = sorted.map(({ n }) => (n.index === -1 ? PLACEHOLDER_WIDTH : nodeWidth));
    const rowWidth = widths.reduce((a, b) => a + b, 0) + gap * Math.max(0, widths.length - 1);
    const span = Math.max(width, rowWidth + 24);
    drawingWidth = Math.max(drawingWidth, span);
    let x = (span - rowWidth) / 2;
    sorted.forEach(({ n, slot }, i) => {
      const node = { index: n.index, level, x, y: 12 + level * LEVEL_STEP, width: widths[i]! };
      nodes.push(node);
      placed.set(key(level, slot), node);
      x += widths[i]! + gap;
    });
  }
  const nodeAt = (level: number, index: number) => placed.get(key(level, slotIn(level, index)))!;
  const edges = chains.map((c) => {
    const from = nodeAt(graph.levels[c.from]!, c.from);
    const to = nodeAt(graph.levels[c.to]!, c.to);
    const via = c.via.map((v) => placed.get(key(v.level, v.slot))!);
    return {
      from: c.from,
      to: c.to,
      points: [
        { x: from.x + from.width / 2, y: from.y + NODE_HEIGHT },
        ...via.map((v) => ({ x: v.x + v.width / 2, y: v.y + NODE_HEIGHT / 2 })),
        { x: to.x + to.width / 2, y: to.y },
      ],
    };
  });
  return { nodes, edges, width: drawingWidth, height: 24 + count * NODE_HEIGHT + (count - 1) * 32, nodeWidth };
}
