import { useEffect, useRef, useState, type CSSProperties } from "react";
import { Link } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import {
  computeLessonGates,
  isFinished,
  isOpening,
  lessonOrder,
  orderedOutline,
  sessionHref,
} from "../../../lib/paths/progress";
import type { PathDetail } from "../../../lib/paths/records";
import { pathAccent } from "../../../lib/paths/accent";
import { derivePathTitle } from "../../../lib/paths/title";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { Icon } from "../../../ui/icons/Icon";
import { LessonCard } from "../../../ui/journey/LessonCard";
import { ReadAlongHeader } from "./ReadAlongHeader";
import { DrawnFrom } from "./DrawnFrom";
import { GoFurther } from "./GoFurther";
import { PathActionsSheet } from "./PathActions";
import { PathCoverBlurb } from "./PathCoverBlurb";
import { ReworkNotice } from "./ReworkNotice";

export const CUT_READY_MS = 8_000;

/**
 * True for a while once the path's version rose after a re-plan: the version when the re-plan
 * began is kept until a higher one arrives (the re-plan's end and the new detail come apart), and
 * dropped when the re-plan failed.
 */
function useCutReady(version: number, reworking: boolean, failed: boolean): boolean {
  const base = useRef<number | null>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (reworking && base.current === null) base.current = version;
  }, [reworking, version]);
  useEffect(() => {
    if (failed) base.current = null;
  }, [failed]);
  useEffect(() => {
    if (base.current === null || version <= base.current) return;
    base.current = null;
    setShown(true);
    const t = setTimeout(() => setShown(false), CUT_READY_MS);
    return () => clearTimeout(t);
  }, [version]);
  return shown;
}

/** The path overview on a phone: the path's head, its cover and blurb, and a numbered timeline. */
export function PathPlanMobile({
  detail,
  back,
  reworking,
  failure,
  onDismissFailure,
  onChanged,
  onReplanRequested,
}: {
  detail: PathDetail;
  back: { to: string; label: string } | null;
  reworking: boolean;
  failure: string | null;
  onDismissFailure: () => void;
  onChanged: () => void;
  /** The learner asked for a re-plan from this screen. */
  onReplanRequested?: () => void;
}) {
  const { path, checkpoints } = detail;
  const cutReady = useCutReady(path.path_version ?? 1, reworking, failure !== null);
  const gates = computeLessonGates(checkpoints);
  const order = lessonOrder(checkpoints);
  const opening = order.find(isOpening);
  const milestones = orderedOutline(path);
  const currentId = (milestones.find((m) => m.status === "current") ?? milestones.find((m) => m.status === "pending"))
    ?.id;
  const to =
    back ??
    (path.pursuit_id
      ? { to: `/pursuits/${encodePathSegment(path.pursuit_id)}`, label: "Pursuit" }
      : { to: "/pursuits", label: "Pursuits" });
  const openingGate = opening ? gates.get(opening.id) : undefined;
  return (
    <article
      data-component="PathPlanMobile"
      data-screen="PathV4Overview"
      aria-labelledby="path-title"
      className="flex flex-col gap-5 px-4 py-4"
      style={{ "--path-accent": pathAccent(path.id) } as CSSProperties}
    >
      <div className="flex items-center justify-between">
        <Link to={to.to} className="type-body-sm text-(--color-text-link)">
          ← {to.label}
        </Link>
        <PathActionsSheet path={path} onChanged={onChanged} />
      </div>
      <header>
        <p className="type-label-sm text-(--color-text-secondary) uppercase">Your path</p>
        <h1 id="path-title" className="type-heading-md">
          {derivePathTitle(path)}
        </h1>
        <p className="type-body-sm text-(--color-text-secondary)">
          {checkpoints.length} {checkpoints.length === 1 ? "lesson" : "lessons"}
        </p>
      </header>
      <ReworkNotice phone reworking={reworking} failure={failure} onDismiss={onDismissFailure} />
      {cutReady && !reworking && (
        <p role="status" data-component="CutReady" className="type-body-sm rounded-lg bg-(--color-scrim-5) p-3">
          Your cut is ready. The journey below is the new one.
        </p>
      )}
      {path.original_path_id && (
        <ReadAlongHeader
          path={path}
          phone
          reworking={reworking}
          onPersonalized={() => {
            onReplanRequested?.();
            onChanged();
          }}
          onFollowed={onChanged}
        />
      )}
      <DrawnFrom path={path} />
      <PathCoverBlurb path={path} />
      <GoFurther phone detail={detail} reworking={reworking} />
      <ol aria-label="The journey" className={cn("flex flex-col gap-4", reworking && "opacity-60")}>
        {opening && (
          <li data-component="PathTimelineRow" className="flex flex-col gap-1">
            <p className="type-label-md">The preface</p>
            {openingGate === "preparing" ? (
              <Button size="sm" variant="secondary" disabled className="self-start">
                Available soon
              </Button>
            ) : (
              <Button size="sm" href={sessionHref(path.id, opening.id)} className="self-start">
                {isFinished(opening) ? "Revisit where it all started" : "Continue reading"}
              </Button>
            )}
          </li>
        )}
        {milestones.map((milestone, index) => {
          const own = order.filter((c) => !isOpening(c) && c.batch_index === milestone.order_index);
          const done = milestone.status === "done";
          const active = milestone.id === currentId;
          const showLessons = active || own.some((c) => !isFinished(c));
          return (
            <li
              key={milestone.id}
              data-component="PathTimelineRow"
              data-current={active || undefined}
              className="flex gap-3"
            >
              <span
                aria-hidden
                className={cn(
                  "type-label-sm flex size-7 shrink-0 items-center justify-center rounded-full border",
                  active && "border-(--path-accent) bg-(--path-accent) text-(--color-white)",
                )}
              >
                {done ? <Icon name="check" size={14} /> : index + 1}
              </span>
              <div className="flex min-w-0 flex-1 flex-col gap-2">
                <h2 className="type-label-md">
                  <span className="sr-only">{done ? "Done: " : active ? "Current: " : ""}</span>
                  {milestone.title}
                </h2>
                {!done && milestone.summary && (
                  <p className="type-body-sm text-(--color-text-secondary)">{milestone.summary}</p>
                )}
                {active && own.length === 0 && <p className="type-body-sm">Writing the first lessons…</p>}
                {showLessons && own.length > 0 && (
                  <ul className="flex flex-col gap-2">
                    {own.map((c) => (
                      <LessonCard
                        key={c.id}
                        title={c.title}
                        gate={gates.get(c.id) ?? "locked"}
                        href={sessionHref(path.id, c.id)}
                      />
                    ))}
                  </ul>
                )}
              </div>
            </li>
          );
        })}
      </ol>
    </article>
  );
}
