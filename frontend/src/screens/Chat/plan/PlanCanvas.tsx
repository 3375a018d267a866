/**
 * A learning path's plan beside the conversation that made it: a waiting state with what the
 * service reads while it shapes the plan, pulsing placeholder steps, the revision line, and the
 * ready plan, whose steps can each be handed back to the composer to be refined.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { buildJourneyItems } from "../../../lib/paths/journey";
import { pathSwitcherTitle, planPhase, refinePrefill } from "../../../lib/paths/plan-canvas";
import { pathDetailStore } from "../../../lib/paths/stores";
import { prefersReducedMotion } from "../../../lib/shared/motion";
import { Button } from "../../../ui/Button";
import { JourneySteps } from "../../../ui/journey/JourneySteps";
import { ActivityLine } from "../message/ActivityLine";
import type { PlanCanvasView } from "./usePlanCanvas";

const PLAN_SHOW_DELAY_MS = 180;

export interface PlanCanvasProps {
  view: PlanCanvasView;
  pathId: string;
  /** The paths the conversation made, first made first. */
  paths: readonly string[];
  onShowPath: (pathId: string) => void;
  onRefine: (prefill: string) => void;
  onClose: () => void;
}

function Placeholders({ leaving }: { leaving: boolean }) {
  return (
    <ol
      aria-hidden="true"
      data-part="plan-placeholders"
      data-leaving={leaving ? "true" : undefined}
      className={`flex flex-col gap-3 transition-opacity ease-out ${leaving ? "opacity-0" : "opacity-100"}`}
      style={{ transitionDuration: `${PLAN_SHOW_DELAY_MS}ms` }}
    >
      {[0, 1, 2].map((i) => (
        <li
          key={i}
          className="h-14 animate-pulse rounded-xl bg-(--color-surface-sunken) motion-reduce:animate-none"
          style={{ animationDelay: `${i * 260}ms` }}
        />
      ))}
    </ol>
  );
}

/**
 * The first change from placeholder to plan fades the placeholder out and shows the plan once it
 * has gone; with reduced motion, ready from the start, or after that first change, it is at once.
 */
function usePlanReveal(ready: boolean): boolean {
  const readyAtStart = useRef<boolean | null>(null);
  if (readyAtStart.current === null) readyAtStart.current = ready;
  const revealed = useRef(false);
  const [shown, setShown] = useState(ready);
  useEffect(() => {
    if (!ready) {
      setShown(false);
      return;
    }
    const first = !revealed.current;
    revealed.current = true;
    if (prefersReducedMotion() || readyAtStart.current || !first) {
      setShown(true);
      return;
    }
    const timer = window.setTimeout(() => setShown(true), PLAN_SHOW_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [ready]);
  return shown;
}

function Switcher({ pathId, paths, onShowPath }: Pick<PlanCanvasProps, "pathId" | "paths" | "onShowPath">) {
  const details = pathDetailStore((s) => s.byId);
  return (
    <nav aria-label="Paths from this conversation" className="flex flex-wrap gap-1.5">
      {paths.map((id, index) => {
        const title = pathSwitcherTitle(details[id], index);
        return (
          <Button
            key={id}
            size="xs"
            variant={id === pathId ? "secondary" : "ghost"}
            aria-current={id === pathId ? "true" : undefined}
            aria-label={`Show the plan for ${title}`}
            onClick={() => onShowPath(id)}
          >
            {title}
          </Button>
        );
      })}
    </nav>
  );
}

export function PlanCanvas({ view, pathId, paths, onShowPath, onRefine, onClose }: PlanCanvasProps) {
  const { detail } = view;
  const phase = planPhase(detail);
  const items = useMemo(() => (detail ? buildJourneyItems(detail) : []), [detail]);
  const ready = phase === "ready" && items.length > 0;
  const planShown = usePlanReveal(ready);
  const waiting = phase === "arriving" || phase === "forming";
  return (
    <section
      data-component="PlanCanvas"
      data-phase={phase ?? "loading"}
      data-reworking={view.reworking ? "true" : undefined}
      aria-label="Your path"
      className="flex h-full min-h-0 flex-col gap-3 overflow-y-auto p-4"
    >
      <header className="flex items-start gap-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="type-label-eyebrow">Your path</span>
          <h2 className="type-heading-sm">{detail?.path.goal_text ?? ""}</h2>
        </div>
        <Button size="sm" variant="ghost" affordanceId="pelloch.plan.close" onClick={onClose}>
          Close the plan
        </Button>
      </header>
      {paths.length > 1 && <Switcher pathId={pathId} paths={paths} onShowPath={onShowPath} />}
      {waiting && (
        <ActivityLine
          activity={{
            intent: phase === "arriving" ? "Pelloch is taking the measure of your goal…" : "Charting the journey…",
            aside: null,
            state: phase === "arriving" ? "searching" : "shaping",
            concrete: true,
          }}
        />
      )}
      {waiting &&
        (view.sources.length === 0 ? (
          view.readingLine && <p className="type-body-sm">{view.readingLine}</p>
        ) : (
          <ul data-part="plan-sources" className="flex flex-col gap-1.5">
            {view.sources.map((source) => (
              <li key={source.url} className="type-body-sm">
                <span className="font-medium">{source.title || source.url}</span>
                {source.why && <span className="opacity-80"> · {source.why}</span>}
              </li>
            ))}
          </ul>
        ))}
      {view.revisionLine && (
        <p data-part="plan-revision" className="type-body-sm">
          <span aria-hidden="true">✓ </span>
          {view.revisionLine}
        </p>
      )}
      {phase !== "error" && !planShown && <Placeholders leaving={ready} />}
      {planShown && <JourneySteps items={items} compact onRefine={(item) => onRefine(refinePrefill(item.title))} />}
    </section>
  );
}
