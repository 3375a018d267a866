/**
 * Lets every click outside the island's visible controls fall through to the application
 * beneath: every 60 ms the page asks where the pointer is and tells the window to ignore pointer
 * events exactly when the pointer is over none of the hit areas.
 */
import { useEffect, useRef } from "react";
import {
  getCursorPosition,
  refreshOsCursor,
  setIgnoreCursorEvents,
  windowOuterPosition,
  windowScaleFactor,
} from "../../lib/core/commands";
import { repeatAfterSettle } from "../../lib/shared/repeat";

const POLL_MS = 60;
const OPEN_AREAS = [".island-input-row", ".island-root", ".island-context-preview", ".island-context-shot"];
const NOTCH_AREAS = [".island-notch", ".island-notch-tab"];

function shows(element: Element): boolean {
  const style = getComputedStyle(element);
  return style.visibility !== "hidden" && style.display !== "none" && style.opacity !== "0";
}

/** Whether the page point lies in a shown hit area, edges included. */
export function pointHitsAreas(x: number, y: number, selectors: readonly string[]): boolean {
  for (const selector of selectors) {
    for (const element of document.querySelectorAll(selector)) {
      if (!shows(element)) continue;
      const box = element.getBoundingClientRect();
      if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return true;
    }
  }
  return false;
}

/**
 * Tells the window to let the pointer through or to take it, only when that changes; each switch
 * to letting it through refreshes the system pointer's shape.
 */
export function passThroughSwitch(): (ignore: boolean) => Promise<void> {
  // Undefined until the window has been told once, so the first answer is always sent.
  let ignoring: boolean | undefined;
  return async (ignore) => {
    if (ignore === ignoring) return;
    await setIgnoreCursorEvents(ignore);
    ignoring = ignore;
    if (ignore) void refreshOsCursor().catch(() => {});
  };
}

export function useClickThrough(options: {
  minimised: boolean;
  /** A drag of the bar or card is under way: the window keeps the pointer until it ends. */
  dragging: boolean;
  onPeek: (over: boolean) => void;
}): void {
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const passThrough = passThroughSwitch();
    const stop = repeatAfterSettle(POLL_MS, async (live) => {
      try {
        const [[cx, cy], outer, scale] = await Promise.all([
          getCursorPosition(),
          windowOuterPosition(),
          windowScaleFactor(),
        ]);
        // The pointer comes in points and the window's corner in physical pixels, so only the
        // corner is divided by the scale factor.
        const x = cx - outer.x / scale;
        const y = cy - outer.y / scale;
        const { minimised, dragging, onPeek } = latest.current;
        const hit = dragging || pointHitsAreas(x, y, minimised ? NOTCH_AREAS : OPEN_AREAS);
        if (minimised) onPeek(hit);
        const ignore = !hit;
        if (live()) {
          try {
            await passThrough(ignore);
          } catch (error) {
            console.warn("[Island] setIgnoreCursorEvents failed:", error);
          }
        }
      } catch (error) {
        console.warn("[Island] cursor poll failed:", error);
      }
    });
    return () => {
      stop();
      void setIgnoreCursorEvents(false).catch(() => {});
    };
  }, []);
}
