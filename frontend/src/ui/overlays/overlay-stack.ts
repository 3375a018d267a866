// The one stack of open modal overlays (modals, sheets, the lightbox, drawers). Escape closes only
// the topmost; the body does not scroll while any is open; focus goes to the overlay on open and
// back to the element that had it on close, and Tab keeps it inside the topmost one.
import { useEffect, useRef, type RefObject } from "react";

interface Entry {
  id: number;
  close: () => void;
  container: RefObject<HTMLElement | null>;
}

const stack: Entry[] = [];
let nextId = 1;
let savedOverflow: string | null = null;

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]';

/** What Tab can reach inside `root`, in order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest("[inert]") && el.getClientRects().length > 0,
  );
}

/** The page behind the overlays: focus landing there while one is open goes back to the overlay. */
const behind = (node: Node) => !!document.getElementById("root")?.contains(node);

function trapTab(event: KeyboardEvent, root: HTMLElement) {
  const active = document.activeElement;
  // Focus in a menu or popover the overlay opened in a layer of its own is that layer's to move.
  if (active && active !== document.body && !root.contains(active) && !behind(active)) return;
  const items = tabbables(root);
  event.preventDefault();
  if (items.length === 0) return root.focus({ preventScroll: true });
  const at = active instanceof HTMLElement ? items.indexOf(active) : -1;
  const next = event.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at < 0 || at === items.length - 1 ? 0 : at + 1;
  items[next]!.focus();
}

function onKeyDown(event: KeyboardEvent) {
  const top = stack[stack.length - 1];
  if (!top) return;
  if (event.key === "Tab" && !event.altKey && !event.ctrlKey && !event.metaKey) {
    const root = top.container.current;
    if (root) trapTab(event, root);
    return;
  }
  if (event.key !== "Escape") return;
  event.preventDefault();
  event.stopPropagation();
  top.close();
}

function onFocusIn(event: FocusEvent) {
  const root = stack[stack.length - 1]?.container.current;
  const target = event.target;
  if (!root || !(target instanceof Node) || root.contains(target) || !behind(target)) return;
  (tabbables(root)[0] ?? root).focus({ preventScroll: true });
}

function push(entry: Entry) {
  if (stack.length === 0) {
    savedOverflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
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
    document.removeEventListener("focusin", onFocusIn);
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
    push({ id, close: () => closeRef.current(), container });
    const target = initialFocus?.current ?? container.current;
    target?.focus({ preventScroll: true });
    return () => {
      remove(id);
      restoreFocusQuietly(opener);
    };
  }, [open, container, initialFocus]);
}
