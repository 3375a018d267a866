import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import {
  ActivityLine,
  activityOf,
  AssistantMessageBody,
  assistantDraftKey,
  MessageAttachments,
  MessageLinkScope,
  MessageParts,
  proposalMessageId,
  ReplyOptions,
} from "..";
import { storageSet } from "../../../lib/core/safe-storage";
import { apiPath } from "../../../lib/core/api";
import { backendBase } from "../../../lib/core/config";
import { useFilePreviewStore } from "../../../lib/stores/file-preview";
import { useRevealStore } from "../../../lib/stores/reveal-store";
import { PellochFace } from "../../../ui/figure/PellochFace";
import { useMediaQuery } from "../../../lib/shared/media-query";
import { AssistantComposer } from "..";
import { JumpToLatest } from "..";
import {
  conversationStore,
  ERROR_TITLE,
  useConversationEngine,
  useConversationStore,
  type Attachment,
  type EngineOptions,
  type TranscriptMessage,
} from "../../../lib/conversations";
import { useNotificationSurface, surfaceKeys } from "../../../lib/events";
import { DEFAULT_SUGGESTIONS, suggestionAffordanceId, CHIP_FLOATS, type Suggestion } from "../suggestions";
import {
  agentLineOf,
  createdIn,
  awaitedPath,
  awaitsAnswer,
  isStored,
  lastAssistantIndex,
  lastEditable,
  linkCardOf,
  offerOf,
  quickRepliesOf,
  receiptOf,
  sectionsOf,
  visibleMessages,
  type Offer,
} from "../transcript-rules";
import { forkProblem } from "../fork";
import { useClosedCalibrations } from "../calibration";
import { answerOffer } from "../offers";
import { AgentLineCard, ErrorBox, PursuitEmailReply, ReceiptRow } from "./TranscriptRows";
import { draftReplyRequest, EARLIER_FAILED, interleave, usePursuitEmailReplies, type TranscriptItem } from "../pursuit-replies";
import { ChatPrivacyToggle } from "./ChatPrivacyToggle";
import { OfferCard } from "./OfferCard";
import { SectionRail } from "./SectionRail";
import { SelectionActions, useMessageSelection } from "./SelectionActions";
import { InlineEditor } from "./InlineEditor";
import { MessageActions } from "./MessageActions";
import { TEXT_DRAFT_PREFIX } from "../../../lib/keys/storage-keys";
import { useNewestRowsFirst, useTranscriptScroll } from "../transcript-scroll";

export interface PellochConversationProps {
  userId: string | null;
  conversationId: string | null;
  onConversationStarted?: (id: string) => void;
  pursuitId?: string | null;
  allowFiles?: boolean;
  suggestions?: readonly Suggestion[];
  emptyPrompt?: string;
  /** The heading of a conversation with no messages yet. */
  emptyTitle?: string;
  /** The host's own intro for an empty conversation, in place of the heading and prompt. */
  emptyIntro?: ReactNode;
  /** Shown in place of the suggestion chips of an empty conversation (the tour's anchor). */
  homeAnchor?: ReactNode;
  /** The first message sent while `homeAnchor` was shown. */
  onHomeAnchorUsed?(): void;
  /** A message to send once the conversation's history is ready (a prompt handed from another page). */
  seed?: ConversationSeed | null;
  /** The view's reply is running (awaited or streaming). */
  onWorkingChange?: (working: boolean) => void;
  /** The learning paths and pursuits this conversation made, once its history is ready. */
  onCreatedPathsChange?: (ids: string[]) => void;
  onCreatedPursuitsChange?: (ids: string[]) => void;
  /** The host's turn surface (a docked plan, a pursuit). */
  surface?: EngineOptions["surface"];
  /** The assistant acting on the host's page (a lesson's spotlight). */
  onAction?: EngineOptions["onAction"];
  onSeedConsumed?: () => void;
  /** The host's own send: messages without files go to it instead of the conversation engine. */
  sendOverride?: (text: string) => Promise<unknown>;
  /** Changes the text of the user's messages before they go out (the shown message too). */
  transformSend?: (text: string) => string;
  /** Hears each message the user sends, as typed. */
  onUserSend?: (text: string) => void;
  /** The host's drawing of a message; nothing (undefined) leaves it to the view. */
  renderMessage?: (message: TranscriptMessage, index: number) => ReactNode | undefined;
  /** After the transcript's last row. */
  trailingContent?: ReactNode;
  /** Shows "Working on this" at the transcript's end. */
  typingIndicator?: boolean;
  /** Below the composer. */
  footer?: ReactNode;
  /** No header above the transcript. */
  hideHeader?: boolean;
  /** The header floats over the transcript, as on phones. */
  overlayHeader?: boolean;
  /** Shown as a pill in the header (a context label, for one). */
  headerPill?: ReactNode;
  /** The host's own controls at the header's end (the plan toggle). */
  headerActions?: ReactNode;
  /** Each new value puts its text into the composer, without sending it. */
  composerPrefill?: { text: string; tick: number } | null;
  /** The composer as a rounded pill at any width (else only on phones). */
  pillComposer?: boolean;
  /** Each new value asks the composer to take the focus. */
  focusTick?: number | null;
  /**
   * A passage the host attached: shown above the composer and quoted in the next message. The
   * host hears when it goes (cleared by the user, or used by a send).
   */
  passage?: string | null;
  onPassageCleared?: () => void;
}

export interface ConversationSeed {
  conversationId: string;
  text: string;
  attachments?: Attachment[];
  surface?: EngineOptions["surface"];
}

const JUMP_DISTANCE_PX = 400;
/** Windows narrower than 450 pixels get the phone layout. */
const PHONE_QUERY = "(max-width: 449.98px)";

/** A message's file opens in the file preview, which loads it from the service. */
function openAttachment(attachment: Attachment): void {
  useFilePreviewStore.getState().open({
    name: attachment.filename,
    mimeType: attachment.content_type,
    size: attachment.size,
    url: `${backendBase}${apiPath`/api/files/${attachment.file_id}/content`}`,
  });
}

/** One transcript row, drawn again only when something in `deps` changed. */
const TranscriptRow = memo(
  function TranscriptRow({ draw }: { draw: () => ReactNode; deps: readonly unknown[] }) {
    return <>{draw()}</>;
  },
  (before, after) =>
    before.deps.length === after.deps.length && before.deps.every((value, i) => Object.is(value, after.deps[i])),
);

/** The items from the first message mounted so far (every one once the opening rows are in). */
function mountedItems(items: TranscriptItem[], from: number): TranscriptItem[] {
  if (from === 0) return items;
  const first = items.findIndex((item) => item.kind === "message" && item.index >= from);
  return first < 0 ? items : items.slice(first);
}

/** A user message: its leading "> " lines (up to three) as an italic quote, then its text. */
function UserMessageBody({ text }: { text: string }) {
  const lines = text.split("\n");
  let quoted = 0;
  while (quoted < lines.length && lines[quoted]!.startsWith("> ")) quoted += 1;
  const rest = lines.slice(quoted).join("\n").replace(/^\n+/, "");
  return (
    <>
      {quoted > 0 && (
        <span data-component="MessageQuote" className="mb-1 block border-l-2 pl-2 italic opacity-80">
          {lines
            .slice(0, Math.min(quoted, 3))
            .map((line) => line.slice(2))
            .join("\n")}
        </span>
      )}
      {rest}
    </>
  );
}

function readQuoteDraft(userId: string | null, conversationId: string): string | null {
  try {
    return localStorage.getItem(`${TEXT_DRAFT_PREFIX}${assistantDraftKey(userId, conversationId)}.quote`);
  } catch {
    return null;
  }
}

/** A quote of a message: no leading "> " lines, plain, blanks collapsed, at most 280 characters. */
export function quoteOf(text: string): string {
  const plain = text
    .split("\n")
    .filter((line) => !line.startsWith("> "))
    .join(" ")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_`#>|]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  if (plain.length <= 280) return plain;
  const cut = plain.lastIndexOf(" ", 280);
  return `${plain.slice(0, cut > 240 ? cut : 280)}…`;
}

/**
 * The assistant conversation: the transcript from the conversation engine, the composer and the
 * pieces around them (the activity row with Stop, message actions, the empty state).
 */
export function PellochConversation({
  userId,
  conversationId,
  onConversationStarted,
  pursuitId,
  allowFiles = true,
  suggestions = DEFAULT_SUGGESTIONS,
  homeAnchor,
  onHomeAnchorUsed,
  emptyPrompt = "Ask Pelloch a question to get started.",
  emptyTitle = "New chat",
  emptyIntro,
  seed,
  onSeedConsumed,
  surface,
  onAction,
  onWorkingChange,
  onCreatedPathsChange,
  onCreatedPursuitsChange,
  sendOverride,
  transformSend,
  onUserSend,
  renderMessage: hostRender,
  trailingContent,
  typingIndicator,
  footer,
  hideHeader,
  overlayHeader,
  headerPill,
  headerActions,
  composerPrefill,
  pillComposer,
  focusTick,
  passage,
  onPassageCleared,
}: PellochConversationProps) {
  // One options object for the engine, read at each send; a seed's own surface stands in it for
  // the one send that carries the seed.
  const options = useRef<EngineOptions>({});
  options.current.onConversationStarted = onConversationStarted;
  options.current.surface = surface;
  options.current.onAction = onAction;
  if (pursuitId) options.current.pursuitId = pursuitId;
  const chat = useConversationEngine(conversationId, options.current);
  const phone = useMediaQuery(PHONE_QUERY);
  const mail = usePursuitEmailReplies(pursuitId);
  useNotificationSurface(chat.activeConversationId ? surfaceKeys.pelloch(chat.activeConversationId) : null);
  const replyRunning = chat.isAwaitingResponse || chat.isStreaming;
  const shown = visibleMessages(chat.messages, replyRunning);
  const mountFrom = useNewestRowsFirst(
    shown.map((m) => m.id),
    chat.activeConversationId,
  );

  const reportWorking = useRef(onWorkingChange);
  reportWorking.current = onWorkingChange;
  useEffect(() => reportWorking.current?.(replyRunning), [replyRunning]);
  const created = useMemo(() => createdIn(chat.messages), [chat.messages]);
  const createdKey = chat.historyReady ? `${created.paths.join(",")}|${created.pursuits.join(",")}` : null;
  const reportCreated = useRef({ onCreatedPathsChange, onCreatedPursuitsChange, created });
  reportCreated.current = { onCreatedPathsChange, onCreatedPursuitsChange, created };
  useEffect(() => {
    if (createdKey === null) return;
    const { onCreatedPathsChange: paths, onCreatedPursuitsChange: pursuits, created: ids } = reportCreated.current;
    paths?.(ids.paths);
    pursuits?.(ids.pursuits);
  }, [createdKey]);

  // Messages already there when the history loaded show at once; later ones reveal.
  const known = useRef<{ conversation: string | null; ids: Set<string> | null }>({ conversation: null, ids: null });
  if (known.current.conversation !== chat.activeConversationId)
    known.current = { conversation: chat.activeConversationId, ids: null };
  if (known.current.ids === null && chat.historyReady) known.current.ids = new Set(chat.messages.map((m) => m.id));
  const wasKnown = (m: TranscriptMessage) =>
    known.current.ids!.has(m.id) || (!!m.persistedId && known.current.ids!.has(m.persistedId));
  // Older pages loaded later sit before the known messages and are history too.
  let lastKnown = -1;
  if (known.current.ids !== null)
    for (let i = chat.messages.length - 1; i >= 0 && lastKnown < 0; i--) if (wasKnown(chat.messages[i]!)) lastKnown = i;
  const isNew = (m: TranscriptMessage) =>
    known.current.ids !== null && !wasKnown(m) && chat.messages.indexOf(m) > lastKnown;

  // A handed-over prompt goes out once, when its conversation's history is ready.
  const seeded = useRef<string | null>(null);
  useEffect(() => {
    if (!seed || seeded.current === seed.conversationId) return;
    if (chat.activeConversationId !== seed.conversationId || !chat.historyReady) return;
    seeded.current = seed.conversationId;
    // The engine settles the turn's surface before its first wait, so the seed's surface is in
    // place for exactly this send.
    if (seed.surface) options.current.surface = seed.surface;
    void chat.sendMessage(seed.text, seed.attachments ?? []);
    options.current.surface = surface;
    onSeedConsumed?.();
  }, [seed, chat, onSeedConsumed, surface]);

  // What the user sends (the composer, a quick reply, a draft request) goes through the host's hooks.
  const sendAsUser = (text: string, attachments: Attachment[] = []) => {
    onUserSend?.(text);
    return chat.sendMessage(transformSend ? transformSend(text) : text, attachments);
  };
  const overrideAsUser = sendOverride
    ? (text: string) => {
        onUserSend?.(text);
        return sendOverride(transformSend ? transformSend(text) : text);
      }
    : undefined;
  const overridden = !!sendOverride;

  const navigate = useNavigate();
  const [forkState, setForkState] = useState<{
    status: "opening" | "failed";
    message?: string;
    sourceId: string;
  } | null>(null);
  const transcriptRef = useRef<HTMLDivElement | null>(null);
  const [selected, clearSelection] = useMessageSelection(transcriptRef);
  const forkPassage = async (passage: string, sourceId: string) => {
    const active = chat.activeConversationId;
    if (!active) return;
    const problem = forkProblem(passage);
    if (problem) {
      setForkState({ status: "failed", message: problem, sourceId });
      return;
    }
    setForkState({ status: "opening", sourceId });
    const made = await conversationStore.fork(active, passage, sourceId);
    if (!made) {
      setForkState({ status: "failed", message: "Try forking that passage again.", sourceId });
      return;
    }
    setForkState(null);
    storageSet(`${TEXT_DRAFT_PREFIX}${assistantDraftKey(userId, made.id)}.quote`, passage);
    void navigate(`/chat/${encodeURIComponent(made.id)}`);
  };

  const [editing, setEditing] = useState<string | null>(null);
  const [tapped, setTapped] = useState<ReadonlySet<string>>(() => new Set());
  const [offerError, setOfferError] = useState<string | null>(null);
  const [privacyError, setPrivacyError] = useState<string | null>(null);
  // Only whether the field holds text matters here: keystrokes re-render the composer alone.
  const [hasTyped, setHasTyped] = useState(false);
  const onTypedChange = useCallback((text: string) => setHasTyped(!!text.trim()), []);
  const [dismissedReplies, setDismissedReplies] = useState<string | null>(null);
  const [quote, setQuote] = useState<string | null>(null);
  // Each conversation brings back the quote its draft kept (a forked passage, for one).
  const activeId = chat.activeConversationId;
  useEffect(() => {
    setQuote(activeId ? readQuoteDraft(userId, activeId) : null);
  }, [activeId, userId]);
  useEffect(() => {
    if (passage) setQuote(passage);
  }, [passage]);
  const passageCleared = useRef(onPassageCleared);
  passageCleared.current = onPassageCleared;
  const changeQuote = useCallback((next: string | null) => {
    setQuote(next);
    if (next === null) passageCleared.current?.();
  }, []);
  // Another conversation starts with a clean slate around its transcript.
  useEffect(() => {
    setForkState(null);
    setEditing(null);
    setTapped(new Set());
    setOfferError(null);
    setPrivacyError(null);
  }, [activeId]);
  const [prefill, setPrefill] = useState<{ text: string; tick: number } | null>(null);
  useEffect(() => {
    if (composerPrefill) setPrefill((p) => ({ text: composerPrefill.text, tick: (p?.tick ?? 0) + 1 }));
  }, [composerPrefill]);

  // Escape anywhere in the conversation stops a running reply.
  useEffect(() => {
    if (!replyRunning || overridden) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") chat.stopResponse();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [replyRunning, overridden, chat]);

  const scroller = useRef<HTMLDivElement | null>(null);
  const transcriptContent = useRef<HTMLDivElement | null>(null);
  const [far, setFar] = useState(false);
  const older = useRef({ has: chat.hasOlderMessages, loading: chat.isLoadingOlder, load: chat.loadOlderMessages });
  older.current = { has: chat.hasOlderMessages, loading: chat.isLoadingOlder, load: chat.loadOlderMessages };
  // While the opening rows are still mounting, the top is near only because they are not all there.
  const opening = useRef(false);
  opening.current = mountFrom > 0;
  const { onScroll } = useTranscriptScroll(
    scroller,
    transcriptContent,
    useCallback((distance: number, top: number) => {
      setFar(distance > JUMP_DISTANCE_PX);
      // Near the top the older page is asked for; the reading position holds while it renders.
      const page = older.current;
      if (top < 80 && page.has && !page.loading && !opening.current) void page.load();
    }, []),
  );
  const jump = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
    const before = el.scrollTop;
    setTimeout(() => {
      if (el.scrollTop === before) el.scrollTop = el.scrollHeight;
    }, 700);
  }, []);

  const lastReply = lastAssistantIndex(shown);
  const last = shown.at(-1);
  // The empty reply the engine opens for a running turn is shown as the activity row.
  const placeholder =
    replyRunning && last?.role === "assistant" && !last.content.trim() && !(last.tools?.length ?? 0) ? last : null;
  const working = replyRunning ? (last?.role === "assistant" ? last : null) : undefined;
  const activity = working === undefined ? null : activityOf(working);
  const showActivity = activity !== null;
  const proposalsOn = proposalMessageId(shown);
  const waitingPath = replyRunning ? null : awaitedPath(shown);
  const closedCalibrations = useClosedCalibrations(waitingPath);
  const awaiting = replyRunning || (waitingPath && closedCalibrations.has(waitingPath)) ? null : awaitsAnswer(shown);
  const marks = useMemo(() => sectionsOf(shown), [shown]);

  // The viewer's own conversation opens its private widgets and files; until the conversation's
  // record (from the list, else read on its own) and the signed-in user are known they wait as
  // plain chips.
  const record = useConversationStore((s) =>
    activeId ? (s.items.find((x) => x.id === activeId) ?? s.unlistedById[activeId]) : undefined,
  );
  const [lookedUp, setLookedUp] = useState<string | null>(null);
  useEffect(() => {
    if (!activeId || record) return;
    let live = true;
    void conversationStore.loadUnlisted(activeId).finally(() => {
      if (live) setLookedUp(activeId);
    });
    return () => {
      live = false;
    };
  }, [activeId, record]);
  const ownerKnown = !activeId || !!record || lookedUp === activeId;
  const owner = record?.user_id;
  const linkScope = useMemo(
    () => ({
      privateReferences: !activeId ? true : ownerKnown && (userId || !owner) ? !owner || owner === userId : null,
      pursuitId: pursuitId ?? null,
      conversationId: activeId ?? null,
    }),
    [activeId, ownerKnown, owner, userId, pursuitId],
  );
  const send = chat.sendMessage;
  const partHost = useMemo(() => ({ onProposalBuild: (text: string) => void send(text) }), [send]);

  const renderMessage = (m: TranscriptMessage, i: number) => {
    if (m === placeholder) return null;
    const hosted = hostRender?.(m, i);
    if (hosted !== undefined) return <div key={m.id}>{hosted}</div>;
    const card = linkCardOf(m);
    if (card) {
      const to = card.kind === "path-link" ? `/chat/${card.conversationId}` : "/learn";
      const title =
        card.kind === "path-link"
          ? (conversationStore.conversationById(card.conversationId)?.title ?? "Continue in this path")
          : "Open your paths";
      return (
        <Link key={m.id} to={to} data-component="PlanLinkCard" className="block rounded-xl border p-3">
          {title}
        </Link>
      );
    }
    const receipt = receiptOf(shown, i);
    if (receipt) return <ReceiptRow key={m.id} receipt={receipt} />;
    const agentLine = agentLineOf(m);
    if (agentLine) return <AgentLineCard key={m.id} line={agentLine} />;
    if (editing === m.id) {
      return (
        <div key={m.id} data-component="PellochMessage" data-role="user" className="flex justify-end">
          <InlineEditor
            initial={m.content}
            onCancel={() => setEditing(null)}
            onSave={(text) => {
              setEditing(null);
              void chat.editMessage(m.id, text);
            }}
          />
        </div>
      );
    }
    const previousUser = (() => {
      for (let j = i - 1; j >= 0; j--) if (shown[j]!.role === "user") return shown[j]!;
      return null;
    })();
    const canRetry =
      m.role === "assistant" && i === lastReply && !replyRunning && !!previousUser && isStored(previousUser);
    const canEdit = m.role === "user" && !!m.content.trim() && isStored(m) && !replyRunning && !overridden;
    const streamingThis = chat.isStreaming && i === shown.length - 1;
    return (
      <div
        key={m.id}
        data-component="PellochMessage"
        data-role={m.role}
        data-message-id={m.persistedId ?? m.id}
        data-section-id={m.role === "user" ? m.id : undefined}
        data-awaiting-answer={awaiting === m.id ? "true" : undefined}
        className={`group flex flex-col gap-1 ${m.role === "user" ? "items-end" : "items-start"}`}
      >
        <div
          className={
            m.role === "user"
              ? "max-w-[75%] whitespace-pre-wrap rounded-2xl bg-[var(--color-surface-raised)] px-3 py-2"
              : `w-full ${awaiting === m.id ? "rounded-2xl border-l-4 border-[var(--color-border-focus)] pl-3" : ""}`
          }
        >
          <MessageAttachments attachments={m.attachments} onOpen={openAttachment} />
          {m.role === "user" ? (
            <UserMessageBody text={m.content} />
          ) : (
            <>
              <AssistantMessageBody text={m.content} reveal={isNew(m)} streaming={streamingThis} />
              <MessageParts
                message={m}
                showProposals={proposalsOn === m.id}
                streaming={streamingThis}
                host={partHost}
              />
            </>
          )}
        </div>
        {forkState && forkState.sourceId === (m.persistedId ?? m.id) && (
          <div
            role={forkState.status === "failed" ? "alert" : "status"}
            data-component="ForkStatus"
            className="type-label-sm"
          >
            {forkState.status === "opening" ? (
              "Opening a new chat on that passage"
            ) : (
              <>
                <strong>New chat didn&apos;t open</strong> {forkState.message}
              </>
            )}
          </div>
        )}
        <MessageActions
          text={m.content}
          time={m.createdAt}
          pinned={i === lastReply}
          onReply={m.role === "assistant" ? () => setQuote(quoteOf(m.content)) : undefined}
          onEdit={canEdit ? () => setEditing(m.id) : undefined}
          onRetry={canRetry ? () => void chat.retryMessage(m.id) : undefined}
        />
      </div>
    );
  };

  // What a message's row depends on beyond the message itself: a row whose list is unchanged is
  // not drawn again (a streamed token redraws its own reply, not the whole transcript).
  const rowDeps = (m: TranscriptMessage, i: number): readonly unknown[] => [
    m,
    i,
    shown[i + 1],
    m === placeholder,
    hostRender,
    editing === m.id,
    i === lastReply,
    i === lastReply
      ? shown
          .slice(0, i)
          .reverse()
          .find((x) => x.role === "user")
      : null,
    replyRunning,
    overridden,
    chat.isStreaming && i === shown.length - 1,
    awaiting === m.id,
    isNew(m),
    proposalsOn === m.id,
    forkState && forkState.sourceId === (m.persistedId ?? m.id) ? forkState : null,
    partHost,
  ];

  const empty = shown.length === 0 && mail.replies.length === 0;
  // The first send while the home anchor showed tells the host once.
  const anchorShown = useRef(false);
  const anchorUsed = useRef(onHomeAnchorUsed);
  anchorUsed.current = onHomeAnchorUsed;
  useEffect(() => {
    if (empty && !chat.messagesLoading && homeAnchor) anchorShown.current = true;
    else if (!empty && anchorShown.current) {
      anchorShown.current = false;
      anchorUsed.current?.();
    }
  }, [empty, chat.messagesLoading, homeAnchor]);
  // Offers and quick replies show only while nothing else competes for the next message.
  const free = !replyRunning && !overridden && !hasTyped && !quote && chat.queuedMessages.length === 0;
  const offer = offerOf(shown, tapped);
  const replies = quickRepliesOf(shown);
  const showReplies = free && replies !== null && replies.messageId !== dismissedReplies;

  const answer = async (target: Offer, decline: boolean, words?: string) => {
    const active = chat.activeConversationId;
    if (!active) return;
    if (!decline && target.kind !== "join_community" && !(words ?? "").trim()) return;
    setOfferError(null);
    setTapped((t) => new Set(t).add(target.offer_id));
    const changed = !decline && words !== undefined && words !== (target.detail ?? "");
    const failure = await answerOffer(
      target.offer_id,
      active,
      decline ? { decline: true } : { words: changed ? words : undefined },
    );
    if (failure === null) return;
    setTapped((t) => {
      const next = new Set(t);
      next.delete(target.offer_id);
      return next;
    });
    setOfferError(failure);
  };

  const floatingHeader = !hideHeader && (phone || !!overlayHeader);
  const pill = headerPill ? (
    <span data-component="PellochHeaderPill" className="mr-auto rounded-full border px-3 py-0.5 type-label-sm">
      {headerPill}
    </span>
  ) : null;
  const privacyToggle = (
    <ChatPrivacyToggle
      conversationId={chat.activeConversationId}
      loading={chat.messagesLoading}
      onError={setPrivacyError}
    />
  );
  return (
    <MessageLinkScope.Provider value={linkScope}>
      <div
        data-component="PellochConversation"
        data-layout={phone ? "phone" : "wide"}
        className="relative flex h-full min-h-0 flex-col"
      >
        {hideHeader ? null : phone ? (
          <header
            data-component="PellochPhoneHeader"
            className="absolute inset-x-0 top-0 z-10 flex items-center gap-2 bg-[var(--color-surface-floating,transparent)] px-3 py-2 backdrop-blur"
          >
            <button
              type="button"
              aria-label="Show navigation"
              data-affordance-id="pelloch.phone.navigation"
              data-affordance-action="click"
              onClick={() => useRevealStore.getState().reveal()}
            >
              ‹
            </button>
            <PellochFace size={24} label="Pelloch" />
            <span className="flex-1 font-semibold">Pelloch</span>
            {pill}
            {headerActions}
            <Link
              to="/chat?new=1"
              aria-label="New chat"
              data-affordance-id="pelloch.phone.new-chat"
              data-affordance-action="click"
            >
              +
            </Link>
            {privacyToggle}
          </header>
        ) : (
          <header
            data-component="PellochHeader"
            data-overlay={overlayHeader ? "true" : undefined}
            className={`flex items-center justify-end gap-2 px-4 pt-2 ${overlayHeader ? "absolute inset-x-0 top-0 z-10 pb-2 backdrop-blur" : ""}`}
          >
            {pill}
            {headerActions}
            {privacyToggle}
          </header>
        )}
        {selected && (
          <SelectionActions
            selected={selected}
            canFork={!!chat.activeConversationId && !!selected.messageId}
            onAsk={() => {
              setQuote(quoteOf(selected.text));
              window.getSelection()?.removeAllRanges();
              clearSelection();
            }}
            onFork={() => {
              const { text, messageId } = selected;
              window.getSelection()?.removeAllRanges();
              clearSelection();
              void forkPassage(text, messageId);
            }}
          />
        )}
        <div className="relative flex min-h-0 flex-1">
          <div
            ref={(el) => {
              scroller.current = el;
              transcriptRef.current = el;
            }}
            onScroll={onScroll}
            data-component="PellochTranscript"
            className={`relative min-h-0 flex-1 overflow-y-auto px-4 py-3 [overflow-anchor:none] ${floatingHeader ? "pt-14" : ""}`}
          >
            <div
              ref={transcriptContent}
              data-part="transcript-content"
              className="mx-auto w-full max-w-(--container-central-wide)"
            >
              {empty ? (
                chat.messagesLoading ? (
                  <p role="status" className="p-6 text-center opacity-70">
                    Loading messages
                  </p>
                ) : (
                  <div data-component="EmptyConversation" className="flex flex-col items-center gap-4 p-6">
                    {emptyIntro ?? (
                      <>
                        <h2 className="type-heading-sm">{emptyTitle}</h2>
                        <p>{emptyPrompt}</p>
                      </>
                    )}
                    {homeAnchor ?? (
                      <div className="flex flex-wrap justify-center gap-2">
                        {suggestions.map((s, i) => {
                          const [duration, delay, distance] = CHIP_FLOATS[i % CHIP_FLOATS.length]!;
                          // The spoken name holds the words shown, as voice control expects.
                          const shown = s.hint ?? s.label;
                          const told = s.description ? `${s.label} ${s.description}` : s.label;
                          const name = told.includes(shown) ? told : `${told} ${shown}`;
                          return (
                            <button
                              key={s.id}
                              type="button"
                              aria-label={name}
                              title={name}
                              data-affordance-id={`pelloch.suggestion.${suggestionAffordanceId(s)}`}
                              data-affordance-action="click"
                              data-tone={s.tone}
                              style={{
                                ["--float-duration" as string]: `${duration}s`,
                                ["--float-delay" as string]: `${delay}s`,
                                ["--float-distance" as string]: `${distance}px`,
                              }}
                              onClick={() =>
                                setPrefill((p) => ({ text: s.prompt ?? s.label, tick: (p?.tick ?? 0) + 1 }))
                              }
                              className="rounded-full border px-3 py-1"
                            >
                              {s.hint ?? s.label}
                            </button>
                          );
                        })}
                      </div>
                    )}
                  </div>
                )
              ) : (
                <div className="flex flex-col gap-4">
                  {mail.hasOlder && (
                    <div className="flex flex-col items-center gap-1">
                      <button
                        type="button"
                        className="underline"
                        disabled={mail.loadingOlder}
                        onClick={() => void mail.loadOlder()}
                      >
                        Earlier email replies
                      </button>
                      {mail.olderFailed && <p role="alert">{EARLIER_FAILED}</p>}
                    </div>
                  )}
                  {mountedItems(interleave(shown, mail.replies), mountFrom).map((item) =>
                    item.kind === "message" ? (
                      <TranscriptRow
                        key={item.message.id}
                        draw={() => renderMessage(item.message, item.index)}
                        deps={rowDeps(item.message, item.index)}
                      />
                    ) : (
                      <PursuitEmailReply
                        key={`email-${item.reply.id}`}
                        reply={item.reply}
                        onDraft={() => void sendAsUser(draftReplyRequest(item.reply.id))}
                      />
                    ),
                  )}
                </div>
              )}
              {showActivity && (
                <div data-component="PellochActivity" className="mt-3">
                  <ActivityLine activity={activity} onStop={chat.stopResponse} />
                </div>
              )}
              {chat.queuedMessages.map((q) => (
                <div key={q.id} data-component="QueuedMessage" className="mt-2 self-end opacity-50">
                  {q.text}
                </div>
              ))}
              {trailingContent}
              {typingIndicator && (
                <p role="status" data-component="PellochTyping" className="mt-3 opacity-70">
                  Working on this
                </p>
              )}
            </div>
          </div>
          <SectionRail marks={marks} scroller={scroller} />
        </div>
        {far && (
          <div className="flex justify-center">
            <JumpToLatest unseen={false} onJump={jump} />
          </div>
        )}
        <div className="px-4 pb-3">
          {offerError && <ErrorBox title="Not sent">{offerError}</ErrorBox>}
          {privacyError && <ErrorBox title="Privacy not changed">{privacyError}</ErrorBox>}
          {chat.error && !replyRunning && (
            <ErrorBox title={ERROR_TITLE}>
              {chat.error}
              {chat.canResume && (
                <button
                  type="button"
                  className="ml-2 underline"
                  data-affordance-id="pelloch.continue"
                  data-affordance-action="click"
                  onClick={() => void chat.continueResponse()}
                >
                  Continue
                </button>
              )}
            </ErrorBox>
          )}
          {free && offer && (
            <OfferCard
              key={offer.offer_id}
              offer={offer}
              onAccept={(words) => void answer(offer, false, words)}
              onDecline={() => void answer(offer, true)}
            />
          )}
          {showReplies && (
            <div className="mb-2">
              <ReplyOptions
                replies={replies.options}
                onPick={(reply) => void sendAsUser(reply)}
                onDismiss={() => setDismissedReplies(replies.messageId)}
              />
            </div>
          )}
          <AssistantComposer
            onTextChange={onTypedChange}
            userId={userId}
            conversationId={chat.activeConversationId}
            pursuitId={pursuitId}
            send={sendAsUser}
            overrideSend={overrideAsUser}
            quote={quote}
            onQuoteChange={changeQuote}
            allowFiles={allowFiles}
            layout={phone || pillComposer ? "pill" : undefined}
            prefill={prefill}
            focusTick={focusTick}
            onStop={replyRunning && !overridden ? chat.stopResponse : undefined}
            onEditLast={() => {
              if (replyRunning || overridden) return;
              const target = lastEditable(shown);
              if (target) setEditing(target.id);
            }}
          />
          {footer}
        </div>
      </div>
    </MessageLinkScope.Provider>
  );
}
