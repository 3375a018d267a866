/**
 * The boards of canvas channels: the items the service holds, and this page's changes on top of
 * them, each change pending with a generation until the service took it. One write per item is
 * in flight at a time; changes made meanwhile are sent together once it answered, so a slow
 * answer to an older write can neither overwrite a newer change on screen nor reach the service
 * after it.
 */
import { apiPath } from "../core/api";
import type { RealtimeFrame } from "../core/realtime-source";
import { communityRequest, failureMessage } from "../communities/request";
import { isRecord } from "../shared/json-record";
import { createStore } from "../stores/factory";

export type CanvasKind = "sticky" | "text" | "image" | "drawing";
const KINDS = new Set<CanvasKind>(["sticky", "text", "image", "drawing"]);

export interface CanvasItem {
  id: string;
  kind: CanvasKind;
  data: Record<string, unknown>;
  /** Stacking order: higher is drawn above. */
  position: number;
  created_by: string | null;
  updated_at: string | null;
}

/** A change not yet taken by the service: the item gone, its whole data, or some of its fields. */
export type PendingChange =
  | { deleted: true }
  | { data: Record<string, unknown>; item?: Omit<CanvasItem, "data"> }
  | { patch: Record<string, unknown> };

export interface Board {
  known: Record<string, CanvasItem>;
  pending: Record<string, { generation: number; change: PendingChange }>;
  loaded: boolean;
  error: string | null;
  /** The last change the service refused, until the next change. */
  saveError: string | null;
}

export interface CanvasClient {
  load(communityId: string, channelId: string): Promise<CanvasItem[]>;
  put(communityId: string, channelId: string, item: CanvasItem): Promise<unknown>;
  remove(communityId: string, channelId: string, itemId: string): Promise<unknown>;
}

export function readCanvasItem(value: unknown): CanvasItem | null {
  if (!isRecord(value) || typeof value.id !== "string" || !value.id) return null;
  if (!KINDS.has(value.kind as CanvasKind)) return null;
  return {
    id: value.id,
    kind: value.kind as CanvasKind,
    data: isRecord(value.data) ? value.data : {},
    position: typeof value.position === "number" && Number.isFinite(value.position) ? value.position : 0,
    created_by: typeof value.created_by === "string" ? value.created_by : null,
    updated_at: typeof value.updated_at === "string" ? value.updated_at : null,
  };
}

const itemsPath = (communityId: string, channelId: string) =>
  apiPath`/api/communities/${communityId}/channels/${channelId}/items`;

export const canvasClient: CanvasClient = {
  load: async (communityId, channelId) => {
    const answer = await communityRequest(itemsPath(communityId, channelId), { signal: new AbortController().signal });
    const list = Array.isArray(answer) ? answer : isRecord(answer) && Array.isArray(answer.items) ? answer.items : [];
    return list.map(readCanvasItem).filter((i): i is CanvasItem => i !== null);
  },
  put: (communityId, channelId, item) =>
    communityRequest(`${itemsPath(communityId, channelId)}/${apiPath`${item.id}`}`, { method: "PUT", json: item }),
  remove: (communityId, channelId, itemId) =>
    communityRequest(`${itemsPath(communityId, channelId)}/${apiPath`${itemId}`}`, { method: "DELETE" }),
};

/** `patch` over `base`, objects merged one level deep. */
export function mergeData(base: Record<string, unknown>, patch: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(patch))
    out[key] = isRecord(value) && isRecord(base[key]) ? { ...base[key], ...value } : value;
  return out;
}

/** A newer change laid over the one still pending. */
function combine(before: PendingChange | undefined, next: PendingChange): PendingChange {
  if (!before || "deleted" in next || "data" in next || "deleted" in before) return next;
  if ("data" in before) return { ...before, data: mergeData(before.data, next.patch) };
  return { patch: mergeData(before.patch, next.patch) };
}

/** The item as this page shows it: what the service holds with the pending change over it. */
export function shownItem(board: Board, id: string): CanvasItem | null {
  const known = board.known[id];
  const change = board.pending[id]?.change;
  if (!change) return known ?? null;
  if ("deleted" in change) return null;
  if ("data" in change) {
    const base = known ?? (change.item ? { ...change.item, data: {} } : null);
    return base ? { ...base, data: change.data } : null;
  }
  return known ? { ...known, data: mergeData(known.data, change.patch) } : null;
}

/** Every shown item, lowest first. */
export function shownItems(board: Board | undefined): CanvasItem[] {
  if (!board) return [];
  const ids = new Set([...Object.keys(board.known), ...Object.keys(board.pending)]);
  return [...ids]
    .map((id) => shownItem(board, id))
    .filter((i): i is CanvasItem => i !== null)
    .sort((a, b) => a.position - b.position);
}

export const SAVE_FAILED = "That change to the canvas did not save.";

const EMPTY_BOARD: Board = { known: {}, pending: {}, loaded: false, error: null, saveError: null };

export function createCanvas(client: CanvasClient = canvasClient, newId: () => string = () => crypto.randomUUID()) {
  const store = createStore<{ boards: Record<string, Board> }>(() => ({ boards: {} }));
  const key = (communityId: string, channelId: string) => `${communityId}/${channelId}`;
  const boardOf = (k: string) => store.getState().boards[k] ?? EMPTY_BOARD;
  const update = (k: string, f: (b: Board) => Board) =>
    store.setState((s) => ({ boards: { ...s.boards, [k]: f(s.boards[k] ?? EMPTY_BOARD) } }));
  let generation = 0;
  const inFlight = new Set<string>();
  const sendAgain = new Set<string>();
  const loadSeq = new Map<string, number>();

  async function load(communityId: string, channelId: string): Promise<void> {
    const k = key(communityId, channelId);
    const seq = (loadSeq.get(k) ?? 0) + 1;
    loadSeq.set(k, seq);
    try {
      const items = await client.load(communityId, channelId);
      if (loadSeq.get(k) !== seq) return;
      update(k, (b) => ({ ...b, known: Object.fromEntries(items.map((i) => [i.id, i])), loaded: true, error: null }));
    } catch (error) {
      if (loadSeq.get(k) !== seq) return;
      update(k, (b) => ({ ...b, loaded: true, error: failureMessage(error, "The canvas could not be loaded.") }));
    }
  }

  /** Sends an item's pending change, unless a write of it is under way (then once that answered). */
  async function send(communityId: string, channelId: string, itemId: string): Promise<void> {
    const k = key(communityId, channelId);
    const writing = `${k}/${itemId}`;
    if (inFlight.has(writing)) {
      sendAgain.add(writing);
      return;
    }
    const board = boardOf(k);
    const pending = board.pending[itemId];
    if (!pending) return;
    const item = shownItem(board, itemId);
    inFlight.add(writing);
    try {
      if (item) await client.put(communityId, channelId, item);
      else await client.remove(communityId, channelId, itemId);
      update(k, (b) => {
        const known = { ...b.known };
        if (item) known[itemId] = item;
        else delete known[itemId];
        // Only the change this write carried is done; a newer one stays pending.
        if (b.pending[itemId]?.generation !== pending.generation) return { ...b, known };
        const rest = { ...b.pending };
        delete rest[itemId];
        return { ...b, known, pending: rest };
      });
    } catch {
      update(k, (b) => {
        if (b.pending[itemId]?.generation !== pending.generation) return b;
        const rest = { ...b.pending };
        delete rest[itemId];
        return { ...b, pending: rest, saveError: SAVE_FAILED };
      });
      void load(communityId, channelId);
    } finally {
      inFlight.delete(writing);
    }
    if (sendAgain.delete(writing)) await send(communityId, channelId, itemId);
  }

  function change(communityId: string, channelId: string, itemId: string, next: PendingChange): Promise<void> {
    const k = key(communityId, channelId);
    const g = ++generation;
    update(k, (b) => ({
      ...b,
      saveError: null,
      pending: { ...b.pending, [itemId]: { generation: g, change: combine(b.pending[itemId]?.change, next) } },
    }));
    return send(communityId, channelId, itemId);
  }

  return {
    store,
    load,
    /** A new item, stacked above every other; its id. */
    add(communityId: string, channelId: string, kind: CanvasKind, data: Record<string, unknown>, by: string | null) {
      const board = boardOf(key(communityId, channelId));
      const top = shownItems(board).reduce((max, i) => Math.max(max, i.position), -1);
      const id = newId();
      void change(communityId, channelId, id, {
        data,
        item: { id, kind, position: top + 1, created_by: by, updated_at: null },
      });
      return id;
    },
    patch: (communityId: string, channelId: string, itemId: string, patch: Record<string, unknown>) =>
      change(communityId, channelId, itemId, { patch }),
    remove: (communityId: string, channelId: string, itemId: string) =>
      change(communityId, channelId, itemId, { deleted: true }),
    applyFrame(frame: RealtimeFrame): void {
      if (frame.type !== "community.channels.updated" || frame.scope !== "items") return;
      const { community_id: communityId, channel_id: channelId } = frame as {
        community_id?: unknown;
        channel_id?: unknown;
      };
      if (typeof communityId !== "string" || typeof channelId !== "string") return;
      if (store.getState().boards[key(communityId, channelId)]?.loaded) void load(communityId, channelId);
    },
  };
}

export type Canvas = ReturnType<typeof createCanvas>;

/** The zoom a wheel or pinch may reach. */
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;
export const clampZoom = (zoom: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));

/**
 * The view after zooming by `factor` around a point of the screen (relative to the board's
 * corner): the board point under it stays under it.
 */
export function zoomAround(
  view: { x: number; y: number; zoom: number },
  factor: number,
  at: { x: number; y: number },
): { x: number; y: number; zoom: number } {
  const zoom = clampZoom(view.zoom * factor);
  const scale = zoom / view.zoom;
  return { zoom, x: at.x - (at.x - view.x) * scale, y: at.y - (at.y - view.y) * scale };
}

/** A drawing's path: quadratic curves through the midpoints of successive points, rounded to 0.1. */
export function strokePath(points: readonly number[]): string {
  const r = (n: number) => Math.round(n * 10) / 10;
  const pts: Array<[number, number]> = [];
  for (let i = 0; i + 1 < points.length; i += 2) pts.push([points[i]!, points[i + 1]!]);
  if (pts.length === 0) return "";
  const [x0, y0] = pts[0]!;
  if (pts.length === 1) return `M${r(x0)} ${r(y0)}L${r(x0)} ${r(y0)}`;
  let d = `M${r(x0)} ${r(y0)}`;
  for (let i = 1; i < pts.length - 1; i++) {
    const [x, y] = pts[i]!;
    const [nx, ny] = pts[i + 1]!;
    d += `Q${r(x)} ${r(y)} ${r((x + nx) / 2)} ${r((y + ny) / 2)}`;
  }
  const [lx, ly] = pts[pts.length - 1]!;
  return `${d}L${r(lx)} ${r(ly)}`;
}
