/**
 * Finds a control on the page by a list of selectors and keeps its rectangle up to date while the
 * page changes, scrolls or resizes.
 */
import { useLayoutEffect, useState } from "react";
import type { GuideRect } from "../../lib/guide/placement";

/** Elements inside the guide itself carry this attribute; their changes never re-measure. */
export const GUIDE_ROOT_ATTRIBUTE = "data-guide-root";
const CHILD_COVER = 0.8;

function shown(element: Element): boolean {
  const check = (element as Element & { checkVisibility?: (options?: object) => boolean }).checkVisibility;
  if (typeof check === "function") return check.call(element, { visibilityProperty: true, checkVisibilityCSS: true });
  return getComputedStyle(element).visibility !== "hidden";
}

/** The top-left corner radius, a percentage taken of the smaller side, at most half of it. */
function ownRadius(element: Element, box: DOMRect): number {
  const raw = getComputedStyle(element).borderTopLeftRadius.trim().split(/\s+/)[0] ?? "0";
  const smaller = Math.min(box.width, box.height);
  const value = raw.endsWith("%") ? (parseFloat(raw) / 100) * smaller : parseFloat(raw);
  return Math.min(Number.isFinite(value) ? value : 0, smaller / 2);
}

/** The element's radius; a square container filled by one child takes the child's corners. */
export function radiusOf(element: Element, box: DOMRect): number {
  const own = ownRadius(element, box);
  if (own > 0 || element.children.length !== 1) return own;
  const child = element.children[0]!;
  const inner = child.getBoundingClientRect();
  if (inner.width < CHILD_COVER * box.width || inner.height < CHILD_COVER * box.height) return own;
  return ownRadius(child, inner);
}

/** The first visible match of the selectors, in order, or null. */
export function findGuideTarget(selectors: readonly string[]): GuideRect | null {
  const viewWidth = window.innerWidth;
  const viewHeight = window.innerHeight;
  for (const selector of selectors) {
    let matches: NodeListOf<Element>;
    try {
      matches = document.querySelectorAll(selector);
    } catch {
      continue;
    }
    for (const element of matches) {
      const box = element.getBoundingClientRect();
      if (box.width < 2 || box.height < 2) continue;
      if (box.right <= 0 || box.bottom <= 0 || box.left >= viewWidth || box.top >= viewHeight) continue;
      if (!shown(element)) continue;
      return { left: box.left, top: box.top, width: box.width, height: box.height, radius: radiusOf(element, box) };
    }
  }
  return null;
}

const rounded = (r: GuideRect | null) =>
  r && [Math.round(r.left), Math.round(r.top), Math.round(r.left + r.width), Math.round(r.top + r.height)].join();

function insideGuide(node: Node): boolean {
  const element = node instanceof Element ? node : node.parentElement;
  return !!element?.closest(`[${GUIDE_ROOT_ATTRIBUTE}]`);
}

interface Measured {
  key: string;
  rect: GuideRect | null;
}

export function useGuideTarget(selectors: readonly string[]): GuideRect | null {
  const key = JSON.stringify(selectors);
  const [measured, setMeasured] = useState<Measured>({ key: "", rect: null });

  useLayoutEffect(() => {
    const list = JSON.parse(key) as string[];
    if (list.length === 0) {
      setMeasured({ key, rect: null });
      return;
    }
    const measure = () => {
      const rect = findGuideTarget(list);
      setMeasured((last) => (last.key === key && rounded(last.rect) === rounded(rect) ? last : { key, rect }));
    };
    measure();
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    const observer = new MutationObserver((records) => {
      if (records.some((r) => !insideGuide(r.target))) schedule();
    });
    observer.observe(document.documentElement, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["class", "style", "hidden"],
    });
    const events = ["scroll", "transitionend", "animationend"] as const;
    window.addEventListener("resize", schedule);
    for (const name of events) window.addEventListener(name, schedule, true);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", schedule);
      for (const name of events) window.removeEventListener(name, schedule, true);
    };
  }, [key]);

  return measured.key === key ? measured.rect : null;
}
