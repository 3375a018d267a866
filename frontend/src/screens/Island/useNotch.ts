/**
 * The island tucked into the notch at the top of the screen: by the user, by the coach's ghost
 * cursor ("ghost-cursor-active"), or by itself after 90 s without input while nothing runs.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../lib/core/bridge";

const IDLE_CHECK_MS = 5_000;
const TUCK_MS = 320;
const NOTCH_EXIT_MS = 300;
const IDLE_LIMIT_MS = 90_000;
const ACTIVITY_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel", "focus"] as const;

export interface TuckOffset {
  dx: number;
  dy: number;
}

/**
 * `measureTuck` answers how far the shown bar or card has to travel into the notch; while it
 * travels the page keeps drawing it, tucking, under the notch.
 */
export function useNotch(busy: { streaming: boolean; summoning: boolean }, measureTuck: () => TuckOffset | null) {
  const [minimised, setMinimised] = useState(false);
  const [peeking, setPeeking] = useState(false);
  const [tuck, setTuck] = useState<TuckOffset | null>(null);
  const [leaving, setLeaving] = useState(false);
  const measureRef = useRef(measureTuck);
  measureRef.current = measureTuck;
  const timers = useRef<{ tuck?: ReturnType<typeof setTimeout>; exit?: ReturnType<typeof setTimeout> }>({});
  useEffect(() => {
    const pending = timers.current;
    return () => {
      clearTimeout(pending.tuck);
      clearTimeout(pending.exit);
    };
  }, []);
  const byGhost = useRef(false);
  const minimisedRef = useRef(false);
  const lastActivity = useRef(Date.now());
  const busyRef = useRef(busy);
  busyRef.current = busy;

  const minimise = useCallback(() => {
    if (minimisedRef.current) return;
    const offset = measureRef.current();
    minimisedRef.current = true;
    setMinimised(true);
    setLeaving(false);
    clearTimeout(timers.current.exit);
    setTuck(offset);
    clearTimeout(timers.current.tuck);
    if (offset) timers.current.tuck = setTimeout(() => setTuck(null), TUCK_MS);
  }, []);
  const restore = useCallback(() => {
    byGhost.current = false;
    if (!minimisedRef.current) return;
    minimisedRef.current = false;
    setMinimised(false);
    setPeeking(false);
    setTuck(null);
    clearTimeout(timers.current.tuck);
    setLeaving(true);
    clearTimeout(timers.current.exit);
    timers.current.exit = setTimeout(() => setLeaving(false), NOTCH_EXIT_MS);
  }, []);

  useEffect(() => {
    const unlisten = listen<boolean>("ghost-cursor-active", ({ payload }) => {
      if (payload === true && !minimisedRef.current) {
        byGhost.current = true;
        minimise();
      } else if (payload === false && byGhost.current) {
        restore();
      }
    }).catch(() => () => {});
    return () => void unlisten.then((stop) => stop());
  }, [minimise, restore]);

  // Every change of minimised or streaming counts as activity too.
  useEffect(() => {
    lastActivity.current = Date.now();
  }, [minimised, busy.streaming]);

  useEffect(() => {
    const mark = () => {
      lastActivity.current = Date.now();
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, mark, true);
    const timer = setInterval(() => {
      const { streaming, summoning } = busyRef.current;
      if (minimisedRef.current || streaming || summoning) return;
      if (Date.now() - lastActivity.current >= IDLE_LIMIT_MS) minimise();
    }, IDLE_CHECK_MS);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, mark, true);
      clearInterval(timer);
    };
  }, [minimise]);

  return { minimised, peeking, setPeeking, minimise, restore, tuck, leaving };
}
