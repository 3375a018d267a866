import {
  CANCEL_LABEL,
  cancelCoachWork,
  coachStore,
  messageState,
  ON_IT,
  shownStatus,
  WAITING,
} from "../../../lib/coach";

/** Under a message the coach is answering or has queued: the line and a way to call it off. */
export function CoachOnIt({
  communityId,
  messageId,
  coachName,
}: {
  communityId: string;
  messageId: string;
  coachName: string;
}) {
  const state = coachStore((s) => messageState(shownStatus(s, communityId), messageId));
  if (!state) return null;
  const rename = (text: string) => text.replace(/Coach/g, coachName);
  return (
    <p
      data-part="coach-on-it"
      role="status"
      className="type-body-xs flex items-center gap-2 text-(--color-text-secondary)"
    >
      <span>{rename(state === "working" ? ON_IT : WAITING)}</span>
      <button
        type="button"
        className="underline"
        aria-label={rename(CANCEL_LABEL)}
        onClick={() => void cancelCoachWork(communityId, messageId).catch(() => {})}
      >
        Cancel
      </button>
    </p>
  );
}
