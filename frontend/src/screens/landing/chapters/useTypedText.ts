import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../../../lib/shared/motion";

const CHAR_MS = 12;

/** The text as typed so far, a character at a time (all at once under reduced motion). */
export function useTypedText(text: string): { shown: string; done: boolean } {
  const [count, setCount] = useState(() => (prefersReducedMotion() ? text.length : 0));
  useEffect(() => {
    if (prefersReducedMotion()) {
      setCount(text.length);
      return;
    }
    const timer = setInterval(() => {
      setCount((n) => {
        if (n >= text.length) clearInterval(timer);
        return Math.min(text.length, n + 1);
      });
    }, CHAR_MS);
    return () => clearInterval(timer);
  }, [text]);
  const shown = text.slice(0, count);
  return { shown, done: count >= text.length };
}
