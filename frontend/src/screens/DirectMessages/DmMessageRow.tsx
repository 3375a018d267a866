import { useState, type ReactNode } from "react";
import { personName, quoteText, type DmMessage, type Receipt } from "../../lib/dm";
import { Avatar } from "../../ui/avatars/Avatar";
import { ReactionPicker } from "../Chat/components/ReactionPicker";
import { DmAttachmentView } from "./DmAttachments";
import { DmBody } from "./DmBody";

export interface DmRowActions {
  /** Quote this message in the composer. */
  onQuote?(message: DmMessage): void;
  /** Open this message's side thread. */
  onThread?(message: DmMessage): void;
  onReact?(message: DmMessage, emoji: string): void;
  onEdit?(message: DmMessage, body: string): Promise<void>;
  onDelete?(message: DmMessage): void;
  onReport?(message: DmMessage): void;
  onRetry?(message: DmMessage): void;
  onOpenQuote?(messageId: string): void;
  /** More actions of a delivered message, after the row's own. */
  extra?(message: DmMessage): ReactNode;
}

const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });
const dayFormat = new Intl.DateTimeFormat(undefined, { weekday: "long", month: "long", day: "numeric" });

export function DayDivider({ at }: { at: string }) {
  return (
    <div
      data-component="DmDayDivider"
      role="separator"
      className="type-body-xs my-2 text-center text-(--color-text-tertiary)"
    >
      {dayFormat.format(new Date(at))}
    </div>
  );
}

/** One message of a direct-message thread, with its quote, files, reactions and actions. */
export function DmMessageRow({
  message,
  mine,
  showTime,
  receipt,
  actions,
  canChange,
}: {
  message: DmMessage;
  mine: boolean;
  showTime: boolean;
  receipt: Receipt;
  actions: DmRowActions;
  /** Reply, edit and delete are off while the peer is blocked. */
  canChange: boolean;
}) {
  const [picking, setPicking] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const delivered = !message.delivery_status;
  const name = personName(message.sender);
  const files = message.attachments ?? [];
  const previews = message.local_attachment_previews ?? [];
  const saveEdit = async () => {
    if (editing === null || !actions.onEdit) return;
    const body = editing.trim();
    if (!body) return;
    try {
      await actions.onEdit(message, body);
      setEditing(null);
      setEditError(null);
    } catch (error) {
      setEditError(error instanceof Error && error.message ? error.message : "Couldn't save the change.");
    }
  };
  return (
    <div
      data-component="DmMessage"
      data-message-id={message.id}
      data-mine={mine ? "true" : "false"}
      data-status={message.delivery_status ?? "delivered"}
      className={`group flex gap-2 ${mine ? "flex-row-reverse" : ""}`}
    >
      {!mine && <Avatar name={name} src={message.sender?.avatar_url ?? null} userId={message.sender_id} size="xs" />}
      <div className={`flex max-w-[80%] min-w-0 flex-col gap-1 ${mine ? "items-end" : "items-start"}`}>
        {message.reply_to && (
          <button
            type="button"
            data-part="quote"
            onClick={() => actions.onOpenQuote?.(message.reply_to!.id)}
            className="type-body-xs max-w-full truncate rounded-lg border-l-2 border-(--color-border-strong) px-2 py-0.5 text-left text-(--color-text-secondary)"
          >
            {quoteText(message.reply_to)}
          </button>
        )}
        {editing !== null ? (
          <form
            className="flex w-full flex-col gap-1"
            onSubmit={(e) => {
              e.preventDefault();
              void saveEdit();
            }}
          >
            <label className="sr-only" htmlFor={`edit-${message.id}`}>
              Edit message
            </label>
            <textarea
              id={`edit-${message.id}`}
              value={editing}
              onChange={(e) => setEditing(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") setEditing(null);
                if (e.key === "Enter" && !e.shiftKey) {
                  e.preventDefault();
                  void saveEdit();
                }
              }}
              autoFocus
              className="type-body-sm w-full rounded-lg border border-(--color-input-border) bg-(--color-input-bg) p-2"
            />
            <div className="flex gap-2">
              <button type="submit" className="type-label-sm">
                Save
              </button>
              <button type="button" className="type-label-sm" onClick={() => setEditing(null)}>
                Cancel
              </button>
            </div>
            {editError && (
              <p role="alert" className="type-body-xs">
                {editError}
              </p>
            )}
          </form>
        ) : (
          (message.body || files.length > 0 || previews.length > 0) && (
            <div
              data-part="bubble"
              className={`type-body-sm rounded-2xl px-3 py-1.5 break-words whitespace-pre-wrap ${
                mine
                  ? "bg-(--color-button-primary-bg) text-(--color-button-primary-text)"
                  : "bg-(--color-background-secondary) text-(--color-text-primary)"
              }`}
            >
              <DmBody message={message} />
              {message.edited_at && <span className="type-body-xs ml-1">(edited)</span>}
              {(files.length > 0 || previews.length > 0) && (
                <ul data-part="attachments" className="mt-1 flex flex-wrap gap-1">
                  {(files.length > 0 ? files : previews).map((f, i) => {
                    const preview = previews[i] ?? null;
                    const label =
                      typeof f === "string" || f === null ? `File ${i + 1}` : (f.filename ?? `File ${i + 1}`);
                    return (
                      <li key={i} className="type-body-xs rounded bg-black/10 px-2 py-1">
                        {preview && preview.startsWith("data:image/") ? (
                          <img src={preview} alt={label} className="max-h-40 rounded" />
                        ) : typeof f === "object" && f !== null ? (
                          <DmAttachmentView attachment={f} />
                        ) : (
                          label
                        )}
                      </li>
                    );
                  })}
                </ul>
              )}
              {message.upload_progress !== undefined && message.delivery_status === "sending" && (
                <progress className="block w-full" max={1} value={message.upload_progress} aria-label="Upload" />
              )}
            </div>
          )
        )}
        {(message.reactions ?? []).length > 0 && (
          <div data-part="reactions" className="flex flex-wrap gap-1">
            {message.reactions!.map((r) => (
              <button
                key={r.emoji}
                type="button"
                aria-pressed={!!r.reacted_by_me}
                aria-label={`${r.emoji} ${r.count ?? 1}`}
                disabled={!delivered}
                onClick={() => actions.onReact?.(message, r.emoji)}
                className="type-body-xs rounded-full border border-(--color-border-subtle) px-2"
              >
                {r.emoji} {r.count ?? 1}
              </button>
            ))}
          </div>
        )}
        {(message.reply_count ?? 0) > 0 && !message.parent_message_id && (
          <button type="button" className="type-body-xs underline" onClick={() => actions.onThread?.(message)}>
            {message.reply_count === 1 ? "1 reply" : `${message.reply_count} replies`}
          </button>
        )}
        <div className="type-body-xs flex items-center gap-2 text-(--color-text-secondary)">
          {showTime && message.created_at && delivered && (
            <time dateTime={message.created_at}>{timeFormat.format(new Date(message.created_at))}</time>
          )}
          {message.delivery_status === "failed" && (
            <span role="alert" data-part="failed">
              Not sent{message.delivery_error ? `: ${message.delivery_error}` : ""}{" "}
              <button type="button" className="underline" onClick={() => actions.onRetry?.(message)}>
                Retry
              </button>
            </span>
          )}
          {receipt && <span data-part="receipt">{receipt}</span>}
        </div>
        {delivered && (
          <div
            data-part="actions"
            role="group"
            aria-label="Message actions"
            className="type-body-xs flex gap-2 opacity-70 group-focus-within:opacity-100 group-hover:opacity-100"
          >
            <button type="button" onClick={() => setPicking((p) => !p)} aria-expanded={picking}>
              React
            </button>
            {canChange && actions.onQuote && (
              <button type="button" onClick={() => actions.onQuote?.(message)}>
                Reply
              </button>
            )}
            {canChange && actions.onThread && !message.parent_message_id && (
              <button type="button" onClick={() => actions.onThread?.(message)}>
                Thread
              </button>
            )}
            {mine && canChange && (
              <>
                <button type="button" onClick={() => setEditing(message.body ?? "")}>
                  Edit
                </button>
                <button type="button" onClick={() => actions.onDelete?.(message)}>
                  Delete
                </button>
              </>
            )}
            {!mine && (
              <button type="button" onClick={() => actions.onReport?.(message)}>
                Report
              </button>
            )}
            {actions.extra?.(message)}
          </div>
        )}
        {picking && (
          <ReactionPicker
            purpose="react"
            onPick={(emoji) => {
              setPicking(false);
              actions.onReact?.(message, emoji);
            }}
          />
        )}
      </div>
    </div>
  );
}
