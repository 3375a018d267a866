/**
 * The page's view of the realtime socket, as far as the event stream and the desktop notices need
 * it: its frames, whether it is connected, and its quiet ask (which data scopes changed during a
 * gap). The socket layer registers itself here with `setRealtimeSource`; until one is registered
 * the socket counts as not connected and no frame arrives.
 */

export interface RealtimeFrame {
  type: string;
  [field: string]: unknown;
}

export interface RealtimeSource {
  isConnected(): boolean;
  /** Calls the handler for every frame until the returned function is called. */
  subscribe(handler: (frame: RealtimeFrame) => void): () => void;
  /** The changed scopes over the last `leadMs` milliseconds: a list, or null when not known. */
  askQuiet(leadMs: number): Promise<string[] | null>;
}

export const QUIET_ASK_TIMEOUT_MS = 1_500;

type Handler = (frame: RealtimeFrame) => void;

let source: RealtimeSource | null = null;
let detach: (() => void) | null = null;
const handlers = new Set<Handler>();

function fanOut(frame: RealtimeFrame): void {
  for (const handler of [...handlers]) {
    try {
      handler(frame);
    } catch (error) {
      console.error("[Realtime] A frame handler failed:", error);
    }
  }
}

/** Makes `next` the page's socket; the returned function unregisters it (if still current). */
export function setRealtimeSource(next: RealtimeSource | null): () => void {
  detach?.();
  detach = null;
  source = next;
  if (next) detach = next.subscribe(fanOut);
  return () => {
    if (source === next) setRealtimeSource(null);
  };
}

/** Frames of whichever socket is registered now or later. */
export function subscribeRealtime(handler: Handler): () => void {
  handlers.add(handler);
  return () => handlers.delete(handler);
}

/**
 * The socket's quiet ask: null at once when no socket is connected, and null when no answer came
 * within 1,500 ms or the ask failed.
 */
export function askRealtimeQuiet(leadMs: number, timeoutMs = QUIET_ASK_TIMEOUT_MS): Promise<string[] | null> {
  const now = source;
  if (!now || !now.isConnected()) return Promise.resolve(null);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), timeoutMs);
    now.askQuiet(leadMs).then(
      (changed) => {
        clearTimeout(timer);
        resolve(changed);
      },
      () => {
        clearTimeout(timer);
        resolve(null);
      },
    );
  });
}

/**
 * A source over an open WebSocket that speaks the realtime frames: every text frame is one JSON
 * object with a `type`; a quiet ask is `dm.quiet.ask` {`id`, `lead_ms`}, settled by the
 * `dm.quiet.answer` with the same `id` (its `changed` when a list, an empty list when `quiet` is
 * true, else not known).
 */
export function socketRealtimeSource(socket: WebSocket): RealtimeSource {
  let nextAsk = 1;
  const asks = new Map<number, (changed: string[] | null) => void>();
  const listeners = new Set<Handler>();
  socket.addEventListener("message", (message) => {
    if (typeof message.data !== "string") return;
    let frame: unknown;
    try {
      frame = JSON.parse(message.data);
    } catch (error) {
      console.warn("[Realtime] Failed to parse event:", error);
      return;
    }
    if (!frame || typeof frame !== "object" || typeof (frame as RealtimeFrame).type !== "string") return;
    const typed = frame as RealtimeFrame;
    if (typed.type === "dm.quiet.answer" && typeof typed.id === "number") {
      const settle = asks.get(typed.id);
      asks.delete(typed.id);
      const changed = Array.isArray(typed.changed)
        ? typed.changed.filter((c): c is string => typeof c === "string")
        : typed.quiet === true
          ? []
          : null;
      settle?.(changed);
    }
    for (const listener of [...listeners]) listener(typed);
  });
  return {
    isConnected: () => socket.readyState === WebSocket.OPEN,
    subscribe(handler) {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    askQuiet(leadMs) {
      if (socket.readyState !== WebSocket.OPEN) return Promise.resolve(null);
      const id = nextAsk++;
      return new Promise((resolve) => {
        // An ask that is never answered is forgotten after the time-out, so the table stays small.
        const timer = setTimeout(() => {
          asks.delete(id);
          resolve(null);
        }, QUIET_ASK_TIMEOUT_MS);
        asks.set(id, (changed) => {
          clearTimeout(timer);
          resolve(changed);
        });
        try {
          socket.send(JSON.stringify({ type: "dm.quiet.ask", id, lead_ms: leadMs }));
        } catch {
          asks.get(id)?.(null);
          asks.delete(id);
        }
      });
    },
  };
}
