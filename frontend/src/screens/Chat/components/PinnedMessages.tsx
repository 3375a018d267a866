import { useState } from "react";
import { Icon } from "../../../ui/icons/Icon";
import { Popover } from "../../../ui/overlays/Popover";

export interface PinnedMessage {
  id: string;
  /** The message's text; empty for a message of attachments only. */
  text: string;
  author: string;
  /** The time as shown. */
  time: string;
}

/** The room's pinned messages behind a pin button; choosing one jumps to it. */
export function PinnedMessagesPopover({
  pinned,
  onJump,
}: {
  pinned: readonly PinnedMessage[];
  onJump(id: string): void;
}) {
  return (
    <Popover
      trigger={<Icon name="push-pin" size={18} />}
      triggerLabel={`Pinned messages, ${pinned.length}`}
      className="w-72"
    >
      {(close) => (
        <ul
          data-component="PinnedMessages"
          aria-label="Pinned messages"
          className="flex max-h-80 flex-col overflow-y-auto"
        >
          {pinned.map((message) => (
            <li key={message.id}>
              <button
                type="button"
                onClick={() => {
                  close();
                  onJump(message.id);
                }}
                className="flex w-full flex-col rounded px-2 py-1.5 text-left hover:bg-(--color-button-ghost-hover)"
              >
                <span className="type-body-sm line-clamp-2">{message.text.trim() || "Attachment"}</span>
                <span className="type-label-sm opacity-60">
                  {message.author} · {message.time}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Popover>
  );
}

export interface FeedbackNote {
  text: string;
  /** What the coach was told about it. */
  told: string;
}

/** Numbered notes; a note's number shows or hides what the coach was told about it. */
export function FeedbackNotes({ notes }: { notes: readonly FeedbackNote[] }) {
  const [open, setOpen] = useState<ReadonlySet<number>>(() => new Set());
  const toggle = (i: number) =>
    setOpen((current) => {
      const next = new Set(current);
      if (!next.delete(i)) next.add(i);
      return next;
    });
  return (
    <ol data-component="FeedbackNotes" className="flex flex-col gap-2">
      {notes.map((note, i) => (
        <li key={i} className="flex gap-2">
          <button
            type="button"
            aria-expanded={open.has(i)}
            aria-label={`Note ${i + 1}: what the coach was told`}
            onClick={() => toggle(i)}
            className="type-label-sm size-6 shrink-0 rounded-full border"
          >
            {i + 1}
          </button>
          <div className="min-w-0">
            <p className="type-body-sm">{note.text}</p>
            {open.has(i) && <p className="type-label-sm mt-1 opacity-70">{note.told}</p>}
          </div>
        </li>
      ))}
    </ol>
  );
}
