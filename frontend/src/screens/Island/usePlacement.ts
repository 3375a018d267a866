/**
 * Dragging the island's chat bar (snapped to a grid, gliding to its place on release) and its
 * conversation card (to one of three docks), with the ghosts that show where each will land and
 * the placements kept in local storage for the next opening.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type RefObject } from "react";
import { storageGet, storageSet } from "../../lib/core/safe-storage";
import { useWindowSize, windowSize } from "../../lib/shared/window-size";
import {
  DRAG_THRESHOLD,
  clampDockY,
  dockLeft,
  keepPillInside,
  nearestDock,
  readDock,
  readPill,
  releaseCarry,
  snapPill,
  type DockPlacement,
  type DockSide,
  type PillPosition,
  type PointerSample,
  type Size,
} from "../../lib/island/placement";
import { DOCK_KEY, PILL_KEY } from "../../lib/keys/storage-keys";

interface Gesture {
  onStart: () => void;
  onMove: (dx: number, dy: number) => void;
  onEnd: (dx: number, dy: number, samples: PointerSample[]) => void;
}

/**
 * A press of the primary button that becomes a drag once the pointer has moved 3 px; presses on
 * the elements matching `excluded` stay theirs.
 */
function useDragGesture(excluded: string, gesture: Gesture) {
  const latest = useRef(gesture);
  latest.current = gesture;
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  return useCallback(
    (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0 || (event.target as Element).closest(excluded)) return;
      const startX = event.clientX;
      const startY = event.clientY;
      const samples: PointerSample[] = [];
      let started = false;
      const onMove = (move: globalThis.PointerEvent) => {
        const dx = move.clientX - startX;
        const dy = move.clientY - startY;
        if (!started) {
          if (Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
          started = true;
          latest.current.onStart();
        }
        move.preventDefault();
        samples.push({ t: performance.now(), x: move.clientX, y: move.clientY });
        if (samples.length > 6) samples.shift();
        latest.current.onMove(dx, dy);
      };
      const onUp = (up: globalThis.PointerEvent) => {
        stop();
        if (started) latest.current.onEnd(up.clientX - startX, up.clientY - startY, samples);
      };
      const stop = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        window.removeEventListener("pointercancel", onUp);
        stopRef.current = null;
      };
      stopRef.current?.();
      stopRef.current = stop;
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", onUp);
    },
    [excluded],
  );
}

/** The chat bar's place: stored offsets, or none for the bottom centre. */
export function usePillPlacement(barRef: RefObject<HTMLElement | null>, shown: boolean) {
  const win = useWindowSize();
  const [pill, setPill] = useState<PillPosition | null>(() => readPill(storageGet(PILL_KEY)));
  const [live, setLive] = useState<PillPosition | null>(null);
  const [ghost, setGhost] = useState<(PillPosition & Size) | null>(null);
  const start = useRef<{ pos: PillPosition; size: Size } | null>(null);

  const measure = (): { pos: PillPosition; size: Size } | null => {
    const bar = barRef.current;
    if (!bar) return null;
    const box = bar.getBoundingClientRect();
    return {
      pos: { x: box.left, y: window.innerHeight - box.bottom },
      size: { width: box.width, height: box.height },
    };
  };

  // A stored place is pulled back inside the window when it opens smaller or is resized.
  useLayoutEffect(() => {
    if (!shown || !pill) return;
    const bar = barRef.current;
    if (!bar) return;
    const inside = keepPillInside(pill, { width: bar.offsetWidth, height: bar.offsetHeight }, win);
    if (inside.x !== pill.x || inside.y !== pill.y) {
      setPill(inside);
      storageSet(PILL_KEY, JSON.stringify(inside));
    }
  }, [barRef, pill, shown, win]);

  const snapAt = (pos: PillPosition, size: Size, carry = { dx: 0, dy: 0 }) => {
    const cx = pos.x + size.width / 2 + carry.dx;
    const cy = window.innerHeight - pos.y - size.height / 2 + carry.dy;
    return snapPill(cx, cy, size, windowSize());
  };

  const onPointerDown = useDragGesture("textarea, button, a, input", {
    onStart: () => {
      start.current = measure();
    },
    onMove: (dx, dy) => {
      const from = start.current;
      if (!from) return;
      const pos = { x: from.pos.x + dx, y: from.pos.y - dy };
      setLive(pos);
      setGhost({ ...snapAt(pos, from.size), ...from.size });
    },
    onEnd: (dx, dy, samples) => {
      const from = start.current;
      start.current = null;
      setLive(null);
      setGhost(null);
      if (!from) return;
      const pos = { x: from.pos.x + dx, y: from.pos.y - dy };
      const carry = releaseCarry(samples, performance.now());
      const snapped = snapAt(pos, from.size, { dx: carry.dx, dy: -carry.dy });
      setPill(snapped);
      storageSet(PILL_KEY, JSON.stringify(snapped));
    },
  });

  return { place: live ?? pill, dragging: live !== null, ghost, onPointerDown, windowWidth: win.width };
}

/** The conversation card's dock and vertical offset. */
export function useCardPlacement() {
  const win = useWindowSize();
  const [dock, setDock] = useState<DockPlacement>(() => readDock(storageGet(DOCK_KEY), window.innerHeight));
  const [live, setLive] = useState<{ left: number; dockY: number } | null>(null);
  const start = useRef<DockPlacement | null>(null);

  const onPointerDown = useDragGesture("textarea, button, a, input", {
    onStart: () => {
      start.current = dock;
    },
    onMove: (dx, dy) => {
      const from = start.current;
      if (!from) return;
      setLive({
        left: dockLeft(from.side, window.innerWidth) + dx,
        dockY: clampDockY(from.dockY + dy, window.innerHeight),
      });
    },
    onEnd: (dx, dy) => {
      const from = start.current;
      start.current = null;
      setLive(null);
      if (!from) return;
      const next = {
        side: nearestDock(dockLeft(from.side, window.innerWidth) + dx, window.innerWidth),
        dockY: clampDockY(from.dockY + dy, window.innerHeight),
      };
      setDock(next);
      storageSet(DOCK_KEY, JSON.stringify(next));
    },
  });

  const ghostSide: DockSide | null = live ? nearestDock(live.left, win.width) : null;
  return {
    left: live ? live.left : dockLeft(dock.side, win.width),
    dockY: live ? live.dockY : dock.dockY,
    side: dock.side,
    ghost: ghostSide === null ? null : { left: dockLeft(ghostSide, win.width), side: ghostSide },
    dragging: live !== null,
    windowHeight: win.height,
    onPointerDown,
  };
}
