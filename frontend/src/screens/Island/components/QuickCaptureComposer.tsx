import { useEffect, useRef } from "react";
import type { IslandState } from "../useIsland";
import { composerDrawable, type QuickCaptureState } from "../useQuickCapture";

/** The bookmark composer: the screenshot, "capture url", a caption and the save button. */
export function QuickCaptureComposer({ island, capture }: { island: IslandState; capture: QuickCaptureState }) {
  const captionRef = useRef<HTMLInputElement>(null);
  const { screenshot } = island.context;
  const drawn = capture.open && composerDrawable(island);
  useEffect(() => {
    if (!drawn) return;
    const timer = setTimeout(() => captionRef.current?.focus(), 60);
    return () => clearTimeout(timer);
  }, [drawn]);
  if (!drawn) return null;
  return (
    <div
      className="island-context-shot"
      data-component="QuickCaptureComposer"
      onPointerDown={(e) => e.stopPropagation()}
    >
      {screenshot ? (
        <img
          className="island-shot"
          src={`data:image/png;base64,${screenshot}`}
          alt="Captured screen - context for Pelloch"
        />
      ) : (
        <div className="island-shot island-shot-pending" aria-label="Capturing your screen…" />
      )}
      <button
        type="button"
        className="island-icon-button"
        title="Hide"
        onClick={() => capture.setOpen(false)}
        data-affordance-id="agent-island-context-dismiss"
        data-affordance-label="Hide the bookmark composer"
      >
        ×
      </button>
      <label className="island-capture-url">
        <input
          type="checkbox"
          checked={capture.captureUrl}
          onChange={(e) => capture.setCaptureUrl(e.target.checked)}
          data-affordance-id="agent-island-context-capture-url"
          data-affordance-label="Capture URL summary"
        />
        capture url
      </label>
      <input
        ref={captionRef}
        className="island-caption"
        value={capture.caption}
        placeholder="add caption"
        onChange={(e) => capture.setCaption(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") void capture.save();
        }}
        data-affordance-id="agent-island-context-caption"
        data-affordance-label="Bookmark caption"
      />
      <button
        type="button"
        className="island-send"
        title="Save as bookmark"
        onClick={() => void capture.save()}
        data-affordance-id="agent-island-context-bookmark"
        data-affordance-label="Save this screen and caption as a bookmark"
      >
        ✓
      </button>
    </div>
  );
}
