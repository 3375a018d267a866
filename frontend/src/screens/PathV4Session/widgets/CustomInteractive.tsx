import { useMemo, useRef } from "react";
import {
  buildFigureDocument,
  currentFigureTheme,
  lightFigureTheme,
  type FigureSource,
} from "../../../lib/shared/figure-frame";
import { cn } from "../../../lib/shared/cn";
import { useFigureReports } from "../../../ui/figure/useFigureReports";

const BORDER_PX = 2;

/**
 * A figure written by the service, run in a frame that may run scripts and nothing else. Only
 * messages from this frame's own window are read: its height, and whether a script failed.
 */
export function CustomInteractive({
  config,
  title = "Interactive figure",
}: {
  config: FigureSource & { still?: boolean };
  title?: string;
}) {
  const still = config.still === true;
  const frame = useRef<HTMLIFrameElement>(null);
  const { height, failed } = useFigureReports(frame);
  const doc = useMemo(
    () =>
      buildFigureDocument(
        { html: config.html, document: config.document, libs: config.libs },
        still ? currentFigureTheme() : lightFigureTheme(),
        window.location.origin,
      ),
    [config.html, config.document, config.libs, still],
  );
  if (failed === "before") {
    return (
      <p role="status" className="type-body-sm text-(--color-text-secondary)" data-component="CustomInteractive">
        This figure couldn't be drawn.
      </p>
    );
  }
  return (
    <div
      data-component="CustomInteractive"
      data-still={still || undefined}
      className={cn(!still && "rounded-lg bg-white p-2 shadow-sm")}
      data-no-annotate
    >
      <iframe
        ref={frame}
        title={title}
        sandbox="allow-scripts"
        srcDoc={doc}
        className="block w-full border border-transparent"
        style={{ height: height + BORDER_PX }}
        data-figure-height={height}
      />
      {failed === "after" && (
        <p className="type-body-sm text-(--color-text-secondary)">Part of this figure didn't work.</p>
      )}
    </div>
  );
}
