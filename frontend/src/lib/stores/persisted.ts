/**
 * Stores that keep part of their state in local storage, as `{ state, version }` under the
 * store's name. Built on zustand's persist middleware and registered for resets like every store.
 */
import { create, type Mutate, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { createJSONStorage, persist, type PersistOptions } from "zustand/middleware";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { registerStore } from "./factory";

/** Local storage through the core's guard: a refused read answers nothing, a refused write is dropped. */
const guardedStorage = createJSONStorage(() => ({
  getItem: storageGet,
  setItem: (name: string, value: string) => void storageSet(name, value),
  removeItem: storageRemove,
}));

export interface PersistedStoreOptions<T, P> extends Omit<PersistOptions<T, P>, "storage"> {
  name: string;
  /**
   * Whether a change of user puts the store back to its defaults (true for per-user state).
   * Device preferences that sign-out keeps say false: a reset would write the defaults over
   * the very key that sign-out leaves in place.
   */
  resetWithUser?: boolean;
}

export function createPersistedStore<T, P = Partial<T>>(
  initializer: StateCreator<T, [["zustand/persist", unknown]], []>,
  options: PersistedStoreOptions<T, P>,
): UseBoundStore<Mutate<StoreApi<T>, [["zustand/persist", P]]>> {
  const { resetWithUser = true, ...persistOptions } = options;
  const store = create<T>()(
    persist(initializer, { ...persistOptions, storage: guardedStorage } as PersistOptions<T, P>),
  );
  // The registry keeps the defaults, not what storage restored, so a reset means a fresh start.
  if (resetWithUser) registerStore(store, store.getInitialState());
  return store;
}
