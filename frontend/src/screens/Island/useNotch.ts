/**
 * The island tucked into the notch at the top of the screen: by the user, by the coach's ghost
 * cursor ("ghost-cursor-active"), or by itself after 90 s without input while nothing runs.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../lib/core/bridge";

const IDLE_CHECK_MS = 5_000;
const IDLE_LIMIT_MS = 90_000;
const ACTIVITY_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel", "focus"] as const;

export function useNotch(busy: { streaming: boolean; summoning: boolean }) {
  const [minimised, setMinimised] = useState(false);
  const [peeking, setPeeking] = useState(false);
  const byGhost = useRef(false);
  const minimisedRef = useRef(false);
  const lastActivity = useRef(Date.now());
  const busyRef = useRef(busy);
  busyRef.current = busy;

  const minimise = useCallback(() => {
    minimisedRef.current = true;
    setMinimised(true);
  }, []);
  const restore = useCallback(() => {
    byGhost.current = false;
    minimisedRef.current = false;
    setMinimised(false);
    setPeeking(false);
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

  return { minimised, peeking, setPeeking, minimise, restore };
}
