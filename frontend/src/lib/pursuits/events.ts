/**
 * One event stream per pursuit, shared by every listener on the page: the first listener opens
 * it, a listener that joins once it is open hears "pursuit:stream_open" at once, and the last one
 * to leave stops it. The service's events arrive wrapped as {type "pursuit:event", pursuit_id,
 * event}; `deliverPursuitEvent` hands a local event of that shape to the same listeners.
 */
import { openEventStream, type StreamEvent } from "../events/event-stream";
import { pursuitEventsUrl } from "./client";
import { isRecord } from "./records";

export const STREAM_OPEN = "pursuit:stream_open";

export interface PursuitStreamEvent {
  type: string;
  pursuit_id: string;
  event?: Record<string, unknown>;
}

type Listener = (event: PursuitStreamEvent) => void;

interface Shared {
  listeners: Set<Listener>;
  opened: boolean;
  stop: () => void;
}

const open = new Map<string, Shared>();

function fanOut(shared: Shared, event: PursuitStreamEvent) {
  for (const listener of [...shared.listeners]) listener(event);
}

/** Listens to the pursuit's events; returns the function that stops listening. */
export function openPursuitEvents(pursuitId: string, listener: Listener): () => void {
  let shared = open.get(pursuitId);
  if (!shared) {
    const made: Shared = { listeners: new Set(), opened: false, stop: () => undefined };
    open.set(pursuitId, made);
    made.stop = openEventStream(pursuitEventsUrl(pursuitId), "pursuit_id", pursuitId, STREAM_OPEN, (raw: StreamEvent) => {
      if (raw.type === "connected") return;
      if (raw.type === STREAM_OPEN) {
        made.opened = true;
        fanOut(made, { type: STREAM_OPEN, pursuit_id: pursuitId });
        return;
      }
      // The service's events come wrapped or bare; listeners always get them wrapped.
      const event = raw.type === "pursuit:event" && isRecord(raw.event) ? raw.event : raw;
      fanOut(made, { type: "pursuit:event", pursuit_id: pursuitId, event });
    });
    shared = made;
  }
  shared.listeners.add(listener);
  if (shared.opened) listener({ type: STREAM_OPEN, pursuit_id: pursuitId });
  const own = shared;
  return () => {
    own.listeners.delete(listener);
    if (own.listeners.size === 0 && open.get(pursuitId) === own) {
      open.delete(pursuitId);
      own.stop();
    }
  };
}

/** Hands a local event to the pursuit's listeners as if the service had sent it. */
export function deliverPursuitEvent(pursuitId: string, event: Record<string, unknown>): void {
  const shared = open.get(pursuitId);
  if (shared) fanOut(shared, { type: "pursuit:event", pursuit_id: pursuitId, event });
}
