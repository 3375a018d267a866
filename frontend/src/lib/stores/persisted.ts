/**
 * Stores that keep part of their state in local storage, as `{ state, version }` under the
 * store's name. Built on zustand's persist middleware and registered for resets like every store.
 */
import { create, type Mutate, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { createJSONStorage, persist, type PersistOptions } from "zustand/middleware";
import { registerStore } from "./factory";

/** Local storage that drops refused writes and answers nothing for refused reads. */
const guardedStorage = createJSONStorage(() => ({
  getItem: (name: string) => {
    try {
      return window.localStorage.getItem(name);
    } catch {
      return null;
    }
  },
  setItem: (name: string, value: string) => {
    try {
      window.localStorage.setItem(name, value);
    } catch {
      /* refused: dropped */
    }
  },
  removeItem: (name: string) => {
    try {
      window.localStorage.removeItem(name);
    } catch {
      /* refused */
    }
  },
}));

export function createPersistedStore<T, P = Partial<T>>(
  initializer: StateCreator<T, [["zustand/persist", unknown]], []>,
  options: Omit<PersistOptions<T, P>, "storage"> & { name: string },
): UseBoundStore<Mutate<StoreApi<T>, [["zustand/persist", P]]>> {
  const store = create<T>()(persist(initializer, { ...options, storage: guardedStorage } as PersistOptions<T, P>));
  // The registry keeps the defaults, not what storage restored, so a reset means a fresh start.
  registerStore(store, store.getInitialState());
  return store;
}
