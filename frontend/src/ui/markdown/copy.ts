/**
 * Copying text to the clipboard: the asynchronous clipboard in a secure context, else (or when it
 * refuses) an off-screen read-only text area and the document's copy command. Never throws.
 */
import { useCallback, useEffect, useRef, useState } from "react";

function copyThroughTextArea(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("aria-hidden", "true");
  area.style.position = "fixed";
  area.style.top = "-1000px";
  area.style.left = "-1000px";
  area.style.opacity = "0";
  const focused = document.activeElement as HTMLElement | null;
  document.body.appendChild(area);
  try {
    area.select();
    area.setSelectionRange(0, text.length);
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    focused?.focus?.({ preventScroll: true });
  }
}

/** Whether the text reached the clipboard. */
export async function copyText(text: string): Promise<boolean> {
  try {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    if (window.isSecureContext && clipboard && typeof clipboard.writeText === "function") {
      await clipboard.writeText(text);
      return true;
    }
  } catch {
    /* fall back to the copy command */
  }
  return copyThroughTextArea(text);
}

export const COPIED_MS = 2_000;

/** `copy()` copies the text; `copied` is true for `duration` ms after a copy (restarted by a new one). */
export function useCopy(text: string, duration = COPIED_MS): { copied: boolean; copy(): Promise<boolean> } {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback(async () => {
    const ok = await copyText(text);
    if (!ok) return false;
    if (timer.current !== null) clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(false);
    }, duration);
    return true;
  }, [text, duration]);
  return { copied, copy };
}
