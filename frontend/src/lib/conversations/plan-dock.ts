/**
 * Which learning path's plan is docked beside which conversation, and how wide the dock is. Both
 * ids are null while the dock is closed; the width is whole pixels within 340..1600.
 */
import { createStore } from "../stores/factory";

export const DOCK_WIDTH_DEFAULT = 420;
export const DOCK_WIDTH_MIN = 340;
export const DOCK_WIDTH_MAX = 1600;

interface PlanDockState {
  pathId: string | null;
  conversationId: string | null;
  dockWidth: number;
  open(pathId: string, conversationId: string | null): void;
  close(): void;
  setDockWidth(width: number): void;
}

export const usePlanDock = createStore<PlanDockState>((set) => ({
  pathId: null,
  conversationId: null,
  dockWidth: DOCK_WIDTH_DEFAULT,
  open: (pathId, conversationId) => set({ pathId, conversationId }),
  close: () => set({ pathId: null, conversationId: null }),
  setDockWidth: (width) => {
    if (!Number.isFinite(width)) return;
    set({ dockWidth: Math.min(DOCK_WIDTH_MAX, Math.max(DOCK_WIDTH_MIN, Math.round(width))) });
  },
}));

/** The path docked beside this conversation, if any. */
export function dockedPathFor(conversationId: string | null): string | null {
  const { pathId, conversationId: docked } = usePlanDock.getState();
  return pathId && docked === conversationId ? pathId : null;
}

/** The paths whose plan was seen past "arriving" during this page's life; only those dock. */
const plansSeen = new Set<string>();

export const markPlanSeen = (pathId: string): void => void plansSeen.add(pathId);
export const planSeen = (pathId: string): boolean => plansSeen.has(pathId);
