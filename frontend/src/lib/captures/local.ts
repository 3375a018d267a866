/**
 * What the bookmarks screen keeps on this client only: starred bookmark ids and the collections
 * the service has not confirmed yet. A stored value that cannot be read counts as none.
 */
import { storageGetJson, storageSet } from "../core/safe-storage";
import { parseCollection, parseList, type CaptureCollection } from "./records";

const STARRED_KEY = "orrivale.starredCaptures";
const LOCAL_GROUPS_KEY = "orrivale.localCaptureGroups";

export function readStarred(): Set<string> {
  const value = storageGetJson<unknown>(STARRED_KEY);
  return new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
}

export function writeStarred(ids: ReadonlySet<string>): void {
  storageSet(STARRED_KEY, JSON.stringify([...ids]));
}

export function readLocalCollections(): CaptureCollection[] {
  const value = storageGetJson<unknown>(LOCAL_GROUPS_KEY);
  if (!Array.isArray(value)) return [];
  return parseList(
    value.map((v: unknown) =>
      v && typeof v === "object" && !("id" in v)
        ? { ...v, id: `waypoint:${String((v as { waypoint?: unknown }).waypoint)}` }
        : v,
    ),
    parseCollection,
    "kept collections",
  );
}

export function writeLocalCollections(list: readonly CaptureCollection[]): void {
  storageSet(LOCAL_GROUPS_KEY, JSON.stringify(list));
}
