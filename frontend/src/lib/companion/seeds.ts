/**
 * The keys other pages leave for the companion before it opens or hears a goal, and the two it
 * leaves behind for them. Every seed is read once and removed.
 */
import { inAppPath } from "../core/links";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import {
  COACH_DEPLOY_KEY,
  CURSOR_REPORT,
  SEED_BACKGROUND,
  SEED_RETURN_ROUTE,
  SEED_SELF_REVEAL,
  WALKTHROUGH_STEPS,
} from "../keys/storage-keys";

export const COACH_DEPLOY_MAX_AGE_MS = 15_000;

export function takeSeed(key: string): string | null {
  const value = storageGet(key);
  if (value !== null) storageRemove(key);
  return value;
}

export interface GoalSeeds {
  background: string;
  returnRoute: string;
  selfReveal: boolean;
  /** The goal was handed over by the coach overlay moments ago. */
  coach: boolean;
}

/** Takes the seeds that travel with an accepted goal. */
export function takeGoalSeeds(now: number): GoalSeeds {
  const route = takeSeed(SEED_RETURN_ROUTE);
  const deployedAt = Number(takeSeed(COACH_DEPLOY_KEY));
  return {
    background: takeSeed(SEED_BACKGROUND) ?? "",
    returnRoute: inAppPath(route) ?? "",
    selfReveal: takeSeed(SEED_SELF_REVEAL) === "1",
    coach: Number.isFinite(deployedAt) && deployedAt > 0 && now - deployedAt < COACH_DEPLOY_MAX_AGE_MS,
  };
}

/** Leaves the finished task's summary for the main window's page at `route`. */
export function storeCursorReport(route: string, report: string): void {
  const text = report.trim();
  if (!route || !text) return;
  storageSet(CURSOR_REPORT, JSON.stringify({ route, report: text }));
}

export interface WalkthroughStep {
  x: number;
  y: number;
  text: string;
  clickBefore?: unknown;
  awaitClick?: boolean;
}

/** The scripted walkthrough left in storage, or null when there is none; unreadable means empty. */
export function readWalkthrough(): WalkthroughStep[] | null {
  const raw = storageGet(WALKTHROUGH_STEPS);
  if (raw === null) return null;
  try {
    const list: unknown = JSON.parse(raw);
    if (!Array.isArray(list)) return [];
    return list.filter(
      (step): step is WalkthroughStep =>
        !!step &&
        typeof step === "object" &&
        typeof step.x === "number" &&
        typeof step.y === "number" &&
        typeof step.text === "string",
    );
  } catch {
    return [];
  }
}
