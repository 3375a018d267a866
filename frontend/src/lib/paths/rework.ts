/**
 * Whether a re-plan the learner asked for is still under way, and how it ended. The service
 * answers a re-plan with events ("lp4:steer", "lp4:path_version") and with a higher
 * `path_version`; a re-plan it drops silently is noticed once the path says it is not reworking
 * and 20 s have passed since the request.
 */
import type { StreamEvent } from "../events/event-stream";
import type { LearningPathRecord } from "./records";

export const REPLAN_GIVE_UP_MS = 20_000;
export const STEER_FAILED_TEXT = "That re-plan didn't take. Ask again and it will.";
export const REPLAN_DROPPED_TEXT = "That re-plan didn't take, and the plan is unchanged. Ask again and it will.";

export interface ReworkState {
  pending: { since: number; version: number } | null;
  failure: string | null;
}

export const REWORK_IDLE: ReworkState = { pending: null, failure: null };

const versionOf = (path: Pick<LearningPathRecord, "path_version">) => path.path_version ?? 1;

/** The learner asked for a re-plan of the path as it stands now. */
export function reworkRequested(state: ReworkState, now: number, path: Pick<LearningPathRecord, "path_version">) {
  return { ...state, pending: { since: now, version: versionOf(path) } };
}

export function reworkOnEvent(
  state: ReworkState,
  event: StreamEvent,
  now: number,
  path: Pick<LearningPathRecord, "path_version"> | null,
): ReworkState {
  if (event.type === "lp4:path_version") return REWORK_IDLE;
  if (event.type !== "lp4:steer" || event.tier !== 2) return state;
  if (event.status === "working") {
    return state.pending ? state : { ...state, pending: { since: now, version: path ? versionOf(path) : 1 } };
  }
  if (event.status === "failed" || event.status === "adapted") {
    const reason = typeof event.reason === "string" ? event.reason.trim() : "";
    return { pending: null, failure: reason || STEER_FAILED_TEXT };
  }
  return state;
}

/** A new detail of the path: a higher version ends the re-plan; a quiet path past the wait fails it. */
export function reworkOnDetail(
  state: ReworkState,
  path: Pick<LearningPathRecord, "path_version" | "reworking">,
  now: number,
): ReworkState {
  const { pending } = state;
  if (!pending) return state;
  if (versionOf(path) > pending.version) return { ...state, pending: null };
  if (!path.reworking && now - pending.since > REPLAN_GIVE_UP_MS)
    return { pending: null, failure: REPLAN_DROPPED_TEXT };
  return state;
}

export function isReworking(state: ReworkState, path: Pick<LearningPathRecord, "reworking"> | null): boolean {
  return state.pending !== null || path?.reworking === true;
}
