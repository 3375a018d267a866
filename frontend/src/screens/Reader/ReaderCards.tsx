/**
 * What floats over the text: the selection's one-button toolbar, the compose card for a new
 * margin note, and the cards of a note or of one of Pelloch's annotations.
 */
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import { cardPlacement } from "../../lib/reading/rules";
import { MentionSuggestions } from "../Chat/components/MentionSuggestions";
import { mentionQueryAt, rankMentions, type MentionCandidate } from "../Chat/mentions";
import type { Anchor } from "../../lib/reading/anchoring";
import type { Annotation, MyNote, PeerNote, Reply } from "../../lib/reading/records";
import { Button } from "../../ui/Button";
import { Markdown } from "../../ui/markdown";

/** Where a card or toolbar points: the centre x and top of its passage, in the window. */
export interface Spot {
  centerX: number;
  top: number;
}

const NARROW = 767;
const isNarrow = () => window.innerWidth <= NARROW;

function toolbarStyle(spot: Spot, width: number): CSSProperties {
  if (isNarrow()) return { left: Math.max(8, (window.innerWidth - width) / 2), bottom: 72 };
  const left = Math.min(Math.max(8, spot.centerX - width / 2), window.innerWidth - width - 8);
  return { left, top: Math.max(8, spot.top - 48) };
}

/** The card's place, measured again whenever its height changes (a reply typed, a reply sent). */
function useCardStyle(spot: Spot, width: number): [RefObject<HTMLElement | null>, CSSProperties] {
  const ref = useRef<HTMLElement | null>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setHeight(el.offsetHeight);
    const observer = new ResizeObserver(() => setHeight(el.offsetHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const viewport = window.visualViewport;
  const place = cardPlacement({
    spot,
    width,
    height,
    windowWidth: window.innerWidth,
    visibleTop: viewport?.offsetTop ?? 0,
    visibleBottom: viewport ? viewport.offsetTop + viewport.height : window.innerHeight,
    narrow: isNarrow(),
  });
  // The style sheet lays the phone's card across the bottom.
  const style: CSSProperties = place.dock === "bottom" ? {} : { left: place.left, top: place.top, width: place.width };
  return [ref, style];
}

export function SelectionToolbar({ spot, onAddNote }: { spot: Spot; onAddNote: () => void }) {
  return (
    <div
      data-component="ReaderSelectionToolbar"
      role="toolbar"
      aria-label="Selection"
      className="reader-toolbar fixed z-40 rounded-lg bg-(--color-surface-floating) p-1 shadow-lg"
      style={toolbarStyle(spot, 120)}
    >
      <Button
        size="sm"
        variant="primary"
        icon="note-pencil"
        // Pressing the button must not take the selection away.
        onMouseDown={(event) => event.preventDefault()}
        onClick={onAddNote}
        affordanceId="reader.add-note"
      >
        Add note
      </Button>
    </div>
  );
}

function Card({
  component,
  spot,
  compose,
  label,
  children,
}: {
  component: string;
  spot: Spot;
  compose?: boolean;
  label: string;
  children: ReactNode;
}) {
  const [ref, style] = useCardStyle(spot, compose ? 400 : 336);
  return (
    <section
      ref={ref}
      data-component={component}
      data-compose={compose ? "" : undefined}
      aria-label={label}
      className="reader-card flex flex-col gap-3 rounded-xl border border-(--color-border-subtle) bg-(--color-surface-floating) p-4 text-(--color-text-primary) shadow-xl"
      style={style}
    >
      {children}
    </section>
  );
}

const Quote = ({ text }: { text: string }) => (
  <blockquote className="type-body-sm border-l-2 border-(--color-border-strong) pl-3 text-(--color-text-secondary)">
    {text}
  </blockquote>
);

export interface ComposeCardProps {
  spot: Spot;
  anchor: Anchor;
  groupName: string | null;
  communityId: string | null;
  /** The group's members the note may mention (the viewer left out). */
  mentionable?: readonly MentionCandidate[];
  onSave: (body: string, shared: boolean) => Promise<void>;
}

export function ComposeCard({ spot, anchor, groupName, communityId, mentionable = [], onSave }: ComposeCardProps) {
  const [body, setBody] = useState("");
  const [caret, setCaret] = useState(0);
  const [picked, setPicked] = useState(0);
  const field = useRef<HTMLTextAreaElement>(null);
  // The caret after a chosen mention, set once the new text is in the field.
  const pendingCaret = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (pendingCaret.current === null) return;
    field.current?.setSelectionRange(pendingCaret.current, pendingCaret.current);
    pendingCaret.current = null;
  }, [body]);
  const query = mentionable.length > 0 ? mentionQueryAt(body, caret) : null;
  const offered = query ? rankMentions(mentionable, query.query) : [];
  const choose = (candidate: MentionCandidate) => {
    if (!query) return;
    const next = `${body.slice(0, query.start)}@${candidate.handle} ${body.slice(caret)}`;
    const at = query.start + candidate.handle.length + 2;
    setBody(next);
    setCaret(at);
    setPicked(0);
    pendingCaret.current = at;
  };
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const group = groupName ?? "your group";
  const save = async (shared: boolean) => {
    if (saving) return;
    setSaving(true);
    setFailed(false);
    try {
      await onSave(body, shared);
    } catch {
      setFailed(true);
      setSaving(false);
    }
  };
  return (
    <Card component="ReaderComposeCard" spot={spot} compose label="Margin note">
      <div>
        <h2 className="type-heading-xs">Margin note</h2>
        <p className="type-body-xs text-(--color-text-secondary)">
          {communityId ? `Private until you share it with ${group}` : "Private until you publish it"}
        </p>
      </div>
      <Quote text={anchor.exact} />
      <textarea
        ref={field}
        aria-label="Note"
        placeholder="What do you see here?"
        autoFocus
        value={body}
        onChange={(event) => {
          setBody(event.target.value);
          setCaret(event.target.selectionStart ?? event.target.value.length);
          setPicked(0);
        }}
        onSelect={(event) => setCaret(event.currentTarget.selectionStart ?? 0)}
        onKeyDown={(event) => {
          if (offered.length > 0 && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
            event.preventDefault();
            const step = event.key === "ArrowDown" ? 1 : offered.length - 1;
            setPicked((i) => (i + step) % offered.length);
            return;
          }
          if (
            offered.length > 0 &&
            (event.key === "Enter" || event.key === "Tab") &&
            !event.metaKey &&
            !event.ctrlKey
          ) {
            event.preventDefault();
            choose(offered[Math.min(picked, offered.length - 1)]!);
            return;
          }
          if (event.key === "Enter" && (event.metaKey || event.ctrlKey) && body.trim()) {
            event.preventDefault();
            void save(true);
          }
        }}
        className="type-body-sm min-h-24 rounded-md border border-(--color-border-default) bg-(--color-surface-base) p-2"
      />
      <MentionSuggestions candidates={offered} active={Math.min(picked, offered.length - 1)} onChoose={choose} />
      {failed && (
        <p role="alert" className="type-body-xs text-(--color-red)">
          Your note could not be saved. Try again.
        </p>
      )}
      <div className="flex flex-wrap justify-end gap-2">
        <Button
          size="sm"
          variant="secondary"
          disabled={saving}
          onClick={() => void save(false)}
          affordanceId="reader.save-private"
        >
          Save privately
        </Button>
        <Button
          size="sm"
          variant="primary"
          disabled={saving || !body.trim()}
          onClick={() => void save(true)}
          affordanceId="reader.share-note"
        >
          {communityId ? `Share with ${group}` : "Publish note"}
        </Button>
      </div>
    </Card>
  );
}

function Replies({ replies }: { replies: Reply[] }) {
  if (replies.length === 0) return null;
  return (
    <ul className="flex flex-col gap-2" aria-label="Replies">
      {replies.map((r) => (
        <li key={r.id} className="type-body-sm" data-draft={r.id.startsWith("draft_") ? "" : undefined}>
          <span className="font-semibold">{r.mine ? "You" : (r.author ?? "A reader")}</span> {r.body}
        </li>
      ))}
    </ul>
  );
}

/** A one-line reply and its "Send" button. */
export function ReplyBox({ onSend }: { onSend: (body: string) => void }) {
  const [body, setBody] = useState("");
  return (
    <form
      className="flex gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (!body.trim()) return;
        onSend(body.trim());
        setBody("");
      }}
    >
      <input
        aria-label="Reply"
        placeholder="Reply"
        value={body}
        onChange={(event) => setBody(event.target.value)}
        className="type-body-sm min-w-0 flex-1 rounded-md border border-(--color-border-default) bg-(--color-surface-base) px-2"
      />
      <Button size="sm" variant="secondary" type="submit" disabled={!body.trim()}>
        Send
      </Button>
    </form>
  );
}

export interface NoteCardProps {
  spot: Spot;
  note: { mine: true; note: MyNote } | { mine: false; note: PeerNote };
  groupName: string | null;
  communityId: string | null;
  onReply: (body: string) => void;
  onShare: () => void;
  onDelete: () => void;
}

export function NoteCard({ spot, note, groupName, communityId, onReply, onShare, onDelete }: NoteCardProps) {
  const own = note.mine ? note.note : null;
  const author = note.mine ? "You" : (note.note.author ?? "A reader");
  const where = own
    ? own.visibility === "private"
      ? "Only you"
      : own.visibility === "community"
        ? (groupName ?? "Your group")
        : "Published"
    : null;
  const canReply = !(own && own.visibility === "private");
  return (
    <Card component="ReaderNoteCard" spot={spot} label={`Note by ${author}`}>
      <p className="type-body-xs text-(--color-text-secondary)">
        <span className="font-semibold text-(--color-text-primary)">{author}</span>
        {where ? ` · ${where}` : ""}
      </p>
      <Quote text={note.note.anchor.exact} />
      {note.note.body && <p className="type-body-sm whitespace-pre-wrap">{note.note.body}</p>}
      <Replies replies={note.note.replies} />
      {canReply && <ReplyBox onSend={onReply} />}
      {own && (
        <div className="flex justify-end gap-2">
          {own.visibility === "private" && own.body.trim() && (
            <Button size="sm" variant="secondary" onClick={onShare} affordanceId="reader.note.share">
              {communityId ? `Share with ${groupName ?? "group"}` : "Publish"}
            </Button>
          )}
          <Button size="sm" variant="danger" onClick={onDelete} affordanceId="reader.note.delete">
            Delete
          </Button>
        </div>
      )}
    </Card>
  );
}

export function PellochCard({ spot, annotation }: { spot: Spot; annotation: Annotation }) {
  return (
    <Card component="ReaderPellochCard" spot={spot} label="Pelloch's note">
      <p className="type-body-xs text-(--color-text-secondary)">
        <span className="font-semibold text-(--color-text-primary)">Pelloch</span> · For you
      </p>
      <Quote text={annotation.anchor.exact} />
      <Markdown variant="article">{annotation.body_md}</Markdown>
    </Card>
  );
}
