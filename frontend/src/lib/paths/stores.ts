/**
 * The learning paths the pages hold: `pathListStore`, the user's list (shown from the kept
 * snapshot "paths" until the service answers, and written back after each good load), and
 * `pathDetailStore`, the paths opened or pointed at, by id. Both go back to empty when the
 * signed-in user changes.
 */
import { createCollectionStore } from "../stores/collection-store";
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import { KEPT_LIST_MAX_CHARS, keptList } from "../stores/local-cache";
import { listPaths, loadPath } from "./client";
import type { LearningPathRecord, PathDetail, PathListEntry } from "./records";

export const pathListStore = createCollectionStore<PathListEntry>(
  (signal) => listPaths(signal),
  "Failed to load v4 paths",
  {
    getKey: (entry) => entry.id,
    kept: keptList<PathListEntry>("paths", KEPT_LIST_MAX_CHARS.paths),
  },
);

interface PathDetailState {
  byId: Record<string, PathDetail>;
  put(detail: PathDetail): void;
  /** Merges fields into the path's record (not into its lessons); a path not held is left alone. */
  patchPath(id: string, patch: Partial<LearningPathRecord>): void;
  drop(id: string): void;
}

export const pathDetailStore = createStore<PathDetailState>((set) => ({
  byId: {},
  put: (detail) => set((s) => ({ byId: { ...s.byId, [detail.path.id]: detail } })),
  patchPath: (id, patch) =>
    set((s) => {
      const held = s.byId[id];
      if (!held) return s;
      return { byId: { ...s.byId, [id]: { ...held, path: { ...held.path, ...patch, id: held.path.id } } } };
    }),
  drop: (id) =>
    set((s) => {
      if (!(id in s.byId)) return s;
      const { [id]: _dropped, ...rest } = s.byId;
      return { byId: rest };
    }),
}));

/**
 * Reads a path from the service into `pathDetailStore`. A path the service does not have is
 * dropped from the store and gives null; an answer for a previous user is thrown away.
 */
export async function refreshPathDetail(id: string): Promise<PathDetail | null> {
  const stale = isStale();
  const detail = await loadPath(id);
  if (stale()) return null;
  const { put, drop } = pathDetailStore.getState();
  if (detail) put(detail);
  else drop(id);
  return detail;
}

const prefetched = new Set<string>();
onResetAllStores(() => prefetched.clear());

/** Pointing at a path card loads its detail, once per path for the life of the page. */
export function prefetchPathDetail(id: string): void {
  if (prefetched.has(id)) return;
  prefetched.add(id);
  refreshPathDetail(id).catch((error: unknown) => console.warn("[paths] prefetch failed:", error));
}
