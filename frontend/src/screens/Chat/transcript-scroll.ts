/**
 * How the transcript keeps its place. At the bottom it stays pinned to the newest message and
 * follows growth (a streamed reply, a row that finished rendering, the pane getting shorter).
 * Elsewhere it holds the message the user is reading where it is on screen while rows above it
 * change: an older page arriving, a message above re-laying itself out. Chromium does some of
 * this by scroll anchoring; WebKit does none, so the view does it itself, for both engines.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";

/** Within this many pixels of the end the view counts as at the bottom. */
export const BOTTOM_SLACK_PX = 24;

interface Anchor {
  id: string;
  /** The anchor's top minus the scroller's top, in pixels. */
  offset: number;
}

const ANCHOR_SELECTOR = "[data-message-id]";

/** How long after a wheel, key or touch its scroll events keep arriving (smooth scrolling, flings). */
const HAND_MS = 800;

/** The first message whose lower edge is below the scroller's top: the one being read. */
export function readingAnchor(scroller: HTMLElement): Anchor | null {
  const top = scroller.getBoundingClientRect().top;
  for (const row of scroller.querySelectorAll<HTMLElement>(ANCHOR_SELECTOR)) {
    const box = row.getBoundingClientRect();
    if (box.bottom > top) return { id: row.dataset.messageId!, offset: box.top - top };
  }
  return null;
}

function anchorRow(scroller: HTMLElement, id: string): HTMLElement | null {
  return scroller.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(id)}"]`);
}

export interface TranscriptScroll {
  /** The scroller's scroll handler. */
  onScroll(): void;
}

/**
 * Keeps the view of `scroller` pinned or anchored. `content` is the element whose size changes
 * as rows render; `onDistance` hears the distance to the bottom and the scroll offset after
 * every scroll.
 */
export function useTranscriptScroll(
  scroller: RefObject<HTMLElement | null>,
  content: RefObject<HTMLElement | null>,
  onDistance: (distance: number, top: number) => void,
): TranscriptScroll {
  const atBottom = useRef(true);
  const anchor = useRef<Anchor | null>(null);
  const hear = useRef(onDistance);
  hear.current = onDistance;

  // Only a change of the rows' or the pane's size moves the view; a render that changed neither
  // leaves it alone (a smooth scroll on its way must not be cut short).
  const size = useRef({ content: -1, pane: -1 });
  // The scroll offset the view last set or saw while settling, until its scroll event arrives.
  // That event can come after the rows grew again, so its distance from the end says nothing of
  // where the user wants to be.
  const ownScroll = useRef<number | null>(null);
  // Until when scroll events are the user's: a wheel, a key, a touch, a press on the scroll bar or
  // the sections' rail, focus moving among the rows. Other moves of a pinned view whose rows or
  // pane changed size are the browser's own: an offset pulled back as rows re-measured out of
  // view, or by a pane that grew, just before the rows grew again.
  const handUntil = useRef(0);
  const handDown = useRef(false);
  const settle = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const rowsChanged = el.scrollHeight !== size.current.content;
    if (!rowsChanged && el.clientHeight === size.current.pane) return;
    size.current = { content: el.scrollHeight, pane: el.clientHeight };
    if (atBottom.current) {
      if (el.scrollHeight - el.scrollTop - el.clientHeight > 0.5) el.scrollTop = el.scrollHeight;
      ownScroll.current = el.scrollTop;
      return;
    }
    // A pane that only changed its height keeps its top, and with it what the user reads.
    const held = anchor.current;
    if (!held || !rowsChanged) return;
    const row = anchorRow(el, held.id);
    if (!row) {
      anchor.current = readingAnchor(el);
      return;
    }
    const shift = row.getBoundingClientRect().top - el.getBoundingClientRect().top - held.offset;
    if (Math.abs(shift) < 0.5) return;
    el.scrollTop += shift;
    ownScroll.current = el.scrollTop;
  }, [scroller]);

  // Every render may have changed the rows; the place is put back before the browser paints.
  useLayoutEffect(settle);

  // Rows that grow or shrink after their render (Markdown, pictures, the pane's own height).
  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(settle);
    observer.observe(el);
    if (inner) observer.observe(inner);
    return () => observer.disconnect();
  }, [scroller, content, settle]);

  useEffect(() => {
    const el = scroller.current;
    const area = el?.parentElement;
    if (!el || !area) return;
    const hand = () => {
      handUntil.current = performance.now() + HAND_MS;
    };
    const press = () => {
      handDown.current = true;
      hand();
    };
    const release = () => {
      if (!handDown.current) return;
      handDown.current = false;
      hand();
    };
    area.addEventListener("wheel", hand, { passive: true });
    area.addEventListener("keydown", hand);
    area.addEventListener("touchmove", hand, { passive: true });
    area.addEventListener("focusin", hand);
    area.addEventListener("pointerdown", press);
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    return () => {
      area.removeEventListener("wheel", hand);
      area.removeEventListener("keydown", hand);
      area.removeEventListener("touchmove", hand);
      area.removeEventListener("focusin", hand);
      area.removeEventListener("pointerdown", press);
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
    };
  }, [scroller]);

  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    const byHand = handDown.current || performance.now() < handUntil.current;
    const own = ownScroll.current !== null && Math.abs(el.scrollTop - ownScroll.current) < 1;
    ownScroll.current = null;
    const resized = el.scrollHeight !== size.current.content || el.clientHeight !== size.current.pane;
    // The view's own correction, or a pinned view moved by the browser as sizes changed (it
    // settles again in this frame), says nothing of where the user wants to be.
    const browsers = atBottom.current && resized && !byHand;
    if (!own && !browsers) {
      atBottom.current = distance < BOTTOM_SLACK_PX;
      anchor.current = atBottom.current ? null : readingAnchor(el);
    }
    hear.current(distance, el.scrollTop);
  }, [scroller]);

  return { onScroll };
}

/**
 * A message list that opens at its newest message and asks for older pages as its top comes near
 * (within 80 px): the scroller and content refs to put on the list, and its scroll handler.
 */
export function useOlderPagesScroll(hasOlder: boolean, onOlder: () => void) {
  const scroller = useRef<HTMLDivElement | null>(null);
  const content = useRef<HTMLDivElement | null>(null);
  const older = useRef({ hasOlder, onOlder });
  older.current = { hasOlder, onOlder };
  const { onScroll } = useTranscriptScroll(
    scroller,
    content,
    useCallback((_distance: number, top: number) => {
      if (top < 80 && older.current.hasOlder) older.current.onOlder();
    }, []),
  );
  return { scroller, content, onScroll };
}
