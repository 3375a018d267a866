/**
 * A user-scoped cache in local storage, so screens can paint the last known data before the
 * network answers. Entries live under `channel-cache.<user>.<kind>.<id>`, and each kind keeps an
 * index of its ids, newest first, under `channel-cache.<user>.index.<kind>`.
 */
import { storageGet, storageGetJson, storageRemove, storageSet } from "../core/safe-storage";
import { CHANNEL_CACHE_PREFIX, USER_ID_KEY } from "../keys/storage-keys";

const entryKey = (userId: string, kind: string, id: string) => `${CHANNEL_CACHE_PREFIX}${userId}.${kind}.${id}`;
const indexKey = (userId: string, kind: string) => `${CHANNEL_CACHE_PREFIX}${userId}.index.${kind}`;

function readIndex(userId: string, kind: string): string[] {
  const ids = storageGetJson<unknown>(indexKey(userId, kind));
  return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
}

export function readCached<T>(userId: string | null | undefined, kind: string, id: string): T | null {
  if (!userId) return null;
  return storageGetJson<T>(entryKey(userId, kind, id));
}

export function forgetCached(userId: string | null | undefined, kind: string, id: string): void {
  if (!userId) return;
  storageRemove(entryKey(userId, kind, id));
  const ids = readIndex(userId, kind);
  if (ids.includes(id)) storageSet(indexKey(userId, kind), JSON.stringify(ids.filter((x) => x !== id)));
}

/**
 * Stores a value and keeps the `keep` newest ids of its kind. A value longer than `maxChars`
 * when serialised is not stored (the previous entry stays). When storage is full, the older half
 * of the kind's other entries is freed and the write tried once more; when it still does not fit,
 * the index is written without the new entry.
 */
export function writeCached(
  userId: string | null | undefined,
  kind: string,
  id: string,
  value: unknown,
  keep: number,
  maxChars: number,
): void {
  if (!userId) return;
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  if (text === undefined || text.length > maxChars) return;
  const ids = [id, ...readIndex(userId, kind).filter((x) => x !== id)];
  const kept = ids.slice(0, Math.max(1, keep));
  for (const dropped of ids.slice(kept.length)) storageRemove(entryKey(userId, kind, dropped));
  if (storageSet(entryKey(userId, kind, id), text) && storageSet(indexKey(userId, kind), JSON.stringify(kept))) return;

  // Full: free the older half of the others and try once more.
  const others = kept.filter((x) => x !== id);
  const keepOthers = others.slice(0, Math.ceil(others.length / 2));
  for (const dropped of others.slice(keepOthers.length)) storageRemove(entryKey(userId, kind, dropped));
  const retried = [id, ...keepOthers];
  if (storageSet(entryKey(userId, kind, id), text) && storageSet(indexKey(userId, kind), JSON.stringify(retried)))
    return;
  storageRemove(entryKey(userId, kind, id));
  storageSet(indexKey(userId, kind), JSON.stringify(keepOthers));
}

export interface KeptList<T> {
  read(): T[] | null;
  write(list: T[]): void;
}

/** A whole list of one kind for the signed-in user, kept under the id "all". */
export function keptList<T>(kind: string, maxChars: number, transform: (item: T) => T = (item) => item): KeptList<T> {
  const user = () => storageGet(USER_ID_KEY);
  return {
    read() {
      const list = readCached<unknown>(user(), kind, "all");
      return Array.isArray(list) ? (list as T[]) : null;
    },
    write(list) {
      writeCached(user(), kind, "all", list.map(transform), 1, maxChars);
    },
  };
}

/** Size limits of the kept lists the feature stores use. */
export const KEPT_LIST_MAX_CHARS = {
  groups: 200_000,
  paths: 300_000,
  pursuits: 300_000,
  "pursuit-order": 50_000,
} as const;
