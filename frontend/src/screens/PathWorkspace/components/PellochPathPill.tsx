import { Link } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import { usePathChatStore } from "../../../lib/paths/chat-store";
import { buildPathView, isFinished, isOpening, lessonOrder, stageLabel } from "../../../lib/paths/progress";
import type { PathDetail } from "../../../lib/paths/records";
import { JourneyStepRows, type JourneyRow } from "../../../ui/journey/JourneyStepRows";

/** Where the learner is: the lesson in hand (the route's, else the first unfinished) and its stage. */
export function placeOf(
  detail: PathDetail,
  checkpointId?: string | null,
): { kicker: string; title: string; lessonId: string | null } {
  const order = lessonOrder(detail.checkpoints);
  const current = order.find((c) => c.id === checkpointId) ?? order.find((c) => !isFinished(c));
  if (!current) return { kicker: "Your path", title: detail.path.goal_text, lessonId: null };
  if (isOpening(current))
    return { kicker: stageLabel({ kind: "opening", number: 0 }), title: current.title, lessonId: current.id };
  const view = buildPathView(detail);
  const stage = view.stages.find((s) => s.kind === "milestone" && s.items.some((i) => i.id === current.id));
  return {
    kicker: stage ? stageLabel(stage) : "Your path",
    title: current.title,
    lessonId: current.id,
  };
}

/** The compact pill of where the learner stands; expanded, the path's stages as rows. */
export function PellochPathPill({ detail, checkpointId }: { detail: PathDetail; checkpointId?: string | null }) {
  const open = usePathChatStore((s) => s.pathOpen);
  const setOpen = usePathChatStore((s) => s.setPathOpen);
  const place = placeOf(detail, checkpointId);
  const view = buildPathView(detail);
  const done = detail.checkpoints.filter(isFinished).length;
  const rows: JourneyRow[] = view.stages.map((stage) => ({
    id: stage.id,
    kicker: stageLabel(stage),
    icon: stage.kind === "opening" ? "book" : "flag",
    title: stage.title,
    state: stage.state,
    lessons: stage.items.map((item) => ({ id: item.id, title: item.title, done: item.done, href: item.href })),
    action: stage.kind === "opening" && view.entryHref ? { label: "Open", href: view.entryHref } : undefined,
  }));
  return (
    <div data-component="PellochPathPill" className="relative">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex max-w-full flex-col items-start rounded-2xl border border-(--color-divider-subtle) px-3 py-1 text-left"
      >
        <span className="type-label-sm text-(--color-text-secondary) uppercase">{place.kicker}</span>
        <span className="type-label-sm max-w-64 truncate">{place.title}</span>
      </button>
      {open && (
        <div className="mt-2 flex flex-col gap-2 rounded-lg border border-(--color-divider-subtle) p-3">
          <Link to={`/learn/v4/${encodePathSegment(detail.path.id)}`} className="flex items-center gap-2">
            {detail.path.cover_image_url && (
              <img src={detail.path.cover_image_url} alt="" className="size-10 rounded object-cover" />
            )}
            <span>
              <span className="type-label-sm block text-(--color-text-secondary)">Your orrivale</span>
              <span className="type-label-md block">{detail.path.goal_text}</span>
            </span>
          </Link>
          <p className="type-body-xs text-(--color-text-secondary)">
            {done} of {detail.checkpoints.length} lessons
          </p>
          <JourneyStepRows rows={rows} currentLessonId={place.lessonId} />
        </div>
      )}
    </div>
  );
}
