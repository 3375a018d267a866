/**
 * The main window's two ends of a hand-off to the cursor companion: `deployCompanion` seeds the
 * shared storage and starts the companion on a goal, and the return takes the companion's report
 * for the route it sends the user back to. The seeds (keys in `companion/seeds`) are written here
 * and taken by the companion.
 */
import { emit, isMacDesktop, once } from "../core/bridge";
import { openCursorCompanion, setAgentUserId } from "../core/commands";
import { inAppPath } from "../core/links";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { liftSessionTokenForIsland } from "../session/native-token";
import { createStore } from "../stores/factory";
import { CURSOR_REPORT, SEED_BACKGROUND, SEED_GOAL, SEED_RETURN_ROUTE, SEED_SELF_REVEAL } from "../keys/storage-keys";

const READY_WAIT_MS = 30_000;

/** A route inside this application (never another host: see `inAppPath`). */
export function isReturnRoute(value: unknown): value is string {
  return inAppPath(value) !== null;
}

/** Reads and removes the companion's report; answers it only when it was written for `route`. */
export function takeCursorReport(route: string): string | null {
  const raw = storageGet(CURSOR_REPORT);
  if (raw === null) return null;
  storageRemove(CURSOR_REPORT);
  try {
    const { route: written, report } = JSON.parse(raw) as { route?: unknown; report?: unknown };
    if (written !== route || typeof report !== "string" || !report.trim()) return null;
    return report;
  } catch {
    return null;
  }
}

interface PendingReportState {
  pending: { route: string; report: string } | null;
  publish: (route: string, report: string) => void;
  clear: () => void;
}

/** The report the user came back with, until the screen of its route takes it. */
export const usePendingReport = createStore<PendingReportState>((set) => ({
  pending: null,
  publish: (route, report) => set({ pending: { route, report } }),
  clear: () => set({ pending: null }),
}));

export interface DeployRequest {
  goal: string;
  background?: string;
  userId: string;
  returnRoute?: string;
}

/** Starts the companion on `goal`, shown at once; throws the user-facing reason it cannot. */
export async function deployCompanion({ goal, background = "", userId, returnRoute }: DeployRequest): Promise<void> {
  const trimmed = goal.trim();
  if (!trimmed) throw new Error("Nothing to guide");
  if (!isMacDesktop()) throw new Error("Pelloch can only take your screen in the Mac app");
  const stop = await once("companion-ready", () => {
    clearTimeout(timer);
    void emit("companion-deploy").catch((error) => console.warn("[deployCompanion] deploy failed:", error));
  });
  const timer = setTimeout(stop, READY_WAIT_MS);
  await liftSessionTokenForIsland();
  await setAgentUserId(userId);
  storageSet(SEED_GOAL, trimmed);
  const context = background.trim();
  if (context) storageSet(SEED_BACKGROUND, context);
  else storageRemove(SEED_BACKGROUND);
  storageSet(SEED_SELF_REVEAL, "1");
  if (returnRoute !== undefined) {
    if (isReturnRoute(returnRoute)) storageSet(SEED_RETURN_ROUTE, returnRoute);
    else storageRemove(SEED_RETURN_ROUTE);
  }
  await openCursorCompanion();
  await emit("companion-new-goal", trimmed);
}
