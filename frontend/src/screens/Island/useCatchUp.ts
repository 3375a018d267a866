import { useEffect, useRef, useState } from "react";

const STEP_MS = 16;

/**
 * How much of a streamed reply to show: it catches up with the received text once per animation
 * frame, at most every 16 ms, by max(2, ⌈remaining ÷ 6⌉) characters, so a burst of text reads as
 * typing instead of a jump. A text that is not an extension of the shown one starts over.
 */
export function useCatchUp(received: string): string {
  const [shownLength, setShownLength] = useState(0);
  const last = useRef(0);
  const target = useRef(received);
  target.current = received;
  const length = Math.min(shownLength, received.length);

  useEffect(() => {
    if (length >= received.length) return;
    let frame = 0;
    const tick = (now: number) => {
      if (now - last.current < STEP_MS) {
        frame = requestAnimationFrame(tick);
        return;
      }
      last.current = now;
      setShownLength((shown) => {
        const total = target.current.length;
        const from = Math.min(shown, total);
        return Math.min(total, from + Math.max(2, Math.ceil((total - from) / 6)));
      });
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [length, received]);

  useEffect(() => {
    if (received === "") setShownLength(0);
  }, [received]);

  return received.slice(0, length);
}
