import { useLayoutEffect, type RefObject } from "react";

/**
 * Keeps a plain text area as tall as its content: measured whenever the value changes and again
 * when its width changes; back to automatic height when empty.
 */
export function useAutoGrow(ref: RefObject<HTMLTextAreaElement | null>, value: string, maxPx?: number) {
  useLayoutEffect(() => {
    const area = ref.current;
    if (!area) return;
    const fit = () => {
      area.style.height = "auto";
      if (!area.value) return;
      const height = maxPx ? Math.min(area.scrollHeight, maxPx) : area.scrollHeight;
      area.style.height = `${height}px`;
    };
    fit();
    let width = area.clientWidth;
    const observer =
      typeof ResizeObserver === "function"
        ? new ResizeObserver(() => {
            if (area.clientWidth !== width) {
              width = area.clientWidth;
              fit();
            }
          })
        : null;
    observer?.observe(area);
    return () => observer?.disconnect();
  }, [ref, value, maxPx]);
}
