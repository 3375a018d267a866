// A learning path's cover for lists and the path page: the edition's cover from a local cache at
// once, fetched again once per path per page life, and tinted by the hue the user picked.
import { useEffect, useMemo, useState } from "react";
import { apiJson, apiPath } from "../core/api";
import { storageGetJson, storageSet } from "../core/safe-storage";
import { ACCENT_NAME_HUES, BOOK_HUES, type BookHue } from "./catalogue";
import { coverForPath, type CoverDefinition } from "./cover-definition";
import { EDITION_COVERS_KEY } from "../keys/storage-keys";

export const EDITION_CACHE_MAX = 100;

export interface EditionCover {
  plate_url: string;
  accent: string;
  accent_name?: string | null;
}

type Listener = (cover: EditionCover) => void;

let cache: Map<string, EditionCover> | null = null;
const fetchedThisPage = new Set<string>();
const inflight = new Map<string, Promise<EditionCover | null>>();
const listeners = new Map<string, Set<Listener>>();
let hues: Promise<Record<string, string>> | null = null;

const isEntry = (v: unknown): v is EditionCover =>
  !!v &&
  typeof v === "object" &&
  typeof (v as EditionCover).plate_url === "string" &&
  typeof (v as EditionCover).accent === "string";

/** The cache as loaded: entries without a text `plate_url` and `accent` are dropped. */
function loadCache(): Map<string, EditionCover> {
  if (cache) return cache;
  cache = new Map();
  const stored = storageGetJson<Record<string, unknown>>(EDITION_COVERS_KEY);
  if (stored && typeof stored === "object")
    for (const [id, entry] of Object.entries(stored)) if (isEntry(entry)) cache.set(id, entry);
  return cache;
}

function remember(pathId: string, cover: EditionCover): void {
  const map = loadCache();
  map.delete(pathId);
  map.set(pathId, cover);
  const kept = [...map.entries()].slice(-EDITION_CACHE_MAX);
  storageSet(EDITION_COVERS_KEY, JSON.stringify(Object.fromEntries(kept)));
}

export const cachedEditionCover = (pathId: string) => loadCache().get(pathId) ?? null;

/** Asks the service for a path's edition cover once per page life; one request in flight per path. */
export function refreshEditionCover(pathId: string): Promise<EditionCover | null> {
  const pending = inflight.get(pathId);
  if (pending) return pending;
  if (fetchedThisPage.has(pathId)) return Promise.resolve(cachedEditionCover(pathId));
  fetchedThisPage.add(pathId);
  const request = apiJson<unknown>(apiPath`/api/editions/${pathId}/cover`)
    .then((answer) => {
      if (!isEntry(answer)) return cachedEditionCover(pathId);
      remember(pathId, answer);
      listeners.get(pathId)?.forEach((fn) => fn(answer));
      return answer;
    })
    .catch(() => cachedEditionCover(pathId))
    .finally(() => inflight.delete(pathId));
  inflight.set(pathId, request);
  return request;
}

/** The user's picked hues by path, fetched once and shared; an error gives an empty map. */
export function bookHues(): Promise<Record<string, string>> {
  hues ??= apiJson<{ hues?: Record<string, string> }>("/api/profile-shelves/book-hues", { redirectOn401: false })
    .then((a) => a?.hues ?? {})
    .catch(() => ({}));
  return hues;
}

/** Forgets the shared hues (after a shelf change on the profile screen). */
export function clearBookHues(): void {
  hues = null;
}

const isHue = (h: unknown): h is BookHue => typeof h === "string" && h in BOOK_HUES;

export interface PathCoverInput {
  id: string;
  title: string;
  cover_url?: string | null;
}

/** The cover definition and the hue shown for a path. */
export function usePathCover(path: PathCoverInput): { def: CoverDefinition; hue: BookHue | null } {
  const [edition, setEdition] = useState<EditionCover | null>(() => cachedEditionCover(path.id));
  const [hue, setHue] = useState<BookHue | null>(null);
  useEffect(() => {
    let alive = true;
    setEdition(cachedEditionCover(path.id));
    const listener: Listener = (cover) => alive && setEdition(cover);
    let set = listeners.get(path.id);
    if (!set) listeners.set(path.id, (set = new Set()));
    set.add(listener);
    void refreshEditionCover(path.id);
    void bookHues().then((map) => alive && setHue(isHue(map[path.id]) ? (map[path.id] as BookHue) : null));
    return () => {
      alive = false;
      set.delete(listener);
    };
  }, [path.id]);
  const def = useMemo(
    () => coverForPath(path.title, path.cover_url || edition?.plate_url, hue),
    [path.title, path.cover_url, edition, hue],
  );
  const shownHue = hue ?? (edition?.accent_name ? (ACCENT_NAME_HUES[edition.accent_name] ?? null) : null);
  return { def, hue: shownHue };
}
