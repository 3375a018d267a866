/**
 * What the plan canvas beside a conversation keeps about the path it shows, beyond the path's own
 * detail: the sources read so far (unique by address, in order of arrival), the reading line, the
 * revision line, and whether the plan is being reworked. Events are folded in one at a time and
 * say whether the detail should be read again.
 */
import type { StreamEvent } from "../events/event-stream";
import { pathPhase, type PathPhase } from "./progress";
import type { PathDetail } from "./records";

export interface PlanSource {
  url: string;
  title: string;
  why: string;
}

export interface PlanCanvasState {
  sources: PlanSource[];
  readingLine: string | null;
  revisionLine: string | null;
  reworking: boolean;
}

export const PLAN_CANVAS_IDLE: PlanCanvasState = {
  sources: [],
  readingLine: null,
  revisionLine: null,
  reworking: false,
};

/** How long after an event the detail is read, so a burst of events costs one read. */
export const PLAN_RELOAD_DELAY_MS = 120;
/** How often the detail is read while the plan is still taking shape or being reworked. */
export const PLAN_CHANGING_MS = 6000;

const RELOADING = new Set([
  "lp4:stream_open",
  "lp4:path_version",
  "lp4:status",
  "lp4:lesson_ready",
  "lp4:preparation",
  "lp4:title",
  "lp4:cover",
  "lp4:outline",
  "lp4:batch",
]);

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

function foundSources(event: StreamEvent): PlanSource[] {
  const raw = Array.isArray(event.sources) ? event.sources : event.url ? [event] : [];
  return raw
    .filter((s): s is Record<string, unknown> => typeof s === "object" && s !== null)
    .map((s) => ({ url: text(s.url), title: text(s.title), why: text(s.why) }))
    .filter((s) => s.url);
}

export function planCanvasOnEvent(
  state: PlanCanvasState,
  event: StreamEvent,
): { state: PlanCanvasState; reload: boolean } {
  const type = event.type;
  if (type === "lp4:steer") {
    if (event.tier !== 2) return { state, reload: false };
    if (event.status === "working") return { state: { ...state, reworking: true }, reload: false };
    if (event.status === "failed" || event.status === "adapted")
      return { state: { ...state, reworking: false }, reload: true };
    return { state, reload: false };
  }
  if (type === "lp4:research") {
    if (event.state !== "found") return { state, reload: false };
    const known = new Set(state.sources.map((s) => s.url));
    const added = foundSources(event).filter((s) => !known.has(s.url) && known.add(s.url));
    return { state: added.length ? { ...state, sources: [...state.sources, ...added] } : state, reload: false };
  }
  if (type === "lp4:progress") {
    if (event.stage === "sources" && event.state === "done" && text(event.detail))
      return { state: { ...state, readingLine: text(event.detail) }, reload: false };
    return { state, reload: false };
  }
  if (typeof type !== "string" || !RELOADING.has(type)) return { state, reload: false };
  let next = state;
  if (type === "lp4:path_version") next = { ...next, reworking: false };
  if ((type === "lp4:outline" || type === "lp4:batch") && text(event.note))
    next = { ...next, revisionLine: text(event.note) };
  return { state: next, reload: true };
}

/** A loaded detail says itself whether the plan is being reworked. */
export const planCanvasOnDetail = (state: PlanCanvasState, detail: PathDetail): PlanCanvasState =>
  state.reworking === (detail.path.reworking === true)
    ? state
    : { ...state, reworking: detail.path.reworking === true };

/**
 * Whether the detail is read on the timer: while reworked, or while still taking shape. A path in
 * "error" is not read again on its own: it will not get any better by being asked.
 */
export function planRereads(phase: PathPhase | null, reworking: boolean): boolean {
  if (reworking) return true;
  return phase === null || phase === "arriving" || phase === "forming";
}

export const planPhase = (detail: PathDetail | null): PathPhase | null => (detail ? pathPhase(detail.path) : null);

/** The words a step's "refine" puts into the composer. */
export const refinePrefill = (stepTitle: string) => `Let's refine "${stepTitle}" - `;

/** A path's name in the switcher: its title, else its goal, else its place. */
export function pathSwitcherTitle(detail: PathDetail | null | undefined, index: number): string {
  return text(detail?.path.display_title) || text(detail?.path.goal_text) || `Path ${index + 1}`;
}

/** Whether an event asks for the detail to be read again (whatever the canvas holds). */
export const planEventReloads = (event: StreamEvent): boolean => planCanvasOnEvent(PLAN_CANVAS_IDLE, event).reload;
