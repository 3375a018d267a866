/**
 * What a figure frame built by `buildFigureDocument` reports to its page: the height of its
 * content and whether a script failed. Only messages from the frame's own window count, so
 * another window cannot size or fail it.
 */
import { useEffect, useState, type RefObject } from "react";
import { FIGURE_ERROR, FIGURE_MIN_HEIGHT, FIGURE_RESIZE, figureHeight } from "../../lib/shared/figure-frame";

export interface FigureReports {
  /** The content's height, within the figure limits; the smallest until the frame says. */
  height: number;
  failed: "before" | "after" | null;
}

export function useFigureReports(frame: RefObject<HTMLIFrameElement | null>): FigureReports {
  const [height, setHeight] = useState(FIGURE_MIN_HEIGHT);
  const [failed, setFailed] = useState<"before" | "after" | null>(null);
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (!frame.current || event.source !== frame.current.contentWindow) return;
      const data = event.data as { type?: unknown; height?: unknown; beforeLoad?: unknown } | null;
      if (!data || typeof data !== "object") return;
      if (data.type === FIGURE_RESIZE) {
        const next = figureHeight(data.height);
        if (next !== null) setHeight(next);
      } else if (data.type === FIGURE_ERROR) {
        setFailed((was) => was ?? (data.beforeLoad === true ? "before" : "after"));
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [frame]);
  return { height, failed };
}
