/**
 * A store for a list the service owns (groups, paths, pursuits). Loads are single-flight with a
 * trailing refresh, answers for a previous user are dropped, and edits the user makes while a
 * load runs are merged with its answer instead of being overwritten:
 * - an item deleted during the load stays deleted;
 * - an item added locally stays (and a server copy of it is not added twice);
 * - an item edited locally keeps the edit, or becomes `mergeConcurrentItem(before, local, server)`.
 * The fetcher gets a signal that aborts when the signed-in user changes, so a load for the
 * previous user is cancelled, not only ignored.
 */
import type { StoreApi, UseBoundStore } from "zustand";
import { createStore, generationSignal, isStale } from "./factory";
import type { KeptList } from "./local-cache";
import { mergeAnswer, patchMatching } from "./merge-answer";

export interface CollectionState<T> {
  items: T[];
  isLoading: boolean;
  hasLoaded: boolean;
  error: string | null;
  inflight: Promise<void> | null;
}

export interface CollectionOptions<T> {
  getKey: (item: T) => string;
  mergeConcurrentItem?: (before: T, local: T, server: T) => T;
  kept?: KeptList<T>;
}

export interface CollectionStore<T> {
  useStore: UseBoundStore<StoreApi<CollectionState<T>>>;
  ensureLoaded(): Promise<void>;
  refresh(): Promise<void>;
  remove(predicate: (item: T) => boolean, key?: string): void;
  patch(predicate: (item: T) => boolean, change: (item: T) => T): void;
  upsert(item: T, predicate: (item: T) => boolean): void;
}

interface Load {
  trailing: boolean;
  deleted: Set<string>;
  stale: () => boolean;
  signal: AbortSignal;
}

export function createCollectionStore<T>(
  fetchItems: (signal: AbortSignal) => Promise<T[]>,
  /** The error a failed load shows: one text, or one chosen from the failure. */
  errorText: string | ((error: unknown) => string),
  options: CollectionOptions<T>,
): CollectionStore<T> {
  const { getKey, mergeConcurrentItem, kept } = options;
  const useStore = createStore<CollectionState<T>>(() => ({
    items: [],
    isLoading: false,
    hasLoaded: false,
    error: null,
    inflight: null,
  }));
  let load: Load | null = null;

  function hydrate() {
    const state = useStore.getState();
    if (state.hasLoaded || !kept) return;
    const cached = kept.read();
    if (cached) useStore.setState({ items: cached, hasLoaded: true });
  }

  async function fetchAndMerge(current: Load) {
    const before = useStore.getState().items;
    const answer = await fetchItems(current.signal);
    if (current.stale()) return;
    const { kept: keptLocal, answered } = mergeAnswer({
      before,
      now: useStore.getState().items,
      answer,
      deleted: current.deleted,
      getKey,
      mergeConcurrentItem,
    });
    useStore.setState({ items: [...keptLocal, ...answered], hasLoaded: true, error: null });
    kept?.write(answer);
  }

  function startLoad(): Promise<void> {
    const current: Load = { trailing: false, deleted: new Set(), stale: isStale(), signal: generationSignal() };
    load = current;
    const self: { run?: Promise<void> } = {};
    const run = (async () => {
      try {
        do {
          current.trailing = false;
          await fetchAndMerge(current);
        } while (current.trailing && !current.stale());
      } catch (error) {
        // A load of the previous user's list was cancelled on purpose: nothing to report.
        if (!current.stale()) {
          const text = typeof errorText === "string" ? errorText : errorText(error);
          console.error(`${text}:`, error);
          useStore.setState({ error: text, hasLoaded: true });
        }
      } finally {
        if (load === current) load = null;
        if (!current.stale() && useStore.getState().inflight === self.run) {
          useStore.setState({ isLoading: false, inflight: null });
        }
      }
    })();
    self.run = run;
    useStore.setState({ isLoading: true, error: null, inflight: run });
    return run;
  }

  const running = () => (load && !load.stale() ? useStore.getState().inflight : null);

  return {
    useStore,
    ensureLoaded() {
      const inflight = running();
      if (inflight) return inflight;
      if (useStore.getState().hasLoaded) return Promise.resolve();
      hydrate();
      return startLoad();
    },
    refresh() {
      hydrate();
      const inflight = running();
      if (inflight && load) {
        load.trailing = true;
        return inflight;
      }
      return startLoad();
    },
    remove(predicate, key) {
      const items = useStore.getState().items;
      const removed = items.filter(predicate);
      if (load) {
        for (const item of removed) load.deleted.add(getKey(item));
        if (key !== undefined) load.deleted.add(key);
      }
      if (removed.length > 0) useStore.setState({ items: items.filter((item) => !predicate(item)) });
    },
    patch(predicate, change) {
      const next = patchMatching(useStore.getState().items, predicate, change);
      if (next) useStore.setState({ items: next });
    },
    upsert(item, predicate) {
      load?.deleted.delete(getKey(item));
      const items = useStore.getState().items;
      const index = items.findIndex(predicate);
      if (index < 0) {
        useStore.setState({ items: [item, ...items] });
        return;
      }
      if (items[index] === item) return;
      const next = items.slice();
      next[index] = item;
      useStore.setState({ items: next });
    },
  };
}
