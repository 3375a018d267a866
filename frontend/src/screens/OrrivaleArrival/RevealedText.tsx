import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../../lib/shared/motion";

const WORD_MS = 35;

/**
 * Text that shows a word at a time, the way a reply is spoken, and then stands still (all at
 * once when motion is reduced). Screen readers get the whole text from the start.
 */
export function RevealedText({ text }: { text: string }) {
  const words = text.split(/(?<=\s)/);
  const [shown, setShown] = useState(() => (prefersReducedMotion() ? words.length : 0));
  useEffect(() => {
    if (shown >= words.length) return;
    const timer = setTimeout(() => setShown((n) => n + 1), WORD_MS);
    return () => clearTimeout(timer);
  }, [shown, words.length]);
  if (shown >= words.length) return <>{text}</>;
  return (
    <>
      <span className="sr-only">{text}</span>
      <span aria-hidden>{words.slice(0, shown).join("")}</span>
    </>
  );
}
