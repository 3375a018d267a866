/**
 * One path followed for the plan canvas: its detail (shared with the path screens' store), read
 * again 120 ms after the events that change it (one read pending at a time) and every 6 s while
 * the plan takes shape or is reworked, with the sources, reading and revision lines the events
 * carry. Another path starts from nothing.
 */
import { useEffect, useRef, useState } from "react";
import { openPathEvents } from "../../../lib/paths/client";
import {
  PLAN_CANVAS_IDLE,
  PLAN_CHANGING_MS,
  PLAN_RELOAD_DELAY_MS,
  planCanvasOnDetail,
  planCanvasOnEvent,
  planEventReloads,
  planPhase,
  planRereads,
  type PlanCanvasState,
} from "../../../lib/paths/plan-canvas";
import type { PathDetail } from "../../../lib/paths/records";
import { pathDetailStore, refreshPathDetail } from "../../../lib/paths/stores";

export interface PlanCanvasView extends PlanCanvasState {
  detail: PathDetail | null;
  missing: boolean;
}

export function usePlanCanvas(pathId: string): PlanCanvasView {
  const detail = pathDetailStore((s) => s.byId[pathId] ?? null);
  const [state, setState] = useState<{ pathId: string; canvas: PlanCanvasState; missing: boolean }>({
    pathId,
    canvas: PLAN_CANVAS_IDLE,
    missing: false,
  });
  const pending = useRef<number | null>(null);
  const latest = useRef(0);
  const readNow = useRef<() => void>(() => undefined);

  useEffect(() => {
    let live = true;
    setState({ pathId, canvas: PLAN_CANVAS_IDLE, missing: false });
    const read = () => {
      const run = ++latest.current;
      refreshPathDetail(pathId).then(
        (loaded) => {
          if (!live || run !== latest.current) return;
          setState((s) =>
            loaded ? { ...s, canvas: planCanvasOnDetail(s.canvas, loaded), missing: false } : { ...s, missing: true },
          );
        },
        (e: unknown) => console.warn("[PlanCanvas] path read failed:", e),
      );
    };
    const readSoon = () => {
      if (pending.current !== null) return;
      pending.current = window.setTimeout(() => {
        pending.current = null;
        read();
      }, PLAN_RELOAD_DELAY_MS);
    };
    read();
    readNow.current = read;
    const stop = openPathEvents(pathId, (event) => {
      setState((s) => {
        const next = planCanvasOnEvent(s.canvas, event).state;
        return next === s.canvas ? s : { ...s, canvas: next };
      });
      if (planEventReloads(event)) readSoon();
    });
    return () => {
      live = false;
      stop();
      if (pending.current !== null) window.clearTimeout(pending.current);
      pending.current = null;
    };
  }, [pathId]);

  const canvas = state.pathId === pathId ? state.canvas : PLAN_CANVAS_IDLE;
  const rereads = !state.missing && planRereads(planPhase(detail), canvas.reworking);
  useEffect(() => {
    if (!rereads) return;
    const every = window.setInterval(() => readNow.current(), PLAN_CHANGING_MS);
    return () => window.clearInterval(every);
  }, [rereads]);

  return { ...canvas, detail, missing: state.pathId === pathId && state.missing };
}
