/**
 * A store for many lists the service hands out in cursor pages, one list per key (the messages
 * of each conversation, channel or thread). Beside the whole-list collection store, with the
 * same rules: loads are single-flight per key with a trailing refresh, answers for a previous
 * user are dropped and their requests aborted (the fetcher gets a signal that aborts when the
 * signed-in user changes), and edits made while a page loads are merged with its answer as
 * `mergeAnswer` says.
 *
 * Every list is kept in the order `compare` gives. A refresh reads the first page again: what it
 * covers is replaced by the answer, while items beyond its last item (older pages already read)
 * stay with their cursor. `loadMore` reads the page after the cursor and never drops an item.
 * Items arriving from elsewhere (a socket) are upserted into their ordered place; an upsert for a
 * list nobody opened is ignored, since the list's first load brings it anyway.
 *
 * Lists not used for a while are evicted beyond `maxLists`, so memory stays bounded however
 * many conversations a session visits.
 */
import type { StoreApi, UseBoundStore } from "zustand";
import { storageGet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { createStore, generationSignal, isStale, onResetAllStores } from "./factory";
import { readCached, writeCached } from "./local-cache";
import { mergeAnswer, patchMatching } from "./merge-answer";

export interface Page<T> {
  items: T[];
  /** Where the next page starts; null when this page is the last. */
  nextCursor: string | null;
}

export type PageFetcher<T> = (listKey: string, cursor: string | null, signal: AbortSignal) => Promise<Page<T>>;

export interface PagedList<T> {
  items: readonly T[];
  nextCursor: string | null;
  /** The first page is loading (at the first load or a refresh). */
  isLoading: boolean;
  isLoadingMore: boolean;
  hasLoaded: boolean;
  error: string | null;
}

export interface PagedState<T> {
  lists: ReadonlyMap<string, PagedList<T>>;
}

export interface PagedCollectionOptions<T> {
  getKey: (item: T) => string;
  /** The order of a list: negative when `a` comes before `b`. */
  compare: (a: T, b: T) => number;
  mergeConcurrentItem?: (before: T, local: T, server: T) => T;
  /** Keeps each list's first page in the user-scoped local cache, to paint before the network answers. */
  cache?: { kind: string; keep: number; maxChars: number };
  /** How many lists stay in memory (default 50); the least recently used go first. */
  maxLists?: number;
}

export interface PagedCollectionStore<T> {
  useStore: UseBoundStore<StoreApi<PagedState<T>>>;
  /** The list of a key, for components; an empty list until it is loaded. */
  useList(listKey: string): PagedList<T>;
  list(listKey: string): PagedList<T>;
  ensureLoaded(listKey: string): Promise<void>;
  refresh(listKey: string): Promise<void>;
  loadMore(listKey: string): Promise<void>;
  upsert(listKey: string, item: T): void;
  remove(listKey: string, predicate: (item: T) => boolean, itemKey?: string): void;
  patch(listKey: string, predicate: (item: T) => boolean, change: (item: T) => T): void;
  forget(listKey: string): void;
}

const EMPTY: PagedList<never> = Object.freeze({
  items: Object.freeze([]) as readonly never[],
  nextCursor: null,
  isLoading: false,
  isLoadingMore: false,
  hasLoaded: false,
  error: null,
});

interface Run {
  kind: "head" | "more";
  trailing: boolean;
  deleted: Set<string>;
  stale: () => boolean;
  signal: AbortSignal;
  promise: Promise<void>;
}

/** The index at which `item` enters a sorted list: after every item that does not come later. */
function insertionIndex<T>(items: readonly T[], item: T, compare: (a: T, b: T) => number): number {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (compare(items[mid] as T, item) <= 0) low = mid + 1;
    else high = mid;
  }
  return low;
}

export function createPagedCollectionStore<T>(
  fetchPage: PageFetcher<T>,
  errorText: string,
  options: PagedCollectionOptions<T>,
): PagedCollectionStore<T> {
  const { getKey, compare, mergeConcurrentItem, cache, maxLists = 50 } = options;
  const useStore = createStore<PagedState<T>>(() => ({ lists: new Map() }));
  const runs = new Map<string, Run>();
  /** Keys by last use, least recent first. */
  const recency = new Set<string>();
  /** Keys whose list holds an answer of the service, not only the cached copy. */
  const fromService = new Set<string>();
  /** Keys whose first load has ended, with an answer or an error. */
  const settled = new Set<string>();

  onResetAllStores(() => {
    runs.clear();
    recency.clear();
    fromService.clear();
    settled.clear();
  });

  const sorted = (items: readonly T[]) => [...items].sort(compare);
  const get = (listKey: string): PagedList<T> => useStore.getState().lists.get(listKey) ?? EMPTY;

  function put(listKey: string, change: Partial<PagedList<T>>): void {
    const lists = new Map(useStore.getState().lists);
    lists.set(listKey, { ...get(listKey), ...change });
    useStore.setState({ lists });
  }

  function drop(listKey: string): void {
    runs.delete(listKey);
    recency.delete(listKey);
    fromService.delete(listKey);
    settled.delete(listKey);
    if (!useStore.getState().lists.has(listKey)) return;
    const lists = new Map(useStore.getState().lists);
    lists.delete(listKey);
    useStore.setState({ lists });
  }

  function live(listKey: string): Run | undefined {
    const run = runs.get(listKey);
    return run && !run.stale() ? run : undefined;
  }

  function touch(listKey: string): void {
    recency.delete(listKey);
    recency.add(listKey);
    if (recency.size <= maxLists) return;
    for (const key of recency) {
      if (recency.size <= maxLists) break;
      if (key !== listKey && !live(key)) drop(key);
    }
  }

  function hydrate(listKey: string): void {
    if (!cache || get(listKey).hasLoaded) return;
    const cached = readCached<unknown>(storageGet(USER_ID_KEY), cache.kind, listKey);
    if (Array.isArray(cached)) put(listKey, { items: sorted(cached as T[]), hasLoaded: true });
  }

  function apply(listKey: string, run: Run, before: readonly T[], page: Page<T>): void {
    const list = get(listKey);
    const head = run.kind === "head";
    // The first page covers everything up to its last item; what lies beyond came from later
    // pages and stays, unless the list so far was only the cached copy.
    const last = page.items.reduce<T | undefined>(
      (latest, item) => (latest === undefined || compare(item, latest) > 0 ? item : latest),
      undefined,
    );
    const beyondHead = (item: T) =>
      fromService.has(listKey) && page.nextCursor !== null && (last === undefined || compare(item, last) > 0);
    const { kept, answered } = mergeAnswer({
      before,
      now: list.items,
      answer: page.items,
      deleted: run.deleted,
      getKey,
      mergeConcurrentItem,
      keepUnanswered: head ? beyondHead : () => true,
    });
    const items = sorted([...kept, ...answered]);
    const keptLaterPages = head && items.some(beyondHead);
    fromService.add(listKey);
    put(listKey, {
      items,
      nextCursor: keptLaterPages ? list.nextCursor : page.nextCursor,
      hasLoaded: true,
      error: null,
    });
    if (head && cache)
      writeCached(storageGet(USER_ID_KEY), cache.kind, listKey, page.items, cache.keep, cache.maxChars);
  }

  function start(listKey: string, kind: Run["kind"]): Promise<void> {
    const run: Run = {
      kind,
      trailing: false,
      deleted: new Set(),
      stale: isStale(),
      signal: generationSignal(),
      promise: Promise.resolve(),
    };
    const current = () => !run.stale() && runs.get(listKey) === run;
    runs.set(listKey, run);
    put(listKey, kind === "head" ? { isLoading: true, error: null } : { isLoadingMore: true, error: null });
    run.promise = (async () => {
      try {
        do {
          run.trailing = false;
          const list = get(listKey);
          const before = list.items;
          const page = await fetchPage(listKey, kind === "head" ? null : list.nextCursor, run.signal);
          if (!current()) return;
          if (!page || !Array.isArray(page.items)) throw new Error("the service answered a page without items");
          apply(listKey, run, before, page);
        } while (run.trailing && current());
      } catch (error) {
        // A load for the previous user, or for a list dropped meanwhile, was cancelled on purpose.
        if (!current()) return;
        console.error(`${errorText}:`, error);
        put(listKey, kind === "head" ? { error: errorText, hasLoaded: true } : { error: errorText });
      } finally {
        if (current()) {
          runs.delete(listKey);
          if (kind === "head") settled.add(listKey);
          put(listKey, kind === "head" ? { isLoading: false } : { isLoadingMore: false });
        }
      }
    })();
    return run.promise;
  }

  function setItems(listKey: string, items: readonly T[]): void {
    put(listKey, { items });
  }

  const store: PagedCollectionStore<T> = {
    useStore,
    useList: (listKey) => useStore((state) => state.lists.get(listKey) ?? EMPTY),
    list: get,
    ensureLoaded(listKey) {
      touch(listKey);
      const run = live(listKey);
      if (run) return run.promise;
      if (settled.has(listKey)) return Promise.resolve();
      hydrate(listKey);
      return start(listKey, "head");
    },
    refresh(listKey) {
      touch(listKey);
      hydrate(listKey);
      const run = live(listKey);
      if (run?.kind === "head") {
        run.trailing = true;
        return run.promise;
      }
      if (run) return run.promise.then(() => store.refresh(listKey));
      return start(listKey, "head");
    },
    loadMore(listKey) {
      touch(listKey);
      const run = live(listKey);
      if (run) return run.promise;
      const list = get(listKey);
      if (!fromService.has(listKey) || list.nextCursor === null) return Promise.resolve();
      return start(listKey, "more");
    },
    upsert(listKey, item) {
      if (!useStore.getState().lists.has(listKey)) return;
      const key = getKey(item);
      live(listKey)?.deleted.delete(key);
      const items = get(listKey).items;
      const index = items.findIndex((existing) => getKey(existing) === key);
      if (index >= 0 && items[index] === item) return;
      const others = index >= 0 ? items.filter((_, i) => i !== index) : items.slice();
      others.splice(insertionIndex(others, item, compare), 0, item);
      setItems(listKey, others);
    },
    remove(listKey, predicate, itemKey) {
      const items = get(listKey).items;
      const removed = items.filter(predicate);
      const run = live(listKey);
      if (run) {
        for (const item of removed) run.deleted.add(getKey(item));
        if (itemKey !== undefined) run.deleted.add(itemKey);
      }
      if (removed.length > 0)
        setItems(
          listKey,
          items.filter((item) => !predicate(item)),
        );
    },
    patch(listKey, predicate, change) {
      const next = patchMatching(get(listKey).items, predicate, change);
      // An edit may move an item (a new time, a new rank), so the list is put back in order.
      if (next) setItems(listKey, sorted(next));
    },
    forget: drop,
  };
  return store;
}
