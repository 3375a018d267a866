/**
 * The path workspace's assistant: whether it is docked on the left or floats over the page, how
 * wide the docked column is, whether the panel and the stage pill are open, and which path it is
 * bound to. The dock and its width are the user's preference and survive restarts in local
 * storage; the rest lives as long as the page.
 */
import { create } from "zustand";
import { storageGet, storageSet } from "../core/safe-storage";
import { PATH_CHAT_DOCK_KEY, PATH_CHAT_DOCK_WIDTH_KEY } from "../keys/storage-keys";
import { onResetAllStores } from "../stores/factory";

export type PathChatDock = "left" | "floating";

export const DOCK_WIDTH_MIN = 340;
export const DOCK_WIDTH_MAX = 1600;
export const DOCK_WIDTH_DEFAULT = 420;

/** Only the exact text "floating" floats the chat; anything else docks it. */
export function readDock(stored: string | null): PathChatDock {
  return stored === "floating" ? "floating" : "left";
}

export function clampDockWidth(width: number, max = DOCK_WIDTH_MAX): number {
  return Math.min(Math.max(DOCK_WIDTH_MIN, max), Math.max(DOCK_WIDTH_MIN, Math.round(width)));
}

/** A stored width that is a finite positive number, clamped; the default otherwise. */
export function readDockWidth(stored: string | null): number {
  const width = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  return Number.isFinite(width) && width > 0 ? clampDockWidth(width) : DOCK_WIDTH_DEFAULT;
}

interface PathChatState {
  dock: PathChatDock;
  open: boolean;
  /** The stage pill is expanded. */
  pathOpen: boolean;
  pathId: string | null;
  /** A time stamp asking the composer to take the focus. */
  composerFocusTick: number | null;
  dockWidth: number;
  /** A margin-note editor (or, on touch screens, a margin-note toolbar) is open over the lesson. */
  marginUi: boolean;
  setMarginUi(open: boolean): void;
  /** A passage of the lesson the learner attached to their next question. */
  passage: { text: string; beatId?: string | null } | null;
  attachPassage(passage: { text: string; beatId?: string | null }): void;
  /** Closing the panel lets go of an attached passage. */
  closeChat(): void;
  setDock(dock: PathChatDock): void;
  setDockWidth(width: number): void;
  setOpen(open: boolean): void;
  setPathOpen(open: boolean): void;
  /** Binding another path collapses the stage pill. */
  bindPath(pathId: string): void;
  openChat(): void;
}

export const usePathChatStore = create<PathChatState>((set, get) => ({
  dock: readDock(storageGet(PATH_CHAT_DOCK_KEY)),
  open: false,
  pathOpen: false,
  pathId: null,
  composerFocusTick: null,
  dockWidth: readDockWidth(storageGet(PATH_CHAT_DOCK_WIDTH_KEY)),
  passage: null,
  marginUi: false,
  // Only a change tells the subscribers: the layer reports on every mount and unmount.
  setMarginUi: (marginUi) => {
    if (get().marginUi !== marginUi) set({ marginUi });
  },
  attachPassage: (passage) => set({ passage, open: true, composerFocusTick: Date.now() }),
  closeChat: () => set({ open: false, passage: null }),
  setDock: (dock) => {
    storageSet(PATH_CHAT_DOCK_KEY, dock);
    set({ dock });
  },
  setDockWidth: (width) => {
    const dockWidth = clampDockWidth(width);
    storageSet(PATH_CHAT_DOCK_WIDTH_KEY, String(dockWidth));
    set({ dockWidth });
  },
  setOpen: (open) => set({ open }),
  setPathOpen: (pathOpen) => set({ pathOpen }),
  bindPath: (pathId) => {
    if (get().pathId !== pathId) set({ pathId, pathOpen: false });
  },
  openChat: () => set({ open: true, composerFocusTick: Date.now() }),
}));

onResetAllStores(() =>
  usePathChatStore.setState({ open: false, pathOpen: false, pathId: null, passage: null, marginUi: false }),
);
