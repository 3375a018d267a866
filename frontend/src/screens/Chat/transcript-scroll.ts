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
  // Where the view's own correction left the scroll offset, until its scroll event arrives.
  const ownScroll = useRef<number | null>(null);
  const settle = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const rowsChanged = el.scrollHeight !== size.current.content;
    if (!rowsChanged && el.clientHeight === size.current.pane) return;
    size.current = { content: el.scrollHeight, pane: el.clientHeight };
    if (atBottom.current) {
      if (el.scrollHeight - el.scrollTop - el.clientHeight > 0.5) {
        el.scrollTop = el.scrollHeight;
        ownScroll.current = el.scrollTop;
      }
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

  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    // The scroll event of the view's own correction says nothing of where the user wants to be:
    // rows may have grown again before it arrived.
    const own = ownScroll.current !== null && Math.abs(el.scrollTop - ownScroll.current) < 1;
    ownScroll.current = null;
    if (!own) {
      atBottom.current = distance < BOTTOM_SLACK_PX;
      anchor.current = atBottom.current ? null : readingAnchor(el);
    }
    hear.current(distance, el.scrollTop);
  }, [scroller]);

  return { onScroll };
}
