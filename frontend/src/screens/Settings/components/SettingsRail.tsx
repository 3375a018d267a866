/**
 * The side rail beside the Settings cards: a marker for each card where it sits on the page, the
 * part of the page in view, and a jump to a card on a marker's press. It measures once per
 * animation frame on scroll, resize and when the cards change size, and does nothing while still.
 */
import { useEffect, useRef, useState, type RefObject } from "react";
import { SETTINGS_CARDS } from "../../../lib/settings/cards";
import {
  jumpPosition,
  jumpsAtOnce,
  jumpTarget,
  markerRatio,
  RAIL_ARRIVED_MS,
  RAIL_JUMP_MS,
  visibleWindow,
} from "../../../lib/settings/rail";
import { prefersReducedMotion } from "../../../lib/shared/motion";
import { scrollParent } from "../../../lib/shared/scroll-parent";

interface Marker {
  id: string;
  title: string;
  ratio: number;
}

interface View {
  /** Reads and sets the scroll position of whatever scrolls the page. */
  top(): number;
  scrollTo(top: number): void;
  height(): number;
  pageHeight(): number;
  /** Where an element starts on the scrolled page. */
  offsetOf(element: Element): number;
  events: EventTarget;
}

function viewOf(page: HTMLElement): View {
  const parent = scrollParent(page);
  if (parent)
    return {
      top: () => parent.scrollTop,
      scrollTo: (top) => parent.scrollTo({ top }),
      height: () => parent.clientHeight,
      pageHeight: () => parent.scrollHeight,
      offsetOf: (el) => el.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop,
      events: parent,
    };
  const root = document.scrollingElement ?? document.documentElement;
  return {
    top: () => root.scrollTop,
    scrollTo: (top) => window.scrollTo({ top }),
    height: () => window.innerHeight,
    pageHeight: () => root.scrollHeight,
    offsetOf: (el) => el.getBoundingClientRect().top + root.scrollTop,
    events: window,
  };
}

const TITLES = new Map(SETTINGS_CARDS.map((c) => [c.id, c.title]));

export function SettingsRail({ page }: { page: RefObject<HTMLElement | null> }) {
  const [markers, setMarkers] = useState<Marker[]>([]);
  const [seen, setSeen] = useState<{ top: number; height: number } | null>(null);
  const view = useRef<View | null>(null);
  const jump = useRef(0);

  useEffect(() => {
    const element = page.current;
    if (!element) return;
    const current = viewOf(element);
    view.current = current;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const pageHeight = current.pageHeight();
      const window = visibleWindow(current.top(), current.height(), pageHeight);
      setSeen(window);
      if (!window) return setMarkers([]);
      const cards = [...element.querySelectorAll<HTMLElement>("[data-settings-card]")];
      setMarkers(
        cards.map((card) => {
          const id = card.dataset.settingsCard ?? "";
          return {
            id,
            title: TITLES.get(id) ?? id,
            ratio: markerRatio(current.offsetOf(card), card.offsetHeight, pageHeight),
          };
        }),
      );
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    schedule();
    current.events.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    const sizes = new ResizeObserver(schedule);
    sizes.observe(element);
    return () => {
      cancelAnimationFrame(frame);
      cancelAnimationFrame(jump.current);
      current.events.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
      sizes.disconnect();
    };
  }, [page]);

  const goTo = (id: string) => {
    const current = view.current;
    const card = page.current?.querySelector<HTMLElement>(`[data-settings-card="${CSS.escape(id)}"]`);
    if (!current || !card) return;
    cancelAnimationFrame(jump.current);
    const from = current.top();
    const to = jumpTarget(current.offsetOf(card), current.pageHeight(), current.height());
    const arrive = () => {
      card.setAttribute("data-rail-arrived", "");
      window.setTimeout(() => card.removeAttribute("data-rail-arrived"), RAIL_ARRIVED_MS);
    };
    if (jumpsAtOnce(from, to, prefersReducedMotion())) {
      current.scrollTo(to);
      return arrive();
    }
    const start = performance.now();
    const step = (now: number) => {
      const elapsed = now - start;
      current.scrollTo(jumpPosition(from, to, elapsed));
      if (elapsed < RAIL_JUMP_MS) jump.current = requestAnimationFrame(step);
      else arrive();
    };
    jump.current = requestAnimationFrame(step);
  };

  if (!seen || markers.length === 0) return null;
  return (
    <nav
      aria-label="Settings sections"
      data-component="SettingsRail"
      className="fixed top-[20vh] right-4 hidden h-[60vh] w-6 lg:block"
    >
      <div
        aria-hidden
        data-rail-window
        className="absolute right-0 left-0 rounded-sm bg-(--color-surface-sunken)"
        style={{ top: `${seen.top * 100}%`, height: `${seen.height * 100}%` }}
      />
      {markers.map((m) => (
        // Links to the cards, so the rail's names never stand among the cards' own buttons.
        <a
          key={m.id}
          href={`#settings-${m.id}`}
          title={m.title}
          aria-label={`Go to ${m.title}`}
          data-rail-marker={m.id}
          onClick={(e) => {
            e.preventDefault();
            goTo(m.id);
          }}
          className="absolute right-0 left-0 flex h-3 -translate-y-1/2 items-center justify-center focus-visible:outline-2 focus-visible:outline-(--color-border-focus)"
          style={{ top: `${m.ratio * 100}%` }}
        >
          <span aria-hidden className="h-0.5 w-4 rounded-full bg-(--color-text-tertiary)" />
        </a>
      ))}
    </nav>
  );
}
