import DOMPurify from "dompurify";
import type { ReactNode } from "react";
import { splitMentions } from "../mentions";

export interface MessageReaction {
  emoji: ReactNode;
  count?: number;
  label: string;
  mine?: boolean;
  onToggle?: () => void;
}

export interface ChatMessageProps {
  variant?: "bubble" | "soft" | "plain";
  side?: "left" | "right";
  full?: boolean;
  avatar?: ReactNode;
  /** A plain text body, shown with its mentions. */
  text?: string;
  /** A body given as HTML; it is sanitised before it reaches the page. */
  html?: string;
  children?: ReactNode;
  date?: ReactNode;
  reactions?: MessageReaction[];
  onReply?: () => void;
  mentionClassName?: string;
}

/** Message text with its "@handle" mentions marked. */
export function MentionedText({ text, className }: { text: string; className?: string }) {
  return (
    <>
      {splitMentions(text).map((part, i) =>
        part.kind === "mention" ? (
          <span key={i} data-component="Mention" data-handle={part.handle} className={className ?? "font-semibold"}>
            {part.text}
          </span>
        ) : (
          <span key={i}>{part.text}</span>
        ),
      )}
    </>
  );
}

/** One message of a chat: the bubble with its body, date, reactions and reply button. */
export function ChatMessage({
  variant = "bubble",
  side = "left",
  full = false,
  avatar,
  text,
  html,
  children,
  date,
  reactions,
  onReply,
  mentionClassName,
}: ChatMessageProps) {
  const body =
    children ??
    (html !== undefined ? (
      <div dangerouslySetInnerHTML={{ __html: DOMPurify.sanitize(html, { USE_PROFILES: { html: true } }) }} />
    ) : text !== undefined ? (
      <span className="whitespace-pre-wrap">
        <MentionedText text={text} className={mentionClassName} />
      </span>
    ) : null);
  const shell =
    variant === "bubble"
      ? "rounded-2xl px-3 py-2 bg-[var(--color-surface-raised)]"
      : variant === "soft"
        ? "rounded-xl px-3 py-2"
        : "";
  return (
    <div
      data-component="ChatMessage"
      data-variant={variant}
      data-side={side}
      className={`flex gap-2 ${side === "right" ? "flex-row-reverse" : ""}`}
    >
      {avatar}
      <div
        className={`flex flex-col gap-1 ${full ? "w-full" : "max-w-[75%]"} ${side === "right" ? "items-end" : "items-start"}`}
      >
        <div className={shell}>{body}</div>
        {date && <div className="type-meta-sm opacity-60">{date}</div>}
        {(reactions?.length || onReply) && (
          <div className="flex flex-wrap items-center gap-1">
            {reactions?.map((r, i) => (
              <button
                key={i}
                type="button"
                aria-label={r.label}
                aria-pressed={r.mine ?? false}
                onClick={r.onToggle}
                className="rounded-full border px-1.5 text-sm"
              >
                {r.emoji}
                {r.count !== undefined && <span className="ml-1">{r.count}</span>}
              </button>
            ))}
            {onReply && (
              <button
                type="button"
                aria-label="Reply"
                data-affordance-id="chat-message.reply"
                data-affordance-action="click"
                onClick={onReply}
                className="text-sm opacity-70"
              >
                Reply
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
