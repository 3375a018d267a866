import type { Capture } from "../../../lib/captures/records";
import { KICKERS, captureImage, captureKind, captureSubtitle, captureTitle } from "../../../lib/captures/display";
import { Button } from "../../../ui/Button";

/** One bookmark in a list: opens on a click, with star and delete beside it. */
export function CaptureRow({
  capture,
  starred,
  active,
  onOpen,
  onStar,
  onDelete,
}: {
  capture: Capture;
  starred: boolean;
  active: boolean;
  onOpen: () => void;
  onStar: () => void;
  onDelete: () => void;
}) {
  const kind = captureKind(capture);
  const image = captureImage(capture);
  const title = captureTitle(capture);
  return (
    <li
      data-component="CaptureRow"
      data-capture-id={capture.id}
      className={`flex items-center gap-3 rounded-md border px-3 py-2 ${active ? "border-(--color-card-selected-border)" : "border-(--color-card-border)"}`}
    >
      {image && <img src={image} alt="" className="h-10 w-10 shrink-0 rounded-sm object-cover" />}
      <button
        type="button"
        onClick={onOpen}
        className="flex min-w-0 flex-1 flex-col items-start text-left"
        data-affordance-id={`captures.row.${capture.id}`}
        data-affordance-action="click"
        data-affordance-label={`Open ${title}`}
      >
        <span className="type-kicker text-(--color-text-secondary)">
          {KICKERS[kind]}
          {capture.source === "x_bookmark" && (
            <span data-part="x-badge" className="ml-2 rounded-sm border border-(--color-border-default) px-1">
              X
            </span>
          )}
        </span>
        <span className="type-body-sm w-full truncate font-medium">{title}</span>
        <span className="type-body-xs w-full truncate text-(--color-text-secondary)">{captureSubtitle(capture)}</span>
      </button>
      <Button
        variant="ghost"
        size="sm"
        icon="star"
        aria-label={starred ? `Unstar ${title}` : `Star ${title}`}
        aria-pressed={starred}
        onClick={onStar}
        affordanceId={`captures.star.${capture.id}`}
      />
      <Button
        variant="ghost"
        size="sm"
        icon="trash"
        aria-label={`Delete ${title}`}
        onClick={onDelete}
        affordanceId={`captures.delete.${capture.id}`}
      />
    </li>
  );
}
