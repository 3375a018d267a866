/**
 * Every global store of the interface is made here, so one call can put them all back to their
 * initial state when the signed-in user changes or signs out. The user generation grows at each
 * reset; asynchronous work captures `isStale()` before it awaits and checks it before writing,
 * so an answer meant for the previous user is dropped. Requests made for the current user take
 * `generationSignal()`, which aborts at the next reset, so they are cancelled as well.
 */
import { create, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { storageRemove } from "../core/safe-storage";
import { QUEUED_SENDS_KEY } from "../keys/storage-keys";

interface Registered {
  store: StoreApi<unknown>;
  initial: unknown;
}

const registry: Registered[] = [];
const resetHooks = new Set<() => void>();
let generation = 0;
let generationAbort = new AbortController();

/** Creates a zustand store and registers it with its initial state. */
export function createStore<T>(initializer: StateCreator<T, [], []>): UseBoundStore<StoreApi<T>> {
  const store = create<T>()(initializer);
  registry.push({ store: store as unknown as StoreApi<unknown>, initial: store.getState() });
  return store;
}

/** Registers an already created store (one made with middleware) for resets. */
export function registerStore<T>(store: StoreApi<T>, initial: T = store.getState()): void {
  registry.push({ store: store as unknown as StoreApi<unknown>, initial });
}

/**
 * Module state outside zustand that must also go at a reset (a read-marker queue, a profile read
 * generation, a cached emoji list) registers its reset here.
 */
export function onResetAllStores(hook: () => void): () => void {
  resetHooks.add(hook);
  return () => resetHooks.delete(hook);
}

export function resetAllStores(): void {
  generation += 1;
  const ended = generationAbort;
  generationAbort = new AbortController();
  ended.abort(new DOMException("The signed-in user changed", "AbortError"));
  for (const hook of resetHooks) {
    try {
      hook();
    } catch (error) {
      console.error("[stores] reset hook failed:", error);
    }
  }
  for (const { store, initial } of registry) store.setState(initial, true);
  storageRemove(QUEUED_SENDS_KEY);
}

export function currentGeneration(): number {
  return generation;
}

/** A signal that aborts at the next reset: pass it to requests made for the current user. */
export function generationSignal(): AbortSignal {
  return generationAbort.signal;
}

/** A checker that answers true once a reset happened after it was made. */
export function isStale(): () => boolean {
  const made = generation;
  return () => generation !== made;
}
