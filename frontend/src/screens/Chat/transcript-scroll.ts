/**
 * How the transcript keeps its place. At the bottom it stays pinned to the newest message and
 * follows growth (a streamed reply, a row that finished rendering, the pane getting shorter).
 * Elsewhere it holds the message the user is reading where it is on screen while rows above it
 * change: an older page arriving, a message above re-laying itself out. Chromium does some of
 * this by scroll anchoring; WebKit does none, so the view does it itself, for both engines.
 */
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, type RefObject } from "react";
import { afterFrame, holdIdle } from "../../lib/shared/idle";
import { TEXT_SHOWN_EVENT } from "../../ui/markdown/parse-queue";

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
  // A text that waited for its turn settles the view as soon as it is shown, once for all texts
  // shown in one run of script, so no moment between two tasks finds the view off its place.
  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el) return;
    let queued = false;
    const shown = () => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        settle();
      });
    };
    el.addEventListener(TEXT_SHOWN_EVENT, shown);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(settle);
    observer?.observe(el);
    if (inner) observer?.observe(inner);
    return () => {
      el.removeEventListener(TEXT_SHOWN_EVENT, shown);
      observer?.disconnect();
    };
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

/** Rows a transcript mounts in the frame it opens. */
export const FIRST_ROWS = 8;
/** The work each later frame gives to older rows joining, as the rows so far took to draw. */
export const ROWS_FRAME_MS = 8;
const MIN_STEP = 2;
const MAX_STEP = 60;
/** However slow the rows, a long transcript is whole within about this many frames. */
export const OPENING_FRAMES = 30;

/**
 * A transcript opening with many rows (a conversation chosen, its first page arrived) mounts its
 * newest `FIRST_ROWS` at once and the older ones over the frames after, newest first, as many a
 * frame as fit in `ROWS_FRAME_MS` at the pace the rows so far were drawn: the view opens pinned to
 * the bottom, so what is on screen is drawn in the first frame and the rest above it soon after,
 * instead of one long frame for all of them (and within `OPENING_FRAMES` frames, however slow
 * the rows are: the measure takes in the transcript's own drawing). Rows that arrive once it is open (a sent message, a
 * reply, an older page) mount as they come. Answers the index of the first row to mount; `ids`
 * are the rows' ids in order, `key` names the transcript.
 */
export function useNewestRowsFirst(ids: readonly string[], key: string | null | undefined): number {
  const state = useRef({
    key,
    opened: false,
    firstId: null as string | null,
    step: MIN_STEP,
    minStep: MIN_STEP,
    // The next render mounts `adding` more rows (`measure`); it began at `began`, and its commit
    // tells what they cost.
    measure: false,
    began: null as number | null,
    adding: 0,
  });
  const latest = useRef(ids);
  latest.current = ids;
  const [, grow] = useReducer((n: number) => n + 1, 0);
  const held = state.current;
  if (held.key !== key) Object.assign(held, { key, opened: false, firstId: null, measure: false, began: null });
  if (!held.opened && ids.length > 0) {
    held.opened = true;
    held.firstId = ids.length > FIRST_ROWS ? ids[ids.length - FIRST_ROWS]! : null;
    held.measure = true;
    held.adding = Math.min(ids.length, FIRST_ROWS);
    held.minStep = Math.max(MIN_STEP, Math.ceil((ids.length - FIRST_ROWS) / OPENING_FRAMES));
  }
  if (held.measure) {
    held.measure = false;
    held.began = performance.now();
  }
  let from = held.firstId === null ? 0 : ids.indexOf(held.firstId);
  if (from < 0) {
    held.firstId = null;
    from = 0;
  }
  useLayoutEffect(() => {
    if (held.began === null) return;
    const perRow = (performance.now() - held.began) / Math.max(1, held.adding);
    const fit = Math.floor(ROWS_FRAME_MS / Math.max(perRow, 0.01));
    held.step = Math.max(held.minStep, Math.min(Math.max(MAX_STEP, held.minStep), fit));
    held.began = null;
  });
  const pending = held.firstId;
  // Rows still to mount keep idle work away from their frames.
  const mounting = pending !== null;
  useEffect(() => (mounting ? holdIdle() : undefined), [mounting]);
  useEffect(() => {
    if (pending === null) return;
    return afterFrame(() => {
      const rows = latest.current;
      const at = held.firstId === null ? -1 : rows.indexOf(held.firstId);
      const next = at - held.step;
      held.firstId = next > 0 ? rows[next]! : null;
      held.adding = Math.min(held.step, Math.max(0, at));
      held.measure = true;
      grow();
    });
  }, [pending, held]);
  return from;
}
