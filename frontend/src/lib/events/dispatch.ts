/**
 * What the page does with one event of the user event stream: the owner's callbacks, and window
 * events (DOM `CustomEvent`s) for the screens that listen: `sse:<type>` for every event, and the
 * named events of the assistant, research and skill-tree screens.
 */
import { askRealtimeQuiet } from "../core/realtime-source";
import type { UserEvent } from "./user-event-stream";

export interface UserEventCallbacks {
  /** Every event, before anything else. */
  onEvent?(event: UserEvent): void;
  onCaptureProcessing?(captureId: string, event: UserEvent): void;
  onCaptureProcessed?(captureId: string, event: UserEvent): void;
  onCaptureError?(captureId: string, event: UserEvent): void;
  /** "pelloch:turn". */
  onTurn?(event: UserEvent): void;
  /** "birthday:updated" and "xp:awarded": the session is worth reading again. */
  onSessionRefresh?(event: UserEvent): void;
}

const NAMED_WINDOW_EVENTS: Record<string, string> = {
  "skill_tree:changed": "skill-tree:changed",
  "skill_tree:generating": "skill-tree:generating",
  "skill_catalog:generation": "skill-catalog:generation",
};

function fire(target: EventTarget, name: string, detail?: unknown): void {
  target.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
}

/** Time of the previous event, on the page's clock (0 = the page's start). */
let previousEventAt: number | null = null;

const pageClock = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

function captureId(event: UserEvent): string {
  return typeof event.capture_id === "string" || typeof event.capture_id === "number" ? String(event.capture_id) : "";
}

export function dispatchUserEvent(event: UserEvent, callbacks: UserEventCallbacks, target: EventTarget = window): void {
  const now = pageClock();
  const gap = now - (previousEventAt ?? 0);
  previousEventAt = now;
  callbacks.onEvent?.(event);

  if (event.type === "connected") {
    console.info("[SSE] Connected:", event);
    // Listeners refresh from `changed`, so the event waits for the socket's word on the gap.
    void askRealtimeQuiet(Math.ceil(gap)).then((changed) => fire(target, "sse:connected", { ...event, changed }));
    fire(target, "pelloch:research-change");
    return;
  }
  fire(target, `sse:${event.type}`, event);

  switch (event.type) {
    case "capture:processing":
      callbacks.onCaptureProcessing?.(captureId(event), event);
      break;
    case "capture:processed":
      callbacks.onCaptureProcessed?.(captureId(event), event);
      break;
    case "capture:error":
      callbacks.onCaptureError?.(captureId(event), event);
      break;
    case "pelloch:access":
      fire(target, "pelloch:access");
      break;
    case "pelloch:turn":
      callbacks.onTurn?.(event);
      break;
    case "pelloch:replies":
      fire(target, "pelloch:replies", event);
      break;
    case "pelloch:research":
      fire(target, "pelloch:research-change", event.job_id);
      break;
    case "birthday:updated":
    case "xp:awarded":
      callbacks.onSessionRefresh?.(event);
      break;
    case "resync":
      // No detail: every listener takes a plain connected event as a reason to refresh.
      fire(target, "sse:connected");
      fire(target, "pelloch:research-change");
      break;
    default: {
      const named = NAMED_WINDOW_EVENTS[event.type];
      if (named) fire(target, named, named === "skill-catalog:generation" ? event : undefined);
    }
  }
}
