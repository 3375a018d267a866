/** The assistant side panel: whether it is open, and the prompt and context label it opens with. */
import { createStore } from "./factory";

export interface AssistantPanelState {
  isOpen: boolean;
  seedPrompt: string | null;
  contextLabel: string | null;
  open(options?: { prompt?: string; contextLabel?: string }): void;
  close(): void;
  toggle(options?: { prompt?: string; contextLabel?: string }): void;
  clearSeed(): void;
}

export const useAssistantPanelStore = createStore<AssistantPanelState>((set, get) => ({
  isOpen: false,
  seedPrompt: null,
  contextLabel: null,
  open: (options = {}) =>
    set({ isOpen: true, seedPrompt: options.prompt ?? null, contextLabel: options.contextLabel ?? null }),
  close: () => set({ isOpen: false, seedPrompt: null }),
  toggle: (options) => (get().isOpen ? get().close() : get().open(options)),
  clearSeed: () => set({ seedPrompt: null }),
}));
