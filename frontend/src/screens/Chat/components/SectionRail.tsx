import { useEffect, useState, type RefObject } from "react";
import ScrollRail, { type RailSection } from "../../../ui/small/ScrollRail";
import { sectionRatio, type SectionMark } from "../transcript-rules";

const JUMP_MARGIN_PX = 72;

const messageElement = (scroller: HTMLElement, id: string) =>
  scroller.querySelector<HTMLElement>(`[data-section-id="${CSS.escape(id)}"]`);

/** The rail beside the transcript: one marker per question, placed where it sits in the scroll. */
export function SectionRail({ marks, scroller }: { marks: SectionMark[]; scroller: RefObject<HTMLElement | null> }) {
  const [sections, setSections] = useState<RailSection[]>([]);
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const next = marks.flatMap((mark) => {
        const target = messageElement(el, mark.messageId);
        if (!target) return [];
        return [
          {
            title: mark.title,
            preview: mark.preview ? <span className="block opacity-80">{mark.preview}</span> : undefined,
            emphasis: mark.emphasis,
            ratio: sectionRatio(target.offsetTop, target.offsetHeight, el.scrollHeight),
          },
        ];
      });
      setSections(next);
    };
    measure();
    const content = el.firstElementChild;
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (content) observer?.observe(content);
    return () => observer?.disconnect();
  }, [marks, scroller]);
  if (sections.length < 2) return null;
  return (
    <aside aria-label="Conversation sections" data-component="ConversationSections" className="absolute right-1 top-4">
      <ScrollRail
        sections={sections}
        scroller={scroller}
        onJump={(i) => {
          const el = scroller.current;
          const target = el && marks[i] ? messageElement(el, marks[i].messageId) : null;
          if (el && target) el.scrollTo({ top: Math.max(0, target.offsetTop - JUMP_MARGIN_PX), behavior: "smooth" });
        }}
      />
    </aside>
  );
}
