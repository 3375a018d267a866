import { useCopy } from "../../../ui/markdown";

export interface MessageActionsProps {
  text: string;
  onReply?: () => void;
  onEdit?: () => void;
  onRetry?: () => void;
  time?: string;
  /** The last reply keeps its actions in view. */
  pinned?: boolean;
}

// One formatter of each for all rows: a date's own toLocale… methods build a new one per call,
// which a long conversation opening pays for every row.
let formats: { time: Intl.DateTimeFormat; full: Intl.DateTimeFormat } | null = null;
const rowDates = () =>
  (formats ??= {
    time: new Intl.DateTimeFormat([], { hour: "numeric", minute: "2-digit" }),
    full: new Intl.DateTimeFormat([], {
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      second: "numeric",
    }),
  });

/** Reply, Copy, Edit and Retry under a message, with its sending time. */
export function MessageActions({ text, onReply, onEdit, onRetry, time, pinned = false }: MessageActionsProps) {
  const { copied, copy } = useCopy(text.trim(), 1_500);
  const at = time ? new Date(time) : null;
  return (
    <div
      data-component="MessageActions"
      data-pinned={pinned ? "true" : "false"}
      className={`flex items-center gap-2 text-sm ${pinned ? "" : "opacity-0 focus-within:opacity-100 group-hover:opacity-100"}`}
    >
      {onReply && (
        <button
          type="button"
          data-affordance-id="pelloch.message.reply"
          data-affordance-action="click"
          onClick={onReply}
        >
          Reply
        </button>
      )}
      <button
        type="button"
        data-affordance-id="pelloch.message.copy"
        data-affordance-action="click"
        onClick={() => void copy()}
      >
        {copied ? "Copied" : "Copy"}
      </button>
      {onEdit && (
        <button type="button" data-affordance-id="pelloch.message.edit" data-affordance-action="click" onClick={onEdit}>
          Edit
        </button>
      )}
      {onRetry && (
        <button
          type="button"
          data-affordance-id="pelloch.message.retry"
          data-affordance-action="click"
          onClick={onRetry}
        >
          Retry
        </button>
      )}
      {at && !Number.isNaN(at.getTime()) && (
        <time dateTime={time} title={rowDates().full.format(at)} className="opacity-60">
          {rowDates().time.format(at)}
        </time>
      )}
    </div>
  );
}
