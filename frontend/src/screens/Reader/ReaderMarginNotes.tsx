/**
 * The notes in the margin beside the text, on screens wide enough for a margin: each entry
 * level with its passage (or just below the entry before it). Pelloch's notes stay collapsed to
 * their author unless open; the open entry that can be answered has its reply box.
 */
import { useLayoutEffect, useRef, useState } from "react";
import { marginLayout } from "../../lib/reading/rules";
import { Button } from "../../ui/Button";
import { ReplyBox } from "./ReaderCards";
import { Markdown } from "../../ui/markdown";

export interface MarginEntry {
  id: string;
  annotation: boolean;
  author: string;
  context: string;
  quote: string;
  body: string;
  replies: number;
  replyable: boolean;
  shareable: boolean;
  deletable: boolean;
}

export interface ReaderMarginNotesProps {
  entries: MarginEntry[];
  tops: Record<string, number>;
  activeId: string | null;
  shareLabel: string;
  /** The element the tops are measured in. */
  textRoot: React.RefObject<HTMLElement | null>;
  onActivate: (id: string | null) => void;
  /** Each action settles when the service answered, so the entry's next action waits for it. */
  onReply: (id: string, body: string) => Promise<unknown>;
  onShare: (id: string) => Promise<unknown>;
  onDelete: (id: string) => Promise<unknown>;
}

export function ReaderMarginNotes({
  entries,
  tops,
  activeId,
  shareLabel,
  textRoot,
  onActivate,
  onReply,
  onShare,
  onDelete,
}: ReaderMarginNotesProps) {
  const [heights, setHeights] = useState<Record<string, number>>({});
  const [busy, setBusy] = useState<Set<string>>(() => new Set());
  const list = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  const found = entries.filter((e) => tops[e.id] !== undefined);
  const places = marginLayout(
    found.map((e) => ({ id: e.id, top: tops[e.id]!, annotation: e.annotation })),
    heights,
  );

  // Entries are measured after each layout; a changed height places the ones below again.
  useLayoutEffect(() => {
    const measured: Record<string, number> = {};
    for (const element of Array.from(list.current?.children ?? []))
      measured[(element as HTMLElement).dataset.entry ?? ""] = (element as HTMLElement).offsetHeight;
    if (Object.keys(measured).some((id) => measured[id] !== heights[id])) setHeights(measured);
    const text = textRoot.current?.getBoundingClientRect().top;
    const own = list.current?.getBoundingClientRect().top;
    if (text !== undefined && own !== undefined && Math.round(text - own) !== offset) setOffset(Math.round(text - own));
  }, [heights, tops, activeId, entries, textRoot, offset]);

  // One action of an entry at a time: a second press while the first is still with the service
  // does nothing (the running set is read at once, not at the next render).
  const running = useRef(new Set<string>());
  const once = (id: string, action: () => Promise<unknown>) => {
    if (running.current.has(id)) return;
    running.current.add(id);
    setBusy(new Set(running.current));
    const done = () => {
      running.current.delete(id);
      setBusy(new Set(running.current));
    };
    action().then(done, done);
  };

  if (found.length === 0) return null;
  const byId = new Map(found.map((e) => [e.id, e]));
  return (
    <section data-component="ReaderMarginNotes" aria-label="Notes in the margin" className="relative w-72">
      <div ref={list}>
        {places.map(({ id, y }) => {
          const entry = byId.get(id)!;
          const active = activeId === id;
          const expanded = !entry.annotation || active;
          return (
            <article
              key={id}
              data-entry={id}
              data-active={active ? "" : undefined}
              className={`absolute inset-x-0 flex flex-col gap-2 rounded-lg border p-3 ${
                active ? "border-(--color-border-focus) bg-(--color-surface-raised)" : "border-(--color-border-subtle)"
              }`}
              style={{ top: y + offset }}
            >
              {entry.annotation ? (
                <button
                  type="button"
                  aria-expanded={expanded}
                  aria-label={`${expanded ? "Collapse" : "Expand"} Pelloch's note`}
                  onClick={() => onActivate(active ? null : id)}
                  className="type-body-xs text-left"
                >
                  <span className="font-semibold">{entry.author}</span> · {entry.context}
                </button>
              ) : (
                <p className="type-body-xs">
                  <span className="font-semibold">{entry.author}</span> · {entry.context}
                  {entry.replies > 0 ? ` · ${entry.replies}` : ""}
                </p>
              )}
              {expanded && (
                <>
                  <blockquote className="type-body-xs border-l-2 border-(--color-border-strong) pl-2 text-(--color-text-secondary)">
                    {entry.quote}
                  </blockquote>
                  {entry.annotation ? (
                    <Markdown variant="article">{entry.body}</Markdown>
                  ) : (
                    entry.body && <p className="type-body-sm whitespace-pre-wrap">{entry.body}</p>
                  )}
                </>
              )}
              {active && entry.replyable ? (
                <ReplyBox onSend={(body) => once(id, () => onReply(id, body))} />
              ) : (
                <div className="flex flex-wrap gap-1">
                  {entry.replyable && (
                    <Button size="xs" variant="ghost" onClick={() => onActivate(id)}>
                      Reply
                    </Button>
                  )}
                  {entry.shareable && (
                    <Button
                      size="xs"
                      variant="ghost"
                      disabled={busy.has(id)}
                      onClick={() => once(id, () => onShare(id))}
                    >
                      {shareLabel}
                    </Button>
                  )}
                  {entry.deletable && (
                    <Button
                      size="xs"
                      variant="ghost"
                      disabled={busy.has(id)}
                      onClick={() => once(id, () => onDelete(id))}
                    >
                      Delete
                    </Button>
                  )}
                </div>
              )}
            </article>
          );
        })}
      </div>
    </section>
  );
}
