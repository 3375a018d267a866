/**
 * The plan docked beside the chat: only for the conversation it was opened for, and only once
 * its plan was seen past "arriving" during this page's life. A column with a drag handle on wide
 * windows; a bottom sheet on phones and windows narrower than 768 pixels.
 */
import { useEffect } from "react";
import { markPlanSeen, planSeen, usePlanDock } from "../../../lib/conversations";
import { DOCK_WIDTH_MIN } from "../../../lib/conversations/plan-dock";
import { planPhase } from "../../../lib/paths/plan-canvas";
import { useMediaQuery } from "../../../lib/shared/media-query";
import { Button } from "../../../ui/Button";
import { useDockResize } from "../../../ui/dock-resize";
import { PhoneSheet } from "../../../ui/overlays/PhoneSheet";
import { PaneResizeHandle } from "../../../ui/PaneResizeHandle";
import { PlanCanvas } from "./PlanCanvas";
import { usePlanCanvas } from "./usePlanCanvas";

const NARROW_QUERY = "(max-width: 767.98px)";

interface PlanDockProps {
  conversationId: string | null;
  /** The paths the conversation made, first made first. */
  paths: readonly string[];
  onRefine: (prefill: string) => void;
}

function DockedPlan({ pathId, conversationId, paths, onRefine }: PlanDockProps & { pathId: string }) {
  const view = usePlanCanvas(pathId);
  const phase = planPhase(view.detail);
  const seen = planSeen(pathId) || (phase !== null && phase !== "arriving");
  useEffect(() => {
    if (seen) markPlanSeen(pathId);
  }, [seen, pathId]);
  const narrow = useMediaQuery(NARROW_QUERY);
  const dockWidth = usePlanDock((s) => s.dockWidth);
  const resize = useDockResize(dockWidth, usePlanDock.getState().setDockWidth, "right");
  if (!seen) return null;
  const close = () => usePlanDock.getState().close();
  const canvas = (
    <PlanCanvas
      view={view}
      pathId={pathId}
      paths={paths}
      onShowPath={(id) => usePlanDock.getState().open(id, conversationId)}
      onRefine={onRefine}
      onClose={close}
    />
  );
  if (narrow)
    return (
      <PhoneSheet open onClose={close} title="Your path">
        {canvas}
      </PhoneSheet>
    );
  return (
    <aside
      data-component="PlanDock"
      className="relative h-full min-h-0 shrink-0 border-s border-(--color-border-default)"
      style={{ width: resize.shownWidth, transition: resize.snapping ? "width 200ms" : undefined }}
    >
      <PaneResizeHandle
        edge="left"
        label="Resize the plan"
        affordanceId="pelloch.plan.resize"
        dragging={resize.dragging}
        value={{ now: Math.round(resize.shownWidth), min: DOCK_WIDTH_MIN, max: resize.max }}
        onPointerDown={resize.onPointerDown}
        onKeyDown={resize.onKeyDown}
      />
      {canvas}
    </aside>
  );
}

export function PlanDock(props: PlanDockProps) {
  const pathId = usePlanDock((s) => (s.pathId && s.conversationId === props.conversationId ? s.pathId : null));
  return pathId ? <DockedPlan key={pathId} pathId={pathId} {...props} /> : null;
}

/** The header's plan toggle: closes a docked plan, else docks the newest path the conversation made. */
export function PlanToggle({ conversationId, paths }: { conversationId: string | null; paths: readonly string[] }) {
  const docked = usePlanDock((s) => !!s.pathId && s.conversationId === conversationId);
  if (!docked && paths.length === 0) return null;
  return (
    <Button
      size="sm"
      variant="ghost"
      affordanceId="pelloch.plan.toggle"
      aria-pressed={docked}
      onClick={() => {
        const dock = usePlanDock.getState();
        if (docked) dock.close();
        else dock.open(paths[paths.length - 1]!, conversationId);
      }}
    >
      Your path
    </Button>
  );
}
