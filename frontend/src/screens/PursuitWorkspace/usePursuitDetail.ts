import { useCallback, useEffect, useRef, useState } from "react";
import { loadPursuit } from "../../lib/pursuits/client";
import { openPursuitEvents } from "../../lib/pursuits/events";
import type { PursuitDetail } from "../../lib/pursuits/records";

/** How long the page waits after an event before reading, so a burst of events is one read. */
export const EVENT_READ_DELAY_MS = 120;

export interface PursuitState {
  detail: PursuitDetail | null;
  /** The service has no such pursuit. */
  missing: boolean;
  /** The last load failed; what is shown stays. */
  error: string | null;
}

/**
 * The pursuit, loaded in full on entry and when the page becomes visible again, and read again
 * incrementally (only the history after the last known event) 120 ms after its stream opens or
 * sends an event. A load asked for while one runs waits and runs right after it, once.
 */
export function usePursuitDetail(pursuitId: string): PursuitState & { reload: () => void } {
  const [state, setState] = useState<PursuitState>({ detail: null, missing: false, error: null });
  const held = useRef<PursuitDetail | null>(null);
  const running = useRef(false);
  const wanted = useRef<"full" | "newer" | null>(null);
  const live = useRef(true);
  const shownId = useRef(pursuitId);

  const load = useCallback(
    async (full: boolean): Promise<void> => {
      if (running.current) {
        wanted.current = full || wanted.current === "full" ? "full" : "newer";
        return;
      }
      running.current = true;
      try {
        const before = held.current;
        const last = before?.history.at(-1)?.created_at;
        const incremental = !full && !!before && !!last;
        const got = await loadPursuit(pursuitId, incremental ? last : null);
        if (!live.current || shownId.current !== pursuitId) return;
        if (!got) {
          held.current = null;
          setState({ detail: null, missing: true, error: null });
        } else {
          let next = got;
          if (incremental && before) {
            const known = new Set(before.history.map((e) => e.id));
            next = { ...got, history: [...before.history, ...got.history.filter((e) => !known.has(e.id))] };
          }
          held.current = next;
          setState({ detail: next, missing: false, error: null });
        }
      } catch (error) {
        if (live.current && shownId.current === pursuitId)
          setState((s) => ({ ...s, error: error instanceof Error && error.message ? error.message : "Refresh to try again." }));
      } finally {
        running.current = false;
        const again = wanted.current;
        wanted.current = null;
        if (again && live.current) void load(again === "full");
      }
    },
    [pursuitId],
  );

  useEffect(() => {
    live.current = true;
    shownId.current = pursuitId;
    held.current = null;
    wanted.current = null;
    setState({ detail: null, missing: false, error: null });
    void load(true);
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = openPursuitEvents(pursuitId, (event) => {
      if (event.type === "pursuit:event" && event.event?.type === "browser_research_changed") return;
      if (timer) return;
      timer = setTimeout(() => {
        timer = null;
        void load(false);
      }, EVENT_READ_DELAY_MS);
    });
    const visible = () => {
      if (document.visibilityState === "visible") void load(true);
    };
    document.addEventListener("visibilitychange", visible);
    return () => {
      live.current = false;
      stop();
      if (timer) clearTimeout(timer);
      document.removeEventListener("visibilitychange", visible);
    };
  }, [pursuitId, load]);

  const reload = useCallback(() => void load(true), [load]);
  return { ...state, reload };
}
