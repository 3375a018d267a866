/**
 * The text's contents: its h2–h4 headings (in the reading view, or as the original page's frame
 * reports them), the one being read marked, and a jump to each.
 */
import { useEffect, useRef, useState } from "react";
import { ACTIVE_LINE, activeHeading, headingLevels, scrollToKeep } from "../../lib/reading/headings";
import type { FrameHeading } from "../../lib/reading/frame-protocol";

const RECOMPUTE_MS = 300;
const ACTIVE_CHECK_MS = 100;
export const JUMP_MARGIN_PX = 24;
/** From the phone's sheet the jump leaves room for the reader's own header. */
export const SHEET_JUMP_MARGIN_PX = 88;

const label = (text: string) => text.replace(/\s+/g, " ").trim().toLowerCase();

function headingsIn(root: HTMLElement, title: string): HTMLElement[] {
  const all = Array.from(root.querySelectorAll<HTMLElement>("h2, h3, h4")).filter(
    (h) => !h.closest("[data-footnotes]") && (h.textContent ?? "").trim() !== "",
  );
  if (all[0] && label(all[0].textContent ?? "") === label(title)) all.shift();
  return all;
}

/** The headings of the reading view and the one being read, kept up to date. */
export function useTextHeadings(root: React.RefObject<HTMLElement | null>, title: string, enabled: boolean) {
  const [headings, setHeadings] = useState<FrameHeading[]>([]);
  const [active, setActive] = useState(0);
  const elements = useRef<HTMLElement[]>([]);

  useEffect(() => {
    const element = root.current;
    if (!enabled || !element) {
      setHeadings([]);
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const compute = () => {
      const found = headingsIn(element, title);
      elements.current = found;
      const levels = headingLevels(found.map((h) => Number(h.tagName.slice(1))));
      const next = found.map((h, i) => ({
        text: (h.textContent ?? "").replace(/\s+/g, " ").trim(),
        level: levels[i]!,
      }));
      setHeadings((before) => (JSON.stringify(before) === JSON.stringify(next) ? before : next));
    };
    compute();
    const observer = new MutationObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(compute, RECOMPUTE_MS);
    });
    observer.observe(element, { childList: true, subtree: true });
    return () => {
      observer.disconnect();
      clearTimeout(timer);
    };
  }, [root, title, enabled]);

  useEffect(() => {
    if (!enabled) return;
    let waiting: ReturnType<typeof setTimeout> | null = null;
    const check = () => {
      waiting = null;
      const tops = elements.current.map((h) => h.getBoundingClientRect().top);
      setActive(activeHeading(tops, window.innerHeight * ACTIVE_LINE));
    };
    const schedule = () => {
      if (!waiting) waiting = setTimeout(check, ACTIVE_CHECK_MS);
    };
    check();
    window.addEventListener("scroll", schedule, { passive: true, capture: true });
    window.addEventListener("resize", schedule);
    return () => {
      window.removeEventListener("scroll", schedule, { capture: true });
      window.removeEventListener("resize", schedule);
      if (waiting) clearTimeout(waiting);
    };
  }, [enabled, headings]);

  const jump = (index: number, margin = JUMP_MARGIN_PX) => {
    const heading = elements.current[index];
    if (!heading) return;
    heading.style.scrollMarginTop = `${margin}px`;
    const reduced = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    heading.scrollIntoView({ block: "start", behavior: reduced ? "auto" : "smooth" });
  };

  return { headings, active, jump };
}

export function ReaderContents({
  headings,
  active,
  onJump,
}: {
  headings: FrameHeading[];
  active: number;
  onJump: (index: number) => void;
}) {
  const list = useRef<HTMLOListElement>(null);
  // The list follows the reading: the active item stays in view as it changes.
  useEffect(() => {
    const box = list.current;
    const item = box?.children[active] as HTMLElement | undefined;
    if (!box || !item) return;
    const next = scrollToKeep(item.offsetTop, item.offsetTop + item.offsetHeight, box.scrollTop, box.clientHeight);
    if (next !== null) box.scrollTop = next;
  }, [active, headings]);
  if (headings.length < 2) return null;
  return (
    <nav data-component="ReaderTableOfContents" aria-label="Contents" className="flex min-h-0 flex-col gap-1">
      <h2 className="type-heading-xs">Contents</h2>
      <ol ref={list} className="relative flex max-h-[45vh] flex-col overflow-y-auto">
        {headings.map((h, i) => (
          <li key={i} style={{ paddingLeft: `${(h.level - 1) * 12}px` }}>
            <button
              type="button"
              aria-current={i === active ? "location" : undefined}
              onClick={() => onJump(i)}
              className={`type-body-sm w-full rounded-md px-2 py-1 text-left hover:bg-(--color-scrim-5) ${
                i === active ? "font-semibold text-(--color-text-primary)" : "text-(--color-text-secondary)"
              }`}
            >
              {h.text}
            </button>
          </li>
        ))}
      </ol>
    </nav>
  );
}
