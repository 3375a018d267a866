/**
 * The small pieces around chat messages: suggested replies, the typing line, the jump and loader
 * controls, day and unread dividers, the unread-channel pill, the send-failure notice
 * and the group-notes indicator.
 */
import type { ReactNode } from "react";

export function ReplyOptions({
  replies,
  max,
  onPick,
  onDismiss,
}: {
  replies: string[];
  max?: number;
  onPick(reply: string): void;
  onDismiss?: () => void;
}) {
  const shown = max === undefined ? replies : replies.slice(0, max);
  if (shown.length === 0) return null;
  return (
    <div
      role="group"
      aria-label="Suggested replies"
      data-component="ReplyOptions"
      className="flex flex-wrap items-center gap-1.5"
    >
      {shown.map((reply) => (
        <button
          key={reply}
          type="button"
          aria-label={`Reply: ${reply}`}
          data-affordance-id={`reply-options.${reply}`}
          data-affordance-action="click"
          onClick={() => onPick(reply)}
          className="rounded-full border px-3 py-1"
        >
          {reply}
        </button>
      ))}
      {onDismiss && (
        <button
          type="button"
          aria-label="Dismiss suggestions"
          data-affordance-id="reply-options.dismiss"
          data-affordance-action="click"
          onClick={onDismiss}
          className="px-1 opacity-60"
        >
          ×
        </button>
      )}
    </div>
  );
}

export function TypingLine({ text }: { text: string }) {
  return (
    <p aria-live="polite" data-component="TypingLine" className="type-label-sm opacity-70">
      {text}
    </p>
  );
}

export function JumpToLatest({ unseen, onJump }: { unseen: boolean; onJump(): void }) {
  return (
    <button
      type="button"
      data-component="JumpToLatest"
      data-affordance-id="chat.jump-to-latest"
      data-affordance-action="click"
      onClick={onJump}
      className="rounded-full border px-3 py-1 shadow"
    >
      {unseen ? "New messages" : "Jump to latest"}
    </button>
  );
}

export function OlderMessagesLoader({ loading }: { loading: boolean }) {
  if (!loading) return null;
  return (
    <div role="status" data-component="OlderMessagesLoader" className="flex justify-center py-2">
      <span className="type-label-sm opacity-70">Loading earlier messages</span>
    </div>
  );
}

export function RoomDayDivider({ label }: { label: string }) {
  return (
    <div role="separator" aria-label={label} data-component="RoomDayDivider" className="my-3 flex items-center gap-2">
      <hr className="flex-1 opacity-30" />
      <span className="type-label-sm opacity-70">{label}</span>
      <hr className="flex-1 opacity-30" />
    </div>
  );
}

/** The line above the first unread message; leaving, it shows the day label or collapses. */
export function RoomUnreadDivider({
  label,
  leaving = false,
  dayLabel,
}: {
  label: string;
  leaving?: boolean;
  dayLabel?: string | null;
}) {
  if (leaving && !dayLabel) return null;
  return (
    <div
      role="separator"
      aria-label={leaving ? dayLabel! : label}
      data-component="RoomUnreadDivider"
      data-leaving={leaving ? "true" : "false"}
      className="my-3 flex items-center gap-2"
    >
      <hr className="flex-1" />
      <span className="type-label-sm">{leaving ? dayLabel : label}</span>
      <hr className="flex-1" />
    </div>
  );
}

export function UnreadJumpPill({ direction, onJump }: { direction: "above" | "below"; onJump(): void }) {
  return (
    <button
      type="button"
      data-component="UnreadJumpPill"
      data-affordance-id={`channels.unread-${direction}`}
      data-affordance-action="click"
      onClick={onJump}
      className="rounded-full border px-3 py-0.5"
    >
      {direction === "above" ? "Unread channels above" : "Unread channels below"}
    </button>
  );
}

export function SendFailureNotice({ reason, onRetry }: { reason?: string | null; onRetry(): void }) {
  return (
    <div role="alert" data-component="SendFailureNotice" className="type-label-sm flex items-center gap-2">
      <span className="font-semibold">Not sent</span>
      {reason && <span>{reason}</span>}
      <button
        type="button"
        data-affordance-id="chat.send-failure.retry"
        data-affordance-action="click"
        onClick={onRetry}
        className="underline"
      >
        Retry
      </button>
    </div>
  );
}

export type DiscussionVariant = "mark" | "count" | "label";

/** How many group notes a thing has: a mark, the count, or "n notes"; nothing at 0. */
export function CommunityDiscussionIndicator({
  count,
  variant = "mark",
  groupName,
}: {
  count: number;
  variant?: DiscussionVariant;
  groupName?: string;
}) {
  if (!(count > 0)) return null;
  const label = `${count} ${count === 1 ? "note" : "notes"}${groupName ? ` from ${groupName}` : ""}`;
  const shown: ReactNode =
    variant === "mark" ? <span aria-hidden>●</span> : variant === "count" ? count : `${count} notes`;
  return (
    <span
      data-component="CommunityDiscussionIndicator"
      data-variant={variant}
      aria-label={label}
      title={label}
      className="type-label-sm"
    >
      {shown}
    </span>
  );
}
