import { useEffect, useState, type ReactNode, type RefObject } from "react";
import { currentSection, tickWidth, type RailMarker } from "./scroll-rail";

export interface RailSection extends RailMarker {
  title: string;
  preview?: ReactNode;
}

/** A column of ticks for two or more sections of a scrolling pane. */
export default function ScrollRail({
  sections,
  scroller,
  uniform,
  onJump,
}: {
  sections: RailSection[];
  scroller: RefObject<HTMLElement | null>;
  uniform?: boolean;
  onJump?: (index: number) => void;
}) {
  const [current, setCurrent] = useState(0);
  const [hovered, setHovered] = useState<number | null>(null);
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const update = () => setCurrent(currentSection(sections, el.scrollTop, el.scrollHeight, el.clientHeight));
    update();
    el.addEventListener("scroll", update, { passive: true });
    return () => el.removeEventListener("scroll", update);
  }, [scroller, sections]);
  if (sections.length < 2) return null;
  return (
    <nav
      data-component="ScrollRail"
      aria-label="Sections"
      className="flex flex-col items-end gap-2"
      onMouseLeave={() => setHovered(null)}
    >
      {sections.map((s, i) => (
        <button
          key={`${s.title}-${i}`}
          type="button"
          aria-label={s.title}
          aria-current={i === current ? "true" : undefined}
          onMouseEnter={() => setHovered(i)}
          onFocus={() => setHovered(i)}
          onClick={() => onJump?.(i)}
          className="relative flex h-3 items-center justify-end"
        >
          <span
            className="block h-0.5 rounded-full transition-[width] duration-(--duration-fast)"
            style={{
              width: tickWidth(i, hovered, s, uniform),
              background: i === current ? "var(--ed-ink)" : "var(--ed-line)",
            }}
          />
          {hovered === i && (
            <span className="type-meta-md pointer-events-none absolute right-12 w-48 rounded-md bg-(--color-surface-floating) p-2 text-left shadow-md">
              <span className="type-label-sm block">{s.title}</span>
              {s.preview}
            </span>
          )}
        </button>
      ))}
    </nav>
  );
}
