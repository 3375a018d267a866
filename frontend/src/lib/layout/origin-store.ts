/**
 * The group a pursuit or path was opened from, so its page counts as that group's. Set by the
 * screen that opens it; cleared once the user has left both that pursuit or path and the group.
 */
import { createStore } from "../stores/factory";
import type { Origin } from "./geometry";

export interface OriginState {
  origin: Origin | null;
  openedFrom(origin: Origin): void;
  clear(): void;
}

export const useOriginStore = createStore<OriginState>((set) => ({
  origin: null,
  openedFrom: (origin) => set({ origin }),
  clear: () => set({ origin: null }),
}));
