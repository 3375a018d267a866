// The one stack of open modal overlays (modals, sheets, the lightbox, drawers). Escape closes only
// the topmost; the body does not scroll while any is open; focus goes to the overlay on open and
// back to the element that had it on close.
import { useEffect, useRef, type RefObject } from "react";

interface Entry {
  id: number;
  close: () => void;
}

const stack: Entry[] = [];
let nextId = 1;
let savedOverflow: string | null = null;

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== "Escape" || stack.length === 0) return;
  event.preventDefault();
  event.stopPropagation();
  stack[stack.length - 1]!.close();
}

function push(entry: Entry) {
  if (stack.length === 0) {
    savedOverflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    document.addEventListener("keydown", onKeyDown, true);
  }
  stack.push(entry);
}

function remove(id: number) {
  const at = stack.findIndex((e) => e.id === id);
  if (at >= 0) stack.splice(at, 1);
  if (stack.length === 0) {
    document.body.style.overflow = savedOverflow ?? "";
    savedOverflow = null;
    document.removeEventListener("keydown", onKeyDown, true);
  }
}

export const openOverlayCount = () => stack.length;

/**
 * Gives the element back its focus without a ring flashing: it is marked `data-focus-quiet`
 * until it loses focus or a key is pressed.
 */
export function restoreFocusQuietly(element: Element | null) {
  if (!(element instanceof HTMLElement) || !element.isConnected) return;
  element.setAttribute("data-focus-quiet", "");
  const clear = () => {
    element.removeAttribute("data-focus-quiet");
    element.removeEventListener("blur", clear);
    element.removeEventListener("keydown", clear);
  };
  element.addEventListener("blur", clear);
  element.addEventListener("keydown", clear);
  element.focus({ preventScroll: true });
}

/**
 * Registers an open overlay: `close` runs on Escape when it is topmost; `container` (or
 * `initialFocus`) takes focus without scrolling when it opens.
 */
export function useOverlay(
  open: boolean,
  close: () => void,
  container: RefObject<HTMLElement | null>,
  initialFocus?: RefObject<HTMLElement | null>,
) {
  const closeRef = useRef(close);
  useEffect(() => {
    closeRef.current = close;
  });
  useEffect(() => {
    if (!open) return;
    const opener = document.activeElement;
    const id = nextId++;
    push({ id, close: () => closeRef.current() });
    const target = initialFocus?.current ?? container.current;
    target?.focus({ preventScroll: true });
    return () => {
      remove(id);
      restoreFocusQuietly(opener);
    };
  }, [open, container, initialFocus]);
}
