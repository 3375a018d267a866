/**
 * The integration catalog of the signed-in user. `openCatalog(owner)` empties it for that owner
 * and `refreshCatalog()` asks again; every answer is tagged with the request that asked, so an
 * answer older than a newer request, one for a previous owner, or one that lands after the screen
 * closed (`closeCatalog`) is dropped.
 */
import { createStore } from "../stores/factory";
import { loadCatalog } from "./client";
import type { CatalogEntry } from "./records";

export interface CatalogState {
  owner: string | null;
  entries: CatalogEntry[];
  loading: boolean;
  error: string | null;
}

export const catalogStore = createStore<CatalogState>(() => ({
  owner: null,
  entries: [],
  loading: false,
  error: null,
}));

export const CATALOG_ERROR = "Integrations couldn't load. Please try again.";

let latest = 0;

export function openCatalog(owner: string): void {
  latest += 1;
  catalogStore.setState({ owner, entries: [], loading: false, error: null });
}

export function closeCatalog(): void {
  latest += 1;
  catalogStore.setState({ owner: null, entries: [], loading: false, error: null });
}

export async function refreshCatalog(load: typeof loadCatalog = loadCatalog): Promise<void> {
  const owner = catalogStore.getState().owner;
  if (owner === null) return;
  const ticket = ++latest;
  const current = () => ticket === latest && catalogStore.getState().owner === owner;
  catalogStore.setState({ loading: true });
  try {
    const entries = await load();
    if (current()) catalogStore.setState({ entries, loading: false, error: null });
  } catch {
    if (current()) catalogStore.setState({ entries: [], loading: false, error: CATALOG_ERROR });
  }
}
