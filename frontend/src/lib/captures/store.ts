/**
 * The shared bookmark store: every capture of the user, newest first, and every tag they use. One
 * load runs at a time; an answer that arrives after the signed-in user changed is dropped. Link
 * analyses are read once per bookmark, and concurrent readers share the request.
 */
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import * as client from "./client";
import type { Capture, LinkAnalysis } from "./records";
import { byNewest } from "./display";
import { hasTag, normalizeTag } from "./tags";

export interface CapturesState {
  items: Capture[];
  waypoints: string[];
  isLoading: boolean;
  hasLoaded: boolean;
  error: string | null;
  analysesById: Record<string, LinkAnalysis[]>;
}

export const useCapturesStore = createStore<CapturesState>(() => ({
  items: [],
  waypoints: [],
  isLoading: false,
  hasLoaded: false,
  error: null,
  analysesById: {},
}));

let inflight: Promise<void> | null = null;
const analysesInflight = new Map<string, Promise<LinkAnalysis[]>>();

onResetAllStores(() => {
  inflight = null;
  analysesInflight.clear();
});

const sorted = (items: Capture[]) => [...items].sort(byNewest);

function mergeTags(known: readonly string[], added: readonly string[]): string[] {
  const out = [...known];
  for (const tag of added) if (!hasTag(out, tag)) out.push(tag);
  return out;
}

export function refreshCaptures(): Promise<void> {
  if (inflight) return inflight;
  const stale = isStale();
  useCapturesStore.setState({ isLoading: true });
  const run = (async () => {
    try {
      const [items, waypoints] = await Promise.all([client.listCaptures(), client.listWaypoints()]);
      if (stale()) return;
      useCapturesStore.setState({ items: sorted(items), waypoints, error: null });
    } catch (error) {
      if (stale()) return;
      console.error("[captures] load failed:", error);
      useCapturesStore.setState({ error: "Failed to load captures" });
    } finally {
      if (!stale()) useCapturesStore.setState({ isLoading: false, hasLoaded: true });
    }
  })();
  inflight = run;
  void run.finally(() => {
    if (inflight === run) inflight = null;
  });
  return run;
}

export function ensureCapturesLoaded(): Promise<void> {
  if (useCapturesStore.getState().hasLoaded) return Promise.resolve();
  return inflight ?? refreshCaptures();
}

/** Puts a bookmark first (replacing one with its id) and learns its tags. */
export function addCapture(capture: Capture): void {
  useCapturesStore.setState((s) => ({
    items: sorted([capture, ...s.items.filter((c) => c.id !== capture.id)]),
    waypoints: mergeTags(s.waypoints, capture.waypoints),
  }));
}

/** Replaces a bookmark by id, or adds it when the store has not got it. */
export function upsertCapture(capture: Capture): void {
  addCapture(capture);
}

/** Re-reads one bookmark after the service changed it; nothing before the first load. */
export async function refreshOneCapture(id: string): Promise<void> {
  if (!id || !useCapturesStore.getState().hasLoaded) return;
  const stale = isStale();
  const capture = await client.readCapture(id);
  if (stale() || !capture) return;
  addCapture(capture);
}

/** Deletes on the service; the bookmark leaves the store only when the service agreed. */
export async function removeCapture(id: string): Promise<boolean> {
  const ok = await client.deleteCapture(id);
  if (ok) useCapturesStore.setState((s) => ({ items: s.items.filter((c) => c.id !== id) }));
  return ok;
}

/** Adds a tag to each listed bookmark that lacks it, and to the known tags. */
export function tagCaptures(ids: readonly string[], tag: string): void {
  const normal = normalizeTag(tag);
  if (!normal) return;
  const wanted = new Set(ids);
  useCapturesStore.setState((s) => ({
    items: s.items.map((c) =>
      wanted.has(c.id) && !hasTag(c.waypoints, normal) ? { ...c, waypoints: [...c.waypoints, normal] } : c,
    ),
    waypoints: mergeTags(s.waypoints, [normal]),
  }));
}

export function ensureAnalyses(id: string): Promise<LinkAnalysis[]> {
  const known = useCapturesStore.getState().analysesById[id];
  if (known) return Promise.resolve(known);
  const running = analysesInflight.get(id);
  if (running) return running;
  const stale = isStale();
  const request = client.loadAnalyses(id).then((analyses) => {
    if (!stale()) useCapturesStore.setState((s) => ({ analysesById: { ...s.analysesById, [id]: analyses } }));
    return analyses;
  });
  analysesInflight.set(id, request);
  void request.finally(() => analysesInflight.delete(id));
  return request;
}
