import type { PointerEvent as ReactPointerEvent, KeyboardEvent as ReactKeyboardEvent } from "react";

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

/** A 9 px grip along a pane's edge; the pane that owns it does the dragging. */
export function PaneResizeHandle({
  edge,
  label,
  affordanceId,
  dragging,
  value,
  onPointerDown,
  onKeyDown,
}: {
  edge: "left" | "right";
  label: string;
  affordanceId: string;
  dragging?: boolean;
  /** The pane's width now and the range it may take, in pixels, for assistive technology. */
  value?: { now: number; min: number; max: number };
  onPointerDown?: (event: ReactPointerEvent<HTMLDivElement>) => void;
  onKeyDown?: (event: ReactKeyboardEvent<HTMLDivElement>) => void;
}) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={value?.now}
      aria-valuemin={value?.min}
      aria-valuemax={value?.max}
      tabIndex={0}
      data-component="PaneResizeHandle"
      data-dragging={dragging || undefined}
      data-affordance-id={affordanceId}
      data-affordance-action="click"
      data-affordance-label={`Drag to ${lowerFirst(label)}`}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
      className={`group absolute top-0 bottom-0 z-10 flex w-[9px] cursor-col-resize justify-center outline-none ${edge === "left" ? "-left-1" : "-right-1"}`}
    >
      <span className="h-full w-0.5 bg-transparent transition-colors delay-0 group-hover:bg-(--ed-blue) group-hover:delay-150 group-focus-visible:bg-(--ed-blue) group-data-dragging:bg-(--ed-blue)" />
    </div>
  );
}
