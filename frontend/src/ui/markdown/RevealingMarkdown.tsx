import { useEffect, useRef, useState, type ReactNode } from "react";
import { LiveTextContext } from "./live-text";
import { Markdown, type MarkdownProps } from "./Markdown";
import { REVEAL_TICK_MS, revealStep } from "./reveal";
import { repairStreamingMarkdown } from "./streaming-repair";

/**
 * The reveal clock shared by the streaming views: every 48 ms a few more words of `text` are
 * shown. When all is shown and the text is complete, the clock stops after `idleTicks` idle ticks
 * and `onSettled` runs, once per text.
 */
export function useReveal(
  text: string,
  {
    active,
    complete,
    idleTicks,
    onSettled,
  }: { active: boolean; complete: boolean; idleTicks: number; onSettled?: () => void },
): { shown: string; settled: boolean } {
  const [shown, setShown] = useState(active ? "" : text);
  const [settledText, setSettledText] = useState<string | null>(active ? null : text);
  const state = useRef({ shown: active ? "" : text, idle: 0 });
  const latest = useRef({ text, complete, onSettled });
  useEffect(() => {
    latest.current = { text, complete, onSettled };
  });
  const settled = settledText === text && shown === text;
  useEffect(() => {
    if (!active) {
      state.current.shown = text;
      setShown(text);
      return;
    }
    if (settled) return;
    const timer = setInterval(() => {
      const { text: now, complete: done, onSettled: report } = latest.current;
      const current = state.current;
      if (current.shown === now) {
        if (!done) return;
        current.idle += 1;
        if (current.idle < idleTicks) return;
        clearInterval(timer);
        setSettledText(now);
        report?.();
        return;
      }
      current.idle = 0;
      current.shown = revealStep(current.shown, now);
      setShown(current.shown);
    }, REVEAL_TICK_MS);
    return () => clearInterval(timer);
  }, [active, settled, idleTicks, text]);
  return { shown, settled };
}

export interface RevealingMarkdownProps extends Omit<MarkdownProps, "children"> {
  text: string;
  /** Reveal word by word; without it the text shows at once. */
  reveal: boolean;
  /** More text may still arrive. */
  streaming: boolean;
  onSettled?: () => void;
  /** What to show once settled; the cached Markdown of the final text by default. */
  renderSettled?: (text: string) => ReactNode;
}

/**
 * Markdown that arrives in pieces: the revealed prefix renders live (uncached), repaired so it
 * never shows half a link or an unclosed fence; once settled, the final text renders through the
 * normal cached path.
 */
export function RevealingMarkdown({
  text,
  reveal,
  streaming,
  onSettled,
  renderSettled,
  ...markdown
}: RevealingMarkdownProps) {
  const { shown, settled } = useReveal(text, { active: reveal, complete: !streaming, idleTicks: 0, onSettled });
  if (!reveal || settled) return <>{renderSettled ? renderSettled(text) : <Markdown {...markdown}>{text}</Markdown>}</>;
  return (
    <LiveTextContext.Provider value={true}>
      <Markdown {...markdown}>{repairStreamingMarkdown(shown)}</Markdown>
    </LiveTextContext.Provider>
  );
}
