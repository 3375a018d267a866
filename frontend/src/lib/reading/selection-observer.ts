/**
 * Watches the user's selection inside one element and reports it, at most once per animation
 * frame, as walk offsets with the selected range's centre and top on screen, or null when
 * nothing under the element is selected (collapsed, outside it, or white space only).
 */
import { selectionToOffsets, textWalk, type SelectionOffsets } from "./anchoring";

export interface ObservedSelection extends SelectionOffsets {
  /** The whole walked text, for the anchor's context. */
  text: string;
  rect: { centerX: number; top: number };
}

export interface SelectionObserverOptions {
  root: HTMLElement;
  onChange: (selection: ObservedSelection | null) => void;
  /** Events from targets this accepts are not looked at. */
  ignore?: (target: EventTarget | null) => boolean;
}

/** The selection under the root now, or null. */
export function readSelection(root: HTMLElement): ObservedSelection | null {
  const selection = root.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const range = selection.getRangeAt(0);
  if (!root.contains(range.commonAncestorContainer)) return null;
  const walk = textWalk(root);
  const offsets = selectionToOffsets(root, range, walk);
  if (!offsets) return null;
  const box = range.getBoundingClientRect();
  return { ...offsets, text: walk.text, rect: { centerX: box.left + box.width / 2, top: box.top } };
}

/** Starts watching; the answer stops it. */
export function observeSelection({ root, onChange, ignore }: SelectionObserverOptions): () => void {
  const view = root.ownerDocument.defaultView ?? window;
  let frame = 0;
  const check = () => {
    frame = 0;
    onChange(readSelection(root));
  };
  const schedule = (event: Event) => {
    if (ignore?.(event.target)) return;
    if (!frame) frame = view.requestAnimationFrame(check);
  };
  root.ownerDocument.addEventListener("selectionchange", schedule);
  root.ownerDocument.addEventListener("pointerup", schedule);
  return () => {
    root.ownerDocument.removeEventListener("selectionchange", schedule);
    root.ownerDocument.removeEventListener("pointerup", schedule);
    if (frame) view.cancelAnimationFrame(frame);
  };
}
