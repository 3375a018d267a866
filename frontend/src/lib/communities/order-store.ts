/**
 * The viewer's own order of their groups (`C/order`, a list of keys), read once per user. A new
 * order shows at once and is saved; a failed save puts the old order back.
 */
import { createStore, generationSignal, isStale, onResetAllStores } from "../stores/factory";
import { getCommunityOrder, saveCommunityOrder } from "./client";

interface OrderState {
  keys: string[];
  hasLoaded: boolean;
  error: string | null;
}

export const useCommunityOrder = createStore<OrderState>(() => ({ keys: [], hasLoaded: false, error: null }));

let reading: Promise<void> | null = null;
onResetAllStores(() => {
  reading = null;
});

export function ensureCommunityOrderLoaded(): Promise<void> {
  if (useCommunityOrder.getState().hasLoaded) return Promise.resolve();
  if (reading) return reading;
  const stale = isStale();
  const read: Promise<void> = getCommunityOrder(generationSignal()).then(
    (keys) => {
      if (!stale()) useCommunityOrder.setState({ keys, hasLoaded: true, error: null });
    },
    (error: unknown) => {
      if (!stale()) useCommunityOrder.setState({ hasLoaded: true, error: "Failed to load the order of your groups" });
      console.warn("[Groups] Failed to load the order of groups:", error);
    },
  );
  reading = read;
  void read.finally(() => {
    if (reading === read) reading = null;
  });
  return read;
}

/** Shows `keys` at once and saves them; the error text when the save failed (the old order is back). */
export async function saveOrder(keys: string[]): Promise<string | null> {
  const before = useCommunityOrder.getState().keys;
  useCommunityOrder.setState({ keys });
  try {
    await saveCommunityOrder(keys);
    return null;
  } catch (error) {
    if (useCommunityOrder.getState().keys === keys) useCommunityOrder.setState({ keys: before });
    return error instanceof Error && error.message ? error.message : "Failed to save the order of your groups";
  }
}

/** The list in the viewer's order: keyed ones first, in key order, then the rest as they were. */
export function inViewerOrder<T extends { id: string }>(list: readonly T[], keys: readonly string[]): T[] {
  const rank = new Map(keys.map((k, i) => [k, i]));
  return list
    .map((item, index) => ({ item, index, at: rank.get(item.id) ?? Infinity }))
    .sort((a, b) => a.at - b.at || a.index - b.index)
    .map(({ item }) => item);
}
