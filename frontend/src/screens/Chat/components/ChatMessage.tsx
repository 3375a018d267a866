import { useMemo, type MouseEvent, type ReactNode } from "react";
import { useInRouterContext, useNavigate } from "react-router-dom";
import { classifyLink, openOutside } from "../../../lib/core/links";
import { sanitizeServiceHtml } from "../../../lib/core/service-html";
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

/**
 * A click on a link of a service body: an outside link opens outside the page (the system browser
 * in the shell, a new tab in a browser), a path of this application goes through `go`; the page
 * itself never navigates to another origin.
 */
function followBodyLink(event: MouseEvent<HTMLElement>, go: (path: string) => void): void {
  const link = (event.target as Element | null)?.closest?.("a");
  if (!link || !event.currentTarget.contains(link)) return;
  const href = link.getAttribute("href");
  if (href === null) return event.preventDefault();
  const kind = classifyLink(href);
  if (kind.kind === "anchor") return;
  event.preventDefault();
  if (kind.kind === "external") openOutside(link.href);
  else if (kind.kind === "in-app") go(kind.path);
}

function RoutedHtmlBody({ markup }: { markup: string }) {
  const navigate = useNavigate();
  return (
    <div onClick={(e) => followBodyLink(e, (path) => navigate(path))} dangerouslySetInnerHTML={{ __html: markup }} />
  );
}

function HtmlBody({ html }: { html: string }) {
  const inRouter = useInRouterContext();
  const markup = useMemo(() => sanitizeServiceHtml(html), [html]);
  if (inRouter) return <RoutedHtmlBody markup={markup} />;
  return (
    <div
      onClick={(e) => followBodyLink(e, (path) => window.location.assign(path))}
      dangerouslySetInnerHTML={{ __html: markup }}
    />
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
      <HtmlBody html={html} />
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
