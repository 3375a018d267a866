import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useUiStore, WIDTH_LIMITS } from "../../lib/stores/ui-store";
import { PaneResizeHandle } from "../../ui/PaneResizeHandle";

const KEY_STEP_PX = 16;

/** The your-space column's right edge: dragging or the arrow keys set its width (the store clamps it). */
export function ColumnResizeEdge() {
  const setWidth = useUiStore((s) => s.setChannelSidebarWidth);
  const width = useUiStore((s) => s.channelSidebarWidth);
  const [min, max] = WIDTH_LIMITS.channelSidebarWidth;
  const [dragging, setDragging] = useState(false);
  const start = useRef<{ x: number; width: number } | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const handle = event.currentTarget;
    handle.setPointerCapture(event.pointerId);
    start.current = { x: event.clientX, width: useUiStore.getState().channelSidebarWidth };
    setDragging(true);
    const move = (e: globalThis.PointerEvent) => {
      if (start.current) setWidth(start.current.width + e.clientX - start.current.x);
    };
    const end = () => {
      start.current = null;
      setDragging(false);
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const width = useUiStore.getState().channelSidebarWidth;
    setWidth(width + (event.key === "ArrowRight" ? KEY_STEP_PX : -KEY_STEP_PX));
  };

  return (
    <PaneResizeHandle
      edge="right"
      label="Resize your space's column"
      affordanceId="your-space-resize"
      dragging={dragging}
      value={{ now: width, min, max }}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}
