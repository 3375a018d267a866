import "./markdown.css";
import { useRef } from "react";
import { useReveal } from "./RevealingMarkdown";

export interface StreamingTextProps {
  text: string;
  complete: boolean;
  onSettled?: () => void;
  className?: string;
}

/** Plain text revealed word by word; each revealed piece fades in over 700 ms. */
export function StreamingText({ text, complete, onSettled, className }: StreamingTextProps) {
  const { shown } = useReveal(text, { active: true, complete, idleTicks: 16, onSettled });
  // The pieces revealed so far, as their end offsets; a replaced text starts over.
  const pieces = useRef<{ text: string; ends: number[] }>({ text: "", ends: [] });
  const record = pieces.current;
  if (!shown.startsWith(record.text.slice(0, record.ends.at(-1) ?? 0))) record.ends = [];
  if (shown.length > (record.ends.at(-1) ?? 0)) record.ends.push(shown.length);
  record.ends = record.ends.filter((end) => end <= shown.length);
  record.text = shown;
  let start = 0;
  return (
    <span data-component="StreamingText" className={className}>
      {record.ends.map((end) => {
        const piece = shown.slice(start, end);
        const key = start;
        start = end;
        return (
          <span key={key} className="orr-stream-piece">
            {piece}
          </span>
        );
      })}
    </span>
  );
}
