import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { DOCK_WIDTH_MAX, DOCK_WIDTH_MIN, clampDockWidth } from "../lib/paths/chat-store";

/** The page beside the docked chat keeps at least this much room. */
export const MIN_CANVAS_PX = 560;
const KEY_STEP = 24;
const STRETCH_MAX = 24;
const SNAP_MS = 200;

/** The widest the dock may be in a window of this width. */
export function dockMaxWidth(windowWidth: number): number {
  return Math.max(DOCK_WIDTH_MIN, Math.min(DOCK_WIDTH_MAX, windowWidth - MIN_CANVAS_PX));
}

/** A drag past the limits stretches by a third of the excess, 24 px at most. */
export function stretchedWidth(raw: number, max: number): number {
  if (raw > max) return max + Math.min(STRETCH_MAX, (raw - max) / 3);
  if (raw < DOCK_WIDTH_MIN) return DOCK_WIDTH_MIN - Math.min(STRETCH_MAX, (DOCK_WIDTH_MIN - raw) / 3);
  return raw;
}

/**
 * Dragging the docked column's edge: the width follows the pointer, painted once a frame, and
 * snaps back into its range on release, which stores it; the arrow keys move it by 24 px. A
 * column on the left grows as its right edge moves right; one on the right (`side` "right")
 * grows as its left edge moves left.
 */
export function useDockResize(width: number, setWidth: (width: number) => void, side: "left" | "right" = "left") {
  const grow = side === "left" ? 1 : -1;
  const [dragging, setDragging] = useState<number | null>(null);
  const [snapping, setSnapping] = useState(false);
  const frame = useRef<number | null>(null);
  const max = dockMaxWidth(typeof window === "undefined" ? 1920 : window.innerWidth);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const onPointerDown = useCallback(
    (event: PointerEvent<HTMLDivElement>) => {
      event.preventDefault();
      const startX = event.clientX;
      const limit = dockMaxWidth(window.innerWidth);
      const startWidth = Math.min(width, limit);
      let latest = startWidth;
      const move = (e: globalThis.PointerEvent) => {
        latest = stretchedWidth(startWidth + grow * (e.clientX - startX), limit);
        if (frame.current !== null) return;
        frame.current = requestAnimationFrame(() => {
          frame.current = null;
          setDragging(latest);
        });
      };
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
        if (frame.current !== null) cancelAnimationFrame(frame.current);
        frame.current = null;
        setDragging(null);
        setSnapping(true);
        setTimeout(() => setSnapping(false), SNAP_MS);
        setWidth(clampDockWidth(latest, limit));
      };
      setDragging(startWidth);
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
    },
    [width, setWidth, grow],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      const shown = Math.min(width, max);
      setWidth(clampDockWidth(shown + grow * (event.key === "ArrowRight" ? KEY_STEP : -KEY_STEP), max));
    },
    [width, max, setWidth, grow],
  );

  return {
    shownWidth: dragging ?? Math.min(width, max),
    dragging: dragging !== null,
    snapping,
    max,
    onPointerDown,
    onKeyDown,
  };
}
