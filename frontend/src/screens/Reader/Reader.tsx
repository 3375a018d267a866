/**
 * The document reader: one converted document (a web article or a PDF) with three layers of
 * highlights over it (Pelloch's annotations, the user's margin notes, other readers' notes), the
 * selection toolbar and compose card for a new note, the cards of existing ones, and the
 * original: the PDF drawn page by page or the original web page in a sandboxed frame.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate, useParams, useSearchParams } from "react-router-dom";
import { backendBase } from "../../lib/core/config";
import { anchorFor, marksOf, type Anchor, type PaintHighlight } from "../../lib/reading/anchoring";
import {
  addNote,
  changeNote,
  deleteNote,
  loadAnnotations,
  loadContent,
  loadFrame,
  loadNotes,
  loadOriginalPdf,
  replyToNote,
  reportAnnotationOpened,
} from "../../lib/reading/client";
import type { Annotation, MyNote, NotesAnswer, PeerNote, ReadingContent, Reply } from "../../lib/reading/records";
import {
  frameUrl,
  pdfOriginalAddress,
  highlightsOf,
  initialView,
  noticeText,
  pollAnnotations,
  readerReturnPath,
  snippet,
  sourceAddress,
  withoutTitleHeading,
  type ReaderView,
} from "../../lib/reading/rules";
import { observeSelection } from "../../lib/reading/selection-observer";
import { Button } from "../../ui/Button";
import { PdfDocumentReader } from "../../ui/pdf/PdfDocumentReader";
import { ComposeCard, NoteCard, PellochCard, SelectionToolbar, type Spot } from "./ReaderCards";
import { READER_MARK, ReaderArticle, usePainting, type PaintedAreaProps } from "./ReaderArticle";
import { JUMP_MARGIN_PX, ReaderContents, SHEET_JUMP_MARGIN_PX, useTextHeadings } from "./ReaderContents";
import { ReaderMarginNotes, type MarginEntry } from "./ReaderMarginNotes";
import { useWindowSize } from "../../lib/shared/window-size";
import { communitiesStore, listMembers, type Member } from "../../lib/communities";
import { useSessionSnapshot } from "../../lib/session/session-store";
import { mentionCandidates, type MentionCandidate } from "../Chat/mentions";
import { SourceOriginalFrame, type OriginalFrameHandle } from "./SourceOriginalFrame";
import type { FrameHeading } from "../../lib/reading/frame-protocol";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useUiStore } from "../../lib/stores/ui-store";
import { PhoneSheet } from "../../ui/overlays/PhoneSheet";
import "./reader.css";

export interface ReaderProps {
  docId: string;
  communityId?: string | null;
  /** The note or annotation to open on arrival. */
  noteId?: string | null;
  embedded?: boolean;
  onBack?: () => void;
  backLabel?: string;
}

type Loaded = { state: "loading" } | { state: "failed" } | { state: "open"; content: ReadingContent };

type Open = { kind: "compose"; anchor: Anchor; spot: Spot } | { kind: "note"; id: string; spot: Spot } | null;

const EMPTY_NOTES: NotesAnswer = { mine: [], peers: [] };
const WIDE = 767;
const REFRESH_NOTES_MS = 250;
const CARD_SCROLL_CLOSE_PX = 56;
/** From this width the margin shows the notes and no card opens. */
const MARGIN_MIN_PX = 1900;
/** From this width the notes index stands beside the text; below it, a strip above the text. */
const SIDE_LIST_MIN_PX = 1024;

interface ReturnState {
  readerReturnTo?: unknown;
  readerReturnLabel?: unknown;
  readerReturnState?: unknown;
}

function useBack(props: ReaderProps): { label: string; go: () => void } {
  const navigate = useNavigate();
  const location = useLocation();
  const state = (location.state ?? {}) as ReturnState;
  const returnTo = readerReturnPath(state.readerReturnTo);
  if (props.embedded && props.onBack) return { label: props.backLabel ?? "Back", go: props.onBack };
  if (returnTo)
    return {
      label: typeof state.readerReturnLabel === "string" && state.readerReturnLabel ? state.readerReturnLabel : "Back",
      go: () => navigate(returnTo, { replace: true, state: state.readerReturnState }),
    };
  if (props.communityId)
    return { label: "Group", go: () => navigate(`/social/${encodeURIComponent(props.communityId!)}`) };
  const first = ((window.history.state as { idx?: number } | null)?.idx ?? 0) === 0;
  return { label: "Back", go: () => (first ? navigate("/social") : navigate(-1)) };
}

/** The members of the group read with, as people a note may mention (the viewer left out). */
function useGroupMentions(communityId: string | null): MentionCandidate[] {
  const viewerId = useSessionSnapshot((s) => s.userId);
  const [members, setMembers] = useState<Member[]>([]);
  useEffect(() => {
    setMembers([]);
    if (!communityId) return;
    const stop = new AbortController();
    listMembers(communityId, stop.signal).then(
      (list) => !stop.signal.aborted && setMembers(list),
      () => undefined,
    );
    return () => stop.abort();
  }, [communityId]);
  return useMemo(
    () =>
      mentionCandidates(
        members.map((m) => ({
          user_id: m.user_id,
          username: m.user?.username ?? null,
          display_name: m.user?.display_name ?? null,
          avatar_url: m.user?.avatar_url ?? null,
          status: m.status ?? null,
        })),
        viewerId,
      ),
    [members, viewerId],
  );
}

/** The reader's documents, notes and annotations for one document and group. */
function useReaderData(docId: string, communityId: string | null) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [frame, setFrame] = useState<string | null>(null);
  // Whether the frame's address is known (or will never come).
  const [frameRead, setFrameRead] = useState(false);
  const [annotations, setAnnotations] = useState<Annotation[]>([]);
  const [notes, setNotes] = useState<NotesAnswer>(EMPTY_NOTES);
  const generation = useRef(0);

  const reloadNotes = useCallback(() => {
    const mine = generation.current;
    loadNotes(docId, communityId).then(
      (answer) => mine === generation.current && setNotes(answer),
      () => undefined,
    );
  }, [docId, communityId]);

  useEffect(() => {
    const stop = new AbortController();
    const mine = ++generation.current;
    const live = () => mine === generation.current && !stop.signal.aborted;
    setLoaded({ state: "loading" });
    setFrame(null);
    setFrameRead(false);
    setAnnotations([]);
    setNotes(EMPTY_NOTES);
    loadNotes(docId, communityId, stop.signal).then(
      (answer) => live() && setNotes(answer),
      () => undefined,
    );
    loadContent(docId, stop.signal).then(
      (content) => {
        if (!live()) return;
        setLoaded({ state: "open", content });
        // A web page is shown in the frame; a PDF without its own address is read from the frame's.
        const pdfWithoutAddress =
          content.source_format === "pdf" &&
          content.original_available &&
          !pdfOriginalAddress(content.original_url, null);
        if (content.source_format === "web" || pdfWithoutAddress)
          loadFrame(docId, stop.signal)
            .then(
              (answer) => live() && answer.frameable && setFrame(frameUrl(answer.path, backendBase)),
              () => undefined,
            )
            .finally(() => live() && setFrameRead(true));
        else setFrameRead(true);
        void pollAnnotations((signal) => loadAnnotations(docId, signal), stop.signal).then(
          (answer) => answer && live() && setAnnotations(answer.annotations),
        );
      },
      () => live() && setLoaded({ state: "failed" }),
    );
    return () => stop.abort();
  }, [docId, communityId]);

  // Another device or reader changed this document's notes.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onUpdate = (event: Event) => {
      const detail = (event as CustomEvent<{ doc_id?: unknown }>).detail;
      if (detail?.doc_id !== docId) return;
      clearTimeout(timer);
      timer = setTimeout(reloadNotes, REFRESH_NOTES_MS);
    };
    window.addEventListener("sse:reading.notes.updated", onUpdate);
    return () => {
      window.removeEventListener("sse:reading.notes.updated", onUpdate);
      clearTimeout(timer);
    };
  }, [docId, reloadNotes]);

  return { loaded, frame, frameRead, annotations, notes, setNotes, reloadNotes };
}

function useOriginalPdf(
  docId: string,
  content: ReadingContent | null,
  shown: boolean,
  frame: string | null,
  frameRead: boolean,
) {
  const [file, setFile] = useState<Blob | "failed" | null>(null);
  const wanted = shown && frameRead && content?.source_format === "pdf" && content.original_available;
  const address = content ? pdfOriginalAddress(content.original_url, frame) : null;
  useEffect(() => {
    setFile(null);
  }, [docId, address]);
  useEffect(() => {
    if (!wanted || file) return;
    const stop = new AbortController();
    loadOriginalPdf(docId, stop.signal, address).then(
      (blob) => !stop.signal.aborted && setFile(blob),
      () => !stop.signal.aborted && setFile("failed"),
    );
    return () => stop.abort();
  }, [docId, wanted, file, address]);
  return file;
}

/** The notes as a side list, a strip above the text, or the list in the phone's sheet. */
function NotesIndex({
  notes,
  tops,
  onChoose,
  layout = "side",
}: {
  notes: Array<{ id: string; author: string; text: string; replies: number }>;
  tops: Record<string, number>;
  onChoose: (id: string) => void;
  layout?: "side" | "strip" | "sheet";
}) {
  if (notes.length === 0) {
    return layout === "sheet" ? (
      <p data-component="ReaderNotesIndex" className="type-body-sm text-(--color-text-secondary)">
        Select a passage to add your first note.
      </p>
    ) : null;
  }
  const ordered = [...notes].sort((a, b) => (tops[a.id] ?? Infinity) - (tops[b.id] ?? Infinity));
  const strip = layout === "strip";
  return (
    <nav
      data-component="ReaderNotesIndex"
      data-layout={layout}
      aria-label="Notes on this text"
      className={strip ? "flex items-center gap-3" : "flex flex-col gap-2"}
    >
      <h2 className={strip ? "sr-only" : "type-heading-xs"}>Notes on this text</h2>
      <p className="type-body-xs shrink-0 text-(--color-text-secondary)">
        {notes.length === 1 ? "1 note" : `${notes.length} notes`}
      </p>
      <ul className={strip ? "flex min-w-0 gap-2 overflow-x-auto pb-1" : "flex flex-col gap-1"}>
        {ordered.map((n) => (
          <li key={n.id} className={strip ? "max-w-64 shrink-0" : undefined}>
            <button
              type="button"
              className={
                strip
                  ? "type-body-sm w-full truncate rounded-full border border-(--color-divider-subtle) px-3 py-1 text-left hover:bg-(--color-scrim-5)"
                  : "type-body-sm w-full rounded-md px-2 py-1 text-left hover:bg-(--color-scrim-5)"
              }
              onClick={() => onChoose(n.id)}
            >
              <span className="font-semibold">{n.author}</span>
              {n.replies > 0 ? ` · ${n.replies}` : ""}{" "}
              <span className="text-(--color-text-secondary)">{snippet(n.text)}</span>
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}

/** The original PDF, with the highlights painted on its pages' text layers. */
function PdfOriginal({
  file,
  pagesRef,
  ...painting
}: PaintedAreaProps & { file: Blob; pagesRef: React.RefObject<HTMLDivElement | null> }) {
  usePainting(pagesRef, painting);
  return (
    <div ref={pagesRef}>
      <PdfDocumentReader file={file} />
    </div>
  );
}

export function ReaderView(props: ReaderProps) {
  const { docId, communityId = null, noteId = null } = props;
  const back = useBack(props);
  const standalone = !props.embedded;
  useScreenChrome(standalone ? { contentSize: "DEFAULT" } : {});
  useEffect(() => {
    if (!standalone) return;
    useUiStore.getState().setTabBarHidden(true);
    return () => useUiStore.getState().setTabBarHidden(false);
  }, [standalone]);
  const { loaded, frame, frameRead, annotations, notes, setNotes, reloadNotes } = useReaderData(docId, communityId);
  const content = loaded.state === "open" ? loaded.content : null;
  const [view, setView] = useState<ReaderView>("reading");
  const [open, setOpen] = useState<Open>(null);
  const [selection, setSelection] = useState<{ anchor: Anchor; spot: Spot } | null>(null);
  const [tops, setTops] = useState<Record<string, number>>({});
  // How far the original page's frame is scrolled: its tops are in the frame's own document.
  const [frameScroll, setFrameScroll] = useState(0);
  const frameBox = useRef<HTMLDivElement>(null);
  const [opened, setOpened] = useState<Set<string>>(() => new Set());
  const textRef = useRef<HTMLDivElement>(null);
  const pdfRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<OriginalFrameHandle>(null);
  const arrived = useRef<string | null>(null);
  const [frameHeadings, setFrameHeadings] = useState<FrameHeading[]>([]);
  const [frameActive, setFrameActive] = useState(0);

  useEffect(() => {
    if (content) setView(initialView(content, window.innerWidth > WIDE, communityId));
    setOpen(null);
    setSelection(null);
    setOpened(new Set());
  }, [content, communityId]);

  const hasOriginal = !!content && ((content.source_format === "pdf" && content.original_available) || !!frame);
  const showFrame = view === "original" && !!frame && content?.source_format === "web";
  const showPdf = view === "original" && content?.source_format === "pdf" && content.original_available;
  const pdf = useOriginalPdf(docId, content, !!showPdf, frame, frameRead);
  const { width } = useWindowSize();
  const phone = width <= WIDE;
  const sideList = width >= SIDE_LIST_MIN_PX;
  const [sheetOpen, setSheetOpen] = useState(false);
  const groupName = communitiesStore.useStore((st) => st.items.find((g) => g.id === communityId)?.name ?? null);
  const mentionable = useGroupMentions(communityId);
  const withMargin = width >= MARGIN_MIN_PX && (view === "reading" || !!showPdf || showFrame);
  const marginTops = useMemo(
    () => (showFrame ? Object.fromEntries(Object.entries(tops).map(([id, top]) => [id, top - frameScroll])) : tops),
    [showFrame, tops, frameScroll],
  );
  const text = useTextHeadings(textRef, content?.title ?? "", !!content && view === "reading");
  const contents = showFrame
    ? {
        headings: frameHeadings,
        active: frameActive,
        jump: (index: number, margin = JUMP_MARGIN_PX) =>
          frameRef.current?.send({ type: "scroll-to-heading", index, scrollMarginTop: margin }),
      }
    : view === "reading"
      ? text
      : null;

  const shownAnnotations = useMemo(
    () => annotations.map((a) => (opened.has(a.id) ? { ...a, state: "opened" } : a)),
    [annotations, opened],
  );
  const highlights: PaintHighlight[] = useMemo(() => highlightsOf(shownAnnotations, notes), [shownAnnotations, notes]);
  const activeId = open?.kind === "note" ? open.id : null;

  const clearSelection = useCallback(() => {
    window.getSelection()?.removeAllRanges();
    frameRef.current?.send({ type: "clear-selection" });
    setSelection(null);
  }, []);

  const openHighlight = useCallback(
    (id: string, spot: Spot) => {
      setSelection(null);
      setOpen({ kind: "note", id, spot });
      const annotation = annotations.find((a) => a.id === id);
      if (annotation && annotation.state === "offered" && !opened.has(id)) {
        setOpened((before) => new Set(before).add(id));
        reportAnnotationOpened(id);
      }
    },
    [annotations, opened],
  );

  // Selections on the page's own text (the reading view or the PDF's text layers).
  const composing = open?.kind === "compose";
  useEffect(() => {
    const root = showPdf ? pdfRef.current : showFrame ? null : textRef.current;
    if (!root || composing) return;
    return observeSelection({
      root,
      onChange: (found) => setSelection(found ? { anchor: anchorFor(found.text, found), spot: found.rect } : null),
    });
  }, [showPdf, showFrame, composing, content]);

  // Escape and a press outside the floating parts close the open card.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setOpen(null);
    const onDown = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (
        target?.closest(
          `.reader-card, .reader-toolbar, mark.${READER_MARK}, [data-component="ReaderNotesIndex"], [data-component="ReaderMarginNotes"]`,
        )
      )
        return;
      setOpen(null);
    };
    // Scrolling the text away from the card closes it, except on a phone, where it sits at the bottom.
    let last: number | null = null;
    let scrolled = 0;
    const onScroll = (event: Event) => {
      if (window.innerWidth <= WIDE) return;
      const target = event.target instanceof Element ? event.target : document.scrollingElement;
      if (!target || target.closest?.(".reader-card")) return;
      const top = target.scrollTop;
      if (last !== null) scrolled += Math.abs(top - last);
      last = top;
      if (scrolled > CARD_SCROLL_CLOSE_PX) setOpen(null);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mousedown", onDown);
    window.addEventListener("scroll", onScroll, { capture: true, passive: true });
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("scroll", onScroll, { capture: true });
    };
  }, [open]);

  // A fragment in the address scrolls to that element of the text, also when it changes later.
  const { hash } = useLocation();
  useEffect(() => {
    if (!hash || view !== "reading" || !content) return;
    let id = hash.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      /* the raw id */
    }
    const frame = requestAnimationFrame(() => {
      const target = document.getElementById(id);
      if (target && textRef.current?.contains(target)) target.scrollIntoView({ block: "start" });
    });
    return () => cancelAnimationFrame(frame);
  }, [hash, view, content]);

  const onMarkClick = (event: React.MouseEvent) => {
    const selected = window.getSelection();
    if (selected && !selected.isCollapsed) return;
    const mark = event.target instanceof Element ? event.target.closest<HTMLElement>(`mark.${READER_MARK}`) : null;
    const id = mark?.getAttribute("data-reader-id");
    if (!mark || !id) return;
    const box = mark.getBoundingClientRect();
    openHighlight(id, { centerX: box.left + box.width / 2, top: box.top });
  };

  const reveal = useCallback(
    (id: string) => {
      if (showFrame) return frameRef.current?.send({ type: "reveal-mark", id });
      const root = showPdf ? pdfRef.current : textRef.current;
      const [mark] = root ? marksOf(root, READER_MARK, id) : [];
      if (!mark) return;
      const narrow = window.innerWidth <= WIDE;
      mark.scrollIntoView({ block: "center", behavior: narrow ? "auto" : "smooth" });
      const show = () => {
        const box = mark.getBoundingClientRect();
        openHighlight(id, { centerX: box.left + box.width / 2, top: box.top });
      };
      if (narrow) show();
      else setTimeout(show, 350);
    },
    [showFrame, showPdf, openHighlight],
  );

  // Arrival at a note named in the address, once its place is known.
  useEffect(() => {
    if (!noteId || arrived.current === noteId || tops[noteId] === undefined) return;
    arrived.current = noteId;
    reveal(noteId);
  }, [noteId, tops, reveal]);

  const saveNote = async (anchor: Anchor, body: string, shared: boolean) => {
    const note = await addNote(docId, {
      anchor,
      body,
      visibility: shared ? (communityId ? "community" : "public") : "private",
      community_id: shared && communityId ? communityId : null,
    });
    setNotes((before) => ({ ...before, mine: [...before.mine.filter((n) => n.id !== note.id), note] }));
    clearSelection();
    setOpen(null);
  };

  const updateReplies = (noteIdOf: string, change: (replies: Reply[]) => Reply[]) =>
    setNotes((before) => ({
      mine: before.mine.map((n) => (n.id === noteIdOf ? { ...n, replies: change(n.replies) } : n)),
      peers: before.peers.map((n) => (n.id === noteIdOf ? { ...n, replies: change(n.replies) } : n)),
    }));

  const sendReply = (id: string, body: string) => {
    const draft: Reply = {
      id: `draft_${Date.now().toString(36)}`,
      body,
      author: "You",
      author_id: null,
      author_username: null,
      mine: true,
    };
    updateReplies(id, (replies) => [...replies, draft]);
    return replyToNote(id, body).then(
      (reply) => updateReplies(id, (replies) => replies.map((r) => (r.id === draft.id ? reply : r))),
      () => updateReplies(id, (replies) => replies.filter((r) => r.id !== draft.id)),
    );
  };

  const share = (note: MyNote) => {
    const visibility = communityId ? "community" : "public";
    setNotes((before) => ({
      ...before,
      mine: before.mine.map((n) => (n.id === note.id ? { ...n, visibility, community_id: communityId } : n)),
    }));
    return changeNote(note.id, { visibility, community_id: communityId }).catch(reloadNotes);
  };

  const remove = (note: MyNote) => {
    setOpen(null);
    setNotes((before) => ({ ...before, mine: before.mine.filter((n) => n.id !== note.id) }));
    return deleteNote(note.id).catch(reloadNotes);
  };

  if (loaded.state === "failed")
    return (
      <section data-component="Reader" className="mx-auto flex max-w-3xl flex-col items-start gap-4 p-6">
        <Button variant="ghost" size="sm" icon="arrow-left" onClick={back.go}>
          {back.label}
        </Button>
        <p role="alert" className="type-body-md">
          Couldn&apos;t open this one.
        </p>
      </section>
    );

  const openNote = open?.kind === "note" ? open : null;
  const mineOpen = openNote ? notes.mine.find((n) => n.id === openNote.id) : undefined;
  const peerOpen: PeerNote | undefined = openNote ? notes.peers.find((n) => n.id === openNote.id) : undefined;
  const annotationOpen = openNote ? shownAnnotations.find((a) => a.id === openNote.id) : undefined;
  const source = content ? sourceAddress(content.url) : null;
  const marginEntries: MarginEntry[] = [
    ...shownAnnotations.map((a) => ({
      id: a.id,
      annotation: true,
      author: "Pelloch",
      context: "For you",
      quote: a.anchor.exact,
      body: a.body_md,
      replies: 0,
      replyable: false,
      shareable: false,
      deletable: false,
    })),
    ...notes.mine.map((n) => ({
      id: n.id,
      annotation: false,
      author: "You",
      context:
        n.visibility === "private" ? "Private" : n.visibility === "community" ? (groupName ?? "Group") : "Published",
      quote: n.anchor.exact,
      body: n.body,
      replies: n.replies.length,
      replyable: n.visibility !== "private",
      shareable: n.visibility === "private" && !!n.body.trim(),
      deletable: true,
    })),
    ...notes.peers.map((n) => ({
      id: n.id,
      annotation: false,
      author: n.author ?? "A reader",
      context: n.ring === "community" ? (groupName ?? "Group") : "Published",
      quote: n.anchor.exact,
      body: n.body,
      replies: n.replies.length,
      replyable: true,
      shareable: false,
      deletable: false,
    })),
  ];
  const indexEntries = [
    ...notes.mine.map((n) => ({ id: n.id, author: "You", text: n.body || n.anchor.exact, replies: n.replies.length })),
    ...notes.peers.map((n) => ({
      id: n.id,
      author: n.author ?? "A reader",
      text: n.body || n.anchor.exact,
      replies: n.replies.length,
    })),
  ];

  return (
    <section
      data-component="Reader"
      data-view={view}
      className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-4 sm:p-6"
    >
      <header className="flex flex-wrap items-center gap-2">
        <Button variant="ghost" size="sm" icon="arrow-left" onClick={back.go} affordanceId="reader.back">
          {back.label}
        </Button>
        <h1 className="type-heading-md mr-auto min-w-0 flex-1 truncate">{content?.title || "Reading"}</h1>
        {source && (
          <a href={source} target="_blank" rel="noopener noreferrer" className="type-body-sm text-(--color-text-link)">
            Open source
          </a>
        )}
        {communityId && groupName && (
          <span data-part="reading-with" className="type-body-sm text-(--color-text-secondary)">
            Reading with {groupName}
          </span>
        )}
        {content && phone && (
          <Button
            size="sm"
            variant="secondary"
            icon="list-bullets"
            aria-haspopup="dialog"
            onClick={() => setSheetOpen(true)}
            affordanceId="reader.contents-and-notes"
          >
            Contents &amp; notes
          </Button>
        )}
        {hasOriginal && (
          <div role="group" aria-label="View" className="flex gap-1">
            {(["reading", "original"] as const).map((v) => (
              <Button
                key={v}
                size="sm"
                variant={view === v ? "primary" : "secondary"}
                aria-pressed={view === v}
                onClick={() => {
                  setOpen(null);
                  clearSelection();
                  setView(v);
                }}
              >
                {v === "reading" ? "Reading" : "Original"}
              </Button>
            ))}
          </div>
        )}
      </header>

      {loaded.state === "loading" && (
        <p role="status" className="type-body-md text-(--color-text-secondary)">
          Opening…
        </p>
      )}

      {content && (
        <div className="flex flex-col gap-6 lg:flex-row">
          <div className="min-w-0 flex-1" onClick={onMarkClick}>
            {!phone && !sideList && (
              <div className="mb-4">
                <NotesIndex layout="strip" notes={indexEntries} tops={tops} onChoose={reveal} />
              </div>
            )}
            {view === "reading" && content.source_notices.length > 0 && (
              <ul
                data-component="SourceReadingNotices"
                className="type-body-sm mb-4 flex flex-col gap-1 rounded-lg bg-(--color-surface-sunken) p-3"
              >
                {content.source_notices.map((n, i) => (
                  <li key={i}>{noticeText(n)}</li>
                ))}
              </ul>
            )}
            <div className="flex items-start gap-6">
              <div className="min-w-0 flex-1">
                {view === "reading" && (
                  <ReaderArticle
                    key={docId}
                    markdown={withoutTitleHeading(content.markdown, content.title)}
                    source={source}
                    fromPdf={content.source_format === "pdf"}
                    contentRef={textRef}
                    highlights={highlights}
                    activeId={activeId}
                    onTops={setTops}
                  />
                )}
                {showPdf &&
                  (pdf === "failed" ? (
                    <p role="alert">Couldn&apos;t open the original PDF</p>
                  ) : pdf ? (
                    <PdfOriginal
                      file={pdf}
                      pagesRef={pdfRef}
                      highlights={highlights}
                      activeId={activeId}
                      onTops={setTops}
                    />
                  ) : (
                    <p role="status">Opening the original…</p>
                  ))}
                {showFrame && (
                  <div ref={frameBox}>
                    <SourceOriginalFrame
                      ref={frameRef}
                      src={frame}
                      title={content.title || "Original page"}
                      highlights={highlights}
                      activeId={activeId}
                      onTops={(next, scrolled) => {
                        setTops(next);
                        setFrameScroll(scrolled);
                      }}
                      onScrolled={setFrameScroll}
                      onSelection={(anchor, spot) =>
                        anchor ? setSelection({ anchor, spot: spot! }) : setSelection(null)
                      }
                      onMarkClick={openHighlight}
                      onDismiss={() => setOpen(null)}
                      onHeadings={setFrameHeadings}
                      onActiveHeading={setFrameActive}
                    />
                  </div>
                )}
              </div>
              {withMargin && (
                <div className={showFrame ? "h-[80vh] shrink-0 overflow-hidden" : "shrink-0"}>
                  <ReaderMarginNotes
                    entries={marginEntries}
                    tops={marginTops}
                    activeId={activeId}
                    shareLabel={communityId ? `Share with ${groupName ?? "group"}` : "Publish"}
                    textRoot={showFrame ? frameBox : showPdf ? pdfRef : textRef}
                    onActivate={(id) => (id ? openHighlight(id, { centerX: 0, top: 0 }) : setOpen(null))}
                    onReply={sendReply}
                    onShare={async (id) => {
                      const note = notes.mine.find((n) => n.id === id);
                      if (note) await share(note);
                    }}
                    onDelete={async (id) => {
                      const note = notes.mine.find((n) => n.id === id);
                      if (note) await remove(note);
                    }}
                  />
                </div>
              )}
            </div>
          </div>
          {!phone && (
            <aside className="flex flex-col gap-6 lg:sticky lg:top-4 lg:max-h-[calc(100vh-2rem)] lg:w-64 lg:self-start">
              {contents && (
                <ReaderContents
                  headings={contents.headings}
                  active={contents.active}
                  onJump={(i) => contents.jump(i)}
                />
              )}
              {sideList && <NotesIndex notes={indexEntries} tops={tops} onChoose={reveal} />}
            </aside>
          )}
        </div>
      )}

      <PhoneSheet open={sheetOpen && phone} onClose={() => setSheetOpen(false)} title="Contents & notes">
        <div data-component="ReaderContentsSheet" className="flex flex-col gap-6 px-2">
          {contents && (
            <ReaderContents
              headings={contents.headings}
              active={contents.active}
              onJump={(i) => {
                setSheetOpen(false);
                contents.jump(i, SHEET_JUMP_MARGIN_PX);
              }}
            />
          )}
          <NotesIndex
            layout="sheet"
            notes={indexEntries}
            tops={tops}
            onChoose={(id) => {
              setSheetOpen(false);
              reveal(id);
            }}
          />
        </div>
      </PhoneSheet>
      {selection && !open && (
        <SelectionToolbar
          spot={selection.spot}
          onAddNote={() => setOpen({ kind: "compose", anchor: selection.anchor, spot: selection.spot })}
        />
      )}
      {open?.kind === "compose" && (
        <ComposeCard
          spot={open.spot}
          anchor={open.anchor}
          groupName={groupName}
          communityId={communityId}
          mentionable={mentionable}
          onSave={(body, shared) => saveNote(open.anchor, body, shared)}
        />
      )}
      {openNote && !withMargin && annotationOpen && <PellochCard spot={openNote.spot} annotation={annotationOpen} />}
      {openNote && !withMargin && (mineOpen || peerOpen) && (
        <NoteCard
          spot={openNote.spot}
          note={mineOpen ? { mine: true, note: mineOpen } : { mine: false, note: peerOpen! }}
          groupName={groupName}
          communityId={communityId}
          onReply={(body) => sendReply(openNote.id, body)}
          onShare={() => mineOpen && share(mineOpen)}
          onDelete={() => mineOpen && remove(mineOpen)}
        />
      )}
    </section>
  );
}

/** The reader on its own route, `/read/:docId?community=…&note=…`. */
function Reader() {
  const { docId = "" } = useParams();
  const [search] = useSearchParams();
  return <ReaderView key={docId} docId={docId} communityId={search.get("community")} noteId={search.get("note")} />;
}

export default Reader;
