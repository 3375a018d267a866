/**
 * Whether the overlaying navigation columns are slid in. A reveal asked for just before a move
 * (`revealAfterNav`) survives that one page change; any other page change hides them.
 */
import { createStore } from "./factory";

export interface RevealState {
  revealed: boolean;
  holdThroughNav: boolean;
  reveal(): void;
  revealAfterNav(): void;
  pageChanged(): void;
  hide(): void;
}

export const useRevealStore = createStore<RevealState>((set, get) => ({
  revealed: false,
  holdThroughNav: false,
  reveal: () => set({ revealed: true }),
  revealAfterNav: () => set({ revealed: true, holdThroughNav: true }),
  pageChanged: () => {
    if (get().holdThroughNav) set({ holdThroughNav: false });
    else set({ revealed: false });
  },
  hide: () => set({ revealed: false, holdThroughNav: false }),
}));
