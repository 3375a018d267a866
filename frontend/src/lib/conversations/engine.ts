/**
 * The conversation engine: one per shown conversation (the chat screen, an assistant dock). It
 * sends the user's messages, streams and applies the replies, recovers turns whose connection
 * broke, follows replies that run on the service without this page, and offers stop, edit,
 * retry and delete. The engines of one page share the conversation store and the send queue, so
 * two views of one conversation never run two turns at once.
 *
 * It is a plain object with `subscribe`/`getSnapshot` (see `useConversationEngine` for React).
 * A send keeps its own live transcript while it runs, so switching away and back shows it; when
 * no send of this engine runs, the transcript is the store's.
 */
import { ApiError } from "../core/api";
import { isStale, onResetAllStores } from "../stores/factory";
import { applyTurnEvent, isEmptyReply } from "./apply-event";
import { applyCompletionEffects, applySettingsEffects, sendEffects, type SendEffects } from "./effects";
import { CONTINUE_PROMPT, failureText, PRIVATE_CHAT_FAILED, turnErrorText, UNANSWERED } from "./error-text";
import {
  BACKGROUND_EVENT,
  CONNECTED_EVENT,
  connectedConcernsPelloch,
  onPageEvent,
  onPageWake,
  pageIsVisible,
  pageIsVisibleAndFocused,
  REPLIES_EVENT,
  TURN_EVENT,
  VOICE_CALL_EVENT,
  type ConnectedSignal,
  type RepliesSignal,
  type TurnSignal,
  type VoiceCallSignal,
} from "./page-signals";
import { isAbort, runResilientTurn } from "./resilient-turn";
import * as queue from "./send-queue";
import { useSendQueue } from "./send-queue";
import {
  fetchBackgroundUpdates,
  fetchMessages,
  fetchTurnState,
  MESSAGE_PAGE_SIZE,
  postBackgroundSeen,
  rewindConversation,
  stopTurn,
  storeMessage,
} from "./service";
import * as store from "./store";
import { useConversationStore } from "./store";
import { lastAssistantText, pageDiffers, rebaseTranscript, spliceServerPage } from "./transcript";
import type { TurnEvent } from "./turn-stream";
import { pathIdOf, turnRequestBody, turnSurface, type Surface } from "./turn-request";
import {
  asToolEntries,
  fromStored,
  localMessageId,
  messageKey,
  type Attachment,
  type Conversation,
  type QueuedSend,
  type TranscriptMessage,
  type TurnState,
} from "./types";

export const REMOTE_POLL_MS = 5_000;
export const SEEN_REPORT_MS = 60_000;
const NEW_CHAT = "";
const STOP_WATCHING = new Set([401, 403, 404]);

export interface EngineOptions {
  /** The host's surface; without one the turn names the chat, a capture or a docked plan. */
  surface?: Surface;
  onAction?: (event: TurnEvent) => void;
  /** Whether a learning path made in the chat docks its plan (default: when the host passed no surface). */
  openCanvasOnCreate?: boolean;
  onConversationStarted?: (conversationId: string) => void;
  /** In a pursuit's dock, background updates come from the pursuit. */
  pursuitId?: string;
}

/** Where this view's own send stands: no send, the message on its way, the reply arriving, or lost and looked for. */
export type TurnPhase = "idle" | "sending" | "streaming" | "recovering";

export interface EngineSnapshot {
  conversations: Conversation[];
  conversationsLoading: boolean;
  conversationsError: string | null;
  activeConversationId: string | null;
  messages: TranscriptMessage[];
  messagesLoading: boolean;
  historyReady: boolean;
  hasOlderMessages: boolean;
  isLoadingOlder: boolean;
  isStreaming: boolean;
  isAwaitingResponse: boolean;
  turnPhase: TurnPhase;
  error: string | null;
  canResume: boolean;
  queuedMessages: QueuedSend[];
  /** Messages the service added on its own that the user has not seen yet. */
  backgroundMessageIds: string[];
}

interface SendRun {
  conversationId: string | null;
  /** The store's transcript the send started from. */
  base: TranscriptMessage[];
  controller: AbortController;
  token: string | null;
  transcript: TranscriptMessage[];
  /** Waiting for the reply's first output. */
  awaiting: boolean;
  phase: Exclude<TurnPhase, "idle">;
  /** The conversation is being deleted: nothing of this run is written back. */
  deleted: boolean;
  /** The message went to the queue after all (the claim was taken meanwhile). */
  queuedAway: boolean;
  stale: () => boolean;
  effects: SendEffects;
}

/** What this engine knows about one conversation besides its messages. */
interface ConversationState {
  error: string | null;
  canResume: boolean;
  stoppedByUser: boolean;
  /** Grows when a local send or a reload starts; an older reload's answer is dropped. */
  activity: number;
  /** The last assistant text of a local send that just finished. */
  finishedText?: string;
  watchStopped: boolean;
  remoteClaim: string | null;
  remoteAwaiting: boolean;
  pollTimer: ReturnType<typeof setTimeout> | null;
  voicePaused: boolean;
  backgroundJoined: string;
  backgroundMessageIds: string[];
  seenPending: Set<string>;
  seenPosted: Set<string>;
}

function freshState(): ConversationState {
  return {
    error: null,
    canResume: false,
    stoppedByUser: false,
    activity: 0,
    watchStopped: false,
    remoteClaim: null,
    remoteAwaiting: false,
    pollTimer: null,
    voicePaused: false,
    backgroundJoined: "",
    backgroundMessageIds: [],
    seenPending: new Set(),
    seenPosted: new Set(),
  };
}

const EMPTY: TranscriptMessage[] = [];
const NO_QUEUE: QueuedSend[] = [];
const NO_IDS: string[] = [];

function sameSnapshot(a: EngineSnapshot, b: EngineSnapshot): boolean {
  return (Object.keys(a) as Array<keyof EngineSnapshot>).every((key) => a[key] === b[key]);
}

export class ConversationEngine {
  private activeId: string | null = null;
  /** Grows whenever the shown conversation changes; answers for an earlier view are dropped. */
  private viewToken = 0;
  private historyReady = true;
  private readonly runs = new Set<SendRun>();
  private newChatRun: SendRun | null = null;
  /** Messages sent in a new chat before its conversation exists; they queue behind the first. */
  private newChatQueue: QueuedSend[] = [];
  private readonly states = new Map<string, ConversationState>();
  private readonly listeners = new Set<() => void>();
  private snapshot: EngineSnapshot | null = null;
  private detachers: Array<() => void> = [];
  private seenTimer: ReturnType<typeof setInterval> | null = null;
  private listedIds = new Set<string>();

  constructor(private options: EngineOptions = {}) {}

  setOptions(options: EngineOptions): void {
    this.options = options;
  }

  // ---- subscription --------------------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): EngineSnapshot => {
    const next = this.buildSnapshot();
    if (this.snapshot && sameSnapshot(this.snapshot, next)) return this.snapshot;
    this.snapshot = next;
    return next;
  };

  private changed(): void {
    for (const listener of this.listeners) listener();
  }

  private buildSnapshot(): EngineSnapshot {
    const s = useConversationStore.getState();
    const id = this.activeId;
    const run = this.shownRun();
    const state = this.states.get(id ?? NEW_CHAT);
    return {
      conversations: s.items,
      conversationsLoading: s.isLoading,
      conversationsError: s.error,
      activeConversationId: id,
      messages: run ? run.transcript : id ? (s.messagesById[id] ?? EMPTY) : EMPTY,
      messagesLoading: !run && !!id && !!s.messagesInflight[id],
      historyReady: !!run || this.historyReady,
      hasOlderMessages: !!id && !!s.messagesHasOlderById[id],
      isLoadingOlder: !!id && !!s.olderInflight[id],
      isStreaming: !!run,
      isAwaitingResponse: run ? run.awaiting : !!state?.remoteAwaiting,
      turnPhase: run?.phase ?? "idle",
      error: state?.error ?? null,
      canResume: state?.canResume ?? false,
      queuedMessages: id ? (useSendQueue.getState().queues[id] ?? NO_QUEUE) : this.newChatQueue,
      backgroundMessageIds: state?.backgroundMessageIds ?? NO_IDS,
    };
  }

  // ---- life ----------------------------------------------------------------------------------

  /** Starts following the page: stores, page events and wake-ups. Safe to call twice. */
  attach(): void {
    if (this.detachers.length > 0) return;
    this.listedIds = new Set(useConversationStore.getState().items.map((c) => c.id));
    this.detachers.push(
      useConversationStore.subscribe((state, previous) => {
        if (state.items !== previous.items) this.listChanged(state.items);
        this.changed();
      }),
      useSendQueue.subscribe(() => this.changed()),
      onResetAllStores(() => this.userChanged()),
      onPageEvent<TurnSignal>(TURN_EVENT, (detail) => this.onTurnSignal(detail)),
      onPageEvent<RepliesSignal>(REPLIES_EVENT, (detail) => this.onReplies(detail)),
      onPageEvent<VoiceCallSignal>(VOICE_CALL_EVENT, (detail) => this.onVoiceCall(detail)),
      onPageEvent<{ conversation_id?: string }>(BACKGROUND_EVENT, (detail) => {
        if (this.activeId && detail?.conversation_id === this.activeId) void this.checkBackground(this.activeId);
      }),
      onPageEvent<ConnectedSignal>(CONNECTED_EVENT, (detail) => {
        if (!this.activeId || !connectedConcernsPelloch(detail)) return;
        void this.askTurnState(this.activeId, "recheck");
        void this.checkBackground(this.activeId);
      }),
      onPageWake((reason) => {
        if (!this.activeId) return;
        void this.askTurnState(this.activeId, "recheck");
        if (reason === "visible") void this.checkBackground(this.activeId);
      }),
    );
    void store.ensureLoaded();
    if (this.activeId) this.startSeenReports();
  }

  /**
   * Stops following the page and lets go of the shown conversation (a later attach opens it
   * again). Sends already running finish and are written to the store.
   */
  detach(): void {
    for (const detach of this.detachers.splice(0)) detach();
    if (this.activeId) this.leave(this.activeId);
    this.activeId = null;
    this.viewToken += 1;
  }

  private userChanged(): void {
    for (const run of this.runs) run.controller.abort();
    this.newChatQueue = [];
    for (const [id] of this.states) this.stopPolling(id);
    this.states.clear();
    this.changed();
  }

  // ---- which conversation is shown -----------------------------------------------------------

  setActiveConversation(id: string | null): void {
    if (id === this.activeId) return;
    if (this.activeId) this.leave(this.activeId);
    this.activeId = id;
    this.viewToken += 1;
    this.historyReady = id === null;
    if (id) this.open(id);
    this.changed();
  }

  selectConversation = (id: string): void => this.setActiveConversation(id);

  startNewChat = (): void => {
    this.states.delete(NEW_CHAT);
    this.setActiveConversation(null);
  };

  private open(id: string): void {
    const token = this.viewToken;
    // A new opening asks the service again, even after it refused to tell earlier.
    this.state(id).watchStopped = false;
    if (this.runFor(id)) {
      // The send's live transcript is what there is to show.
      this.historyReady = true;
    } else {
      void store.ensureMessages(id).finally(() => {
        if (token !== this.viewToken) return;
        this.historyReady = true;
        this.changed();
      });
    }
    void this.askTurnState(id, "open");
    void this.checkBackground(id);
    if (this.detachers.length > 0) this.startSeenReports();
  }

  private leave(id: string): void {
    this.stopPolling(id);
    this.releaseRemote(id);
    if (this.seenTimer) clearInterval(this.seenTimer);
    this.seenTimer = null;
  }

  private state(id: string | null): ConversationState {
    const key = id ?? NEW_CHAT;
    let state = this.states.get(key);
    if (!state) {
      state = freshState();
      this.states.set(key, state);
    }
    return state;
  }

  private runFor(id: string): SendRun | undefined {
    for (const run of this.runs) if (run.conversationId === id) return run;
    return undefined;
  }

  private shownRun(): SendRun | undefined {
    return this.activeId ? this.runFor(this.activeId) : (this.newChatRun ?? undefined);
  }

  private shownTranscript(): TranscriptMessage[] {
    return this.getSnapshot().messages;
  }

  // ---- sending -------------------------------------------------------------------------------

  /** Sends a message; answers the conversation it went to (queued or sent), or null. */
  sendMessage = async (text: string, attachments: Attachment[] = []): Promise<string | null> => {
    const trimmed = text.trim();
    if (!trimmed && attachments.length === 0) return null;
    const id = this.activeId;
    if (!id && this.newChatRun) {
      this.newChatQueue = [...this.newChatQueue, { id: localMessageId("user"), text: trimmed, attachments }];
      this.changed();
      return null;
    }
    if (!id) return this.runSend(null, null, trimmed, attachments);
    const token = queue.claim(id);
    if (!token) {
      queue.enqueue(id, { id: localMessageId("user"), text: trimmed, attachments });
      return id;
    }
    return this.runSend(id, token, trimmed, attachments);
  };

  /** "Continue" under a turn that could resume. */
  continueResponse = (): Promise<string | null> => this.sendMessage(CONTINUE_PROMPT);

  private async runSend(
    conversationId: string | null,
    token: string | null,
    text: string,
    attachments: Attachment[],
  ): Promise<string | null> {
    let id = conversationId;
    const now = new Date().toISOString();
    const user: TranscriptMessage = {
      id: localMessageId("user"),
      role: "user",
      content: text,
      createdAt: now,
      attachments,
    };
    const reply: TranscriptMessage = {
      id: localMessageId("assistant"),
      role: "assistant",
      content: "",
      createdAt: now,
    };
    const before = id ? (useConversationStore.getState().messagesById[id] ?? EMPTY) : EMPTY;
    const run: SendRun = {
      conversationId: id,
      base: before,
      controller: new AbortController(),
      token,
      transcript: [...before, user, reply],
      awaiting: true,
      phase: "sending",
      deleted: false,
      queuedAway: false,
      stale: isStale(),
      effects: sendEffects({ settings: true, openDock: this.options.openCanvasOnCreate ?? !this.options.surface }),
    };
    this.runs.add(run);
    if (!id) this.newChatRun = run;
    const state = this.state(id);
    Object.assign(state, { error: null, canResume: false, stoppedByUser: false, finishedText: undefined });
    state.activity += 1;
    this.changed();

    let createdTitle: string | null = null;
    try {
      if (!id) {
        const asked = useConversationStore.getState().pendingPrivate;
        const created = await store.create(text || "New chat", { memoryPrivate: asked });
        this.throwIfEnded(run);
        if (created) {
          id = created.id;
          createdTitle = created.title;
        } else if (asked) {
          run.transcript = [...before];
          this.state(null).error = PRIVATE_CHAT_FAILED;
          return null;
        } else {
          id = await store.ensureGeneral();
          this.throwIfEnded(run);
          if (!id) throw new Error("");
          run.base = useConversationStore.getState().messagesById[id] ?? EMPTY;
          run.transcript = [...run.base, user, reply];
        }
        this.adoptNewChat(run, id);
        const claimed = queue.claim(id);
        if (!claimed) queue.enqueue(id, { id: user.id, text, attachments });
        // What was sent while the conversation was being made waits behind this message.
        for (const item of this.newChatQueue) queue.enqueue(id, item);
        this.newChatQueue = [];
        if (!claimed) {
          run.queuedAway = true;
          return id;
        }
        run.token = claimed;
      }

      // The surface is the one in place when the send began (a seed sets it for one send).
      const surface = turnSurface(this.options.surface, run.transcript, id);
      // Another tab or window sending in this conversation keeps the message waiting in the
      // shared queue: that page sends it after its own turn, or this one once that page is gone.
      if (!(await queue.holdAcrossTabs(id))) {
        this.throwIfEnded(run);
        queue.enqueue(id, { id: user.id, text, attachments });
        run.queuedAway = true;
        queue.release(id, run.token);
        run.token = null;
        this.followOtherTab(id);
        return id;
      }
      this.throwIfEnded(run);

      const stored = await storeMessage(id, { role: "user", content: text, attachments, path_id: pathIdOf(surface) });
      this.throwIfEnded(run);
      if (stored) {
        run.transcript = run.transcript.map((m) => (m.id === user.id ? { ...m, persistedId: stored.id } : m));
        this.changed();
      }
      const conversation = id;
      const outcome = await runResilientTurn({
        body: turnRequestBody({
          text,
          conversationId: conversation,
          sourceUserMessageId: stored?.id,
          attachments,
          surface,
        }),
        conversationId: conversation,
        sourceUserMessageId: stored?.id,
        signal: run.controller.signal,
        onEvent: (event) => this.applyEvent(run, event),
        onRecovering: () => {
          run.phase = "recovering";
          this.changed();
        },
      });
      if (outcome.kind === "recovered") {
        applySettingsEffects(asToolEntries(outcome.reply.tool_calls));
        run.transcript = spliceServerPage(run.transcript, outcome.page.map(fromStored));
        Object.assign(this.state(id), { error: null, canResume: false });
      }
    } catch (error) {
      if (!isAbort(error) && !run.stale()) {
        if (isEmptyReply(run.transcript[run.transcript.length - 1])) run.transcript = run.transcript.slice(0, -1);
        this.state(run.conversationId).error = turnErrorText(failureText(error));
      }
    } finally {
      this.finishRun(run, createdTitle);
    }
    return id;
  }

  private throwIfEnded(run: SendRun): void {
    if (run.controller.signal.aborted || run.stale()) throw new DOMException("The turn was stopped", "AbortError");
  }

  /** A new chat got its conversation: the run, its error state and (if still shown) the view move to it. */
  private adoptNewChat(run: SendRun, id: string): void {
    run.conversationId = id;
    const pending = this.states.get(NEW_CHAT);
    this.states.delete(NEW_CHAT);
    if (pending) this.states.set(id, pending);
    if (this.newChatRun === run) {
      this.newChatRun = null;
      if (this.activeId === null) this.setActiveConversation(id);
    }
    this.options.onConversationStarted?.(id);
    this.changed();
  }

  private applyEvent(run: SendRun, event: TurnEvent): void {
    if (run.stale()) return;
    const applied = applyTurnEvent(run.transcript, event);
    run.transcript = applied.messages;
    if (run.phase === "sending") run.phase = "streaming";
    if (applied.changed) run.awaiting = false;
    applyCompletionEffects(run.effects, run.conversationId, applied.completed);
    if (applied.action) this.options.onAction?.(applied.action);
    if (applied.error) {
      Object.assign(this.state(run.conversationId), {
        error: turnErrorText(applied.error.text),
        canResume: applied.error.canResume,
      });
    }
    this.changed();
  }

  private finishRun(run: SendRun, createdTitle: string | null): void {
    this.runs.delete(run);
    if (this.newChatRun === run) this.newChatRun = null;
    const id = run.conversationId;
    if (isEmptyReply(run.transcript[run.transcript.length - 1])) run.transcript = run.transcript.slice(0, -1);
    const writeBack = id && !run.deleted && !run.queuedAway && !run.stale();
    if (writeBack) {
      store.bumpToTop(id);
      // The history may have arrived while the send ran (it started before the first page did).
      const now = useConversationStore.getState().messagesById[id];
      if (now && now !== run.base) run.transcript = rebaseTranscript(now, run.base, run.transcript);
      store.setMessages(id, run.transcript);
      const replyText = lastAssistantText(run.transcript);
      this.state(id).finishedText = replyText;
      if (createdTitle !== null && replyText) void store.generateTitle(id, createdTitle);
    }
    if (id && run.token) this.handOn(id, run.token, run.deleted || run.stale());
    this.changed();
  }

  /** Passes a held claim to the conversation's next queued message, or releases it. */
  private handOn(id: string, token: string, releaseOnly = false): void {
    const next = releaseOnly ? undefined : queue.takeNext(id);
    if (!next) {
      queue.release(id, token);
      return;
    }
    void this.runSend(id, token, next.text, next.attachments);
  }

  private drainQueue(id: string): void {
    if (queue.queued(id).length === 0) return;
    const token = queue.claim(id);
    if (!token) return;
    void queue.holdAcrossTabs(id).then((held) => {
      if (held) {
        this.handOn(id, token);
        return;
      }
      queue.release(id, token);
      this.followOtherTab(id);
    });
  }

  /** Once the other tab's sends in the conversation are over, shows them and sends what is left. */
  private followOtherTab(id: string): void {
    const token = this.viewToken;
    queue.whenFreeAcrossTabs(id, () => {
      if (token === this.viewToken && this.activeId === id) void this.reload(id);
    });
  }

  // ---- stop, edit, retry, delete -------------------------------------------------------------

  stopResponse = (): void => {
    const id = this.activeId;
    const run = this.shownRun();
    if (!id && !run) return;
    this.state(id).stoppedByUser = true;
    if (id) {
      stopTurn(id).catch((error: unknown) => console.warn("[Pelloch] Stopping the reply failed:", error));
    }
    run?.controller.abort();
  };

  /** Rewinds the conversation to before a stored user message and sends the new text instead. */
  editMessage = async (messageId: string, text: string): Promise<void> => {
    const id = this.activeId;
    const trimmed = text.trim();
    if (!id || !trimmed || this.runFor(id)) return;
    const transcript = this.shownTranscript();
    const message = transcript.find((m) => m.id === messageId || m.persistedId === messageId);
    if (!message || message.role !== "user" || !message.persistedId) return;
    // Holding the claim through the rewind makes a send made meanwhile queue behind the edit.
    const token = queue.claim(id);
    if (!token) return;
    const stale = isStale();
    try {
      await rewindConversation(id, message.persistedId);
    } catch (error) {
      if (!stale()) {
        this.state(id).error = turnErrorText(failureText(error));
        this.changed();
      }
      this.handOn(id, token, stale());
      return;
    }
    if (stale()) {
      queue.release(id, token);
      return;
    }
    const held = useConversationStore.getState().messagesById[id] ?? transcript;
    const cut = held.findIndex((m) => messageKey(m) === message.persistedId);
    store.setMessages(id, cut >= 0 ? held.slice(0, cut) : held);
    await this.runSend(id, token, trimmed, message.attachments ?? []);
  };

  /** Sends again the last user message before the given one. */
  retryMessage = async (messageId: string): Promise<void> => {
    const transcript = this.shownTranscript();
    const at = transcript.findIndex((m) => m.id === messageId || m.persistedId === messageId);
    for (let i = at - 1; i >= 0; i -= 1) {
      const message = transcript[i]!;
      if (message.role === "user") return this.editMessage(message.id, message.content);
    }
  };

  deleteConversation = async (id: string): Promise<boolean> => {
    for (const run of this.runs) {
      if (run.conversationId !== id) continue;
      run.deleted = true;
      run.controller.abort();
    }
    this.stopPolling(id);
    this.releaseRemote(id);
    const removed = await store.remove(id);
    if (removed) {
      queue.clearQueue(id);
      this.states.delete(id);
    }
    this.changed();
    return removed;
  };

  loadOlderMessages = (): Promise<void> => (this.activeId ? store.loadOlderMessages(this.activeId) : Promise.resolve());

  // ---- turns that run on the service ---------------------------------------------------------

  /**
   * Asks the service how the conversation's turn stands. At open an idle conversation sends what
   * waited in the queue; later asks reload it, so a reply finished elsewhere shows up.
   */
  private async askTurnState(id: string, reason: "open" | "poll" | "recheck"): Promise<void> {
    const state = this.state(id);
    if (state.watchStopped) return;
    const token = this.viewToken;
    const stale = isStale();
    const current = () => !stale() && token === this.viewToken && this.activeId === id;
    let answer;
    try {
      answer = await fetchTurnState(id);
    } catch (error) {
      if (!current()) return;
      if (error instanceof ApiError && STOP_WATCHING.has(error.status)) {
        this.stopWatching(id);
        return;
      }
      this.schedulePoll(id);
      return;
    }
    // While this engine's own send runs, its stream speaks for the turn.
    if (!current() || this.runFor(id)) return;
    if (answer.active) {
      state.error = null;
      if (answer.job_id && answer.progress) this.showProgress(id, answer.job_id, answer.progress);
      this.holdRemote(id);
      this.schedulePoll(id);
      this.changed();
      return;
    }
    const following = state.remoteClaim !== null || state.remoteAwaiting;
    if (answer.unanswered) Object.assign(state, { canResume: true, error: UNANSWERED });
    this.stopPolling(id);
    if (reason === "open" && !following) {
      this.changed();
      this.drainQueue(id);
      return;
    }
    await this.reload(id);
  }

  private showProgress(id: string, jobId: string, progress: NonNullable<TurnState["progress"]>): void {
    const message: TranscriptMessage = {
      id: jobId,
      role: "assistant",
      content: typeof progress.content === "string" ? progress.content : "",
      tools: asToolEntries(progress.tools),
      intent: typeof progress.intent === "string" ? progress.intent : undefined,
    };
    const held = useConversationStore.getState().messagesById[id] ?? EMPTY;
    const at = held.findIndex((m) => m.id === jobId);
    store.setMessages(id, at >= 0 ? held.map((m, i) => (i === at ? { ...m, ...message } : m)) : [...held, message]);
  }

  private holdRemote(id: string): void {
    const state = this.state(id);
    state.remoteAwaiting = true;
    if (!state.remoteClaim) state.remoteClaim = queue.claim(id);
  }

  private releaseRemote(id: string): void {
    const state = this.states.get(id);
    if (!state) return;
    state.remoteAwaiting = false;
    if (state.remoteClaim) queue.release(id, state.remoteClaim);
    state.remoteClaim = null;
  }

  private schedulePoll(id: string): void {
    const state = this.state(id);
    if (state.pollTimer || state.watchStopped) return;
    state.pollTimer = setTimeout(() => {
      state.pollTimer = null;
      if (this.activeId !== id || state.watchStopped) return;
      // Hidden pages and voice calls do not poll; becoming visible or the call's end asks again.
      if (!pageIsVisible() || state.voicePaused) return;
      void this.askTurnState(id, "poll");
    }, REMOTE_POLL_MS);
  }

  private stopPolling(id: string): void {
    const state = this.states.get(id);
    if (state?.pollTimer) clearTimeout(state.pollTimer);
    if (state) state.pollTimer = null;
  }

  private stopWatching(id: string): void {
    this.stopPolling(id);
    this.releaseRemote(id);
    this.state(id).watchStopped = true;
    this.changed();
  }

  /** Takes the conversation's first page from the service and shows it if it differs. */
  private async reload(id: string): Promise<void> {
    const state = this.state(id);
    if (state.voicePaused) return;
    state.activity += 1;
    const activity = state.activity;
    const token = this.viewToken;
    const stale = isStale();
    const current = () => !stale() && token === this.viewToken && state.activity === activity && !this.runFor(id);
    let page;
    try {
      page = await fetchMessages(id, { limit: MESSAGE_PAGE_SIZE });
    } catch (error) {
      console.warn("[Pelloch] Reloading the conversation failed:", error);
      if (current()) this.schedulePoll(id);
      return;
    }
    if (!current()) return;
    const fetched = page.map(fromStored);
    const local = useConversationStore.getState().messagesById[id] ?? EMPTY;
    // Right after a local send the stored copy differs only in ids; swapping it in would redraw the reply.
    const justSent = state.finishedText !== undefined && state.finishedText === lastAssistantText(fetched);
    const next = !justSent && pageDiffers(local, fetched) ? spliceServerPage(local, fetched) : local;
    store.acceptFirstPage(id, page, next);
    state.finishedText = undefined;
    this.releaseRemote(id);
    const last = next[next.length - 1];
    if (last?.role === "user" && !state.stoppedByUser) Object.assign(state, { canResume: true, error: UNANSWERED });
    else if (last?.role === "assistant") Object.assign(state, { canResume: false, error: null });
    this.changed();
    this.drainQueue(id);
  }

  private onTurnSignal(detail: TurnSignal | undefined): void {
    const id = this.activeId;
    if (!id || detail?.conversation_id !== id) return;
    if (detail.status === "started") {
      if (this.runFor(id)) return;
      this.state(id).remoteAwaiting = true;
      this.changed();
      void this.askTurnState(id, "poll");
      return;
    }
    void this.reload(id);
  }

  private onVoiceCall(detail: VoiceCallSignal | undefined): void {
    const id = this.activeId;
    if (!id || detail?.conversation_id !== id) return;
    const state = this.state(id);
    if (detail.status === "started") {
      state.voicePaused = true;
      this.stopPolling(id);
    } else if (detail.status === "ended") {
      state.voicePaused = false;
      if (detail.continuation === true) state.remoteAwaiting = true;
      this.schedulePoll(id);
    }
    this.changed();
  }

  private onReplies(detail: RepliesSignal | undefined): void {
    const id = this.activeId;
    if (!id || detail?.conversation_id !== id || typeof detail.message_id !== "string") return;
    const messageId = detail.message_id;
    const offer = (m: TranscriptMessage): TranscriptMessage => {
      if (m.id !== messageId && m.persistedId !== messageId) return m;
      const tools = [...(m.tools ?? [])];
      const at = tools.findIndex((t) => t.tool === "offer_replies");
      const entry = { tool: "offer_replies", status: "completed", ...(at >= 0 ? tools[at] : {}) };
      const updated = { ...entry, status: "completed", data: { ...(entry.data ?? {}), options: detail.options } };
      if (at >= 0) tools[at] = updated;
      else tools.push(updated);
      return { ...m, tools };
    };
    const run = this.runFor(id);
    if (run) run.transcript = run.transcript.map(offer);
    const held = useConversationStore.getState().messagesById[id];
    if (held) store.setMessages(id, held.map(offer));
    this.changed();
  }

  /** A send whose conversation left the list (deleted elsewhere) stops. */
  private listChanged(items: Conversation[]): void {
    const now = new Set(items.map((c) => c.id));
    const unlisted = useConversationStore.getState().unlistedById;
    for (const run of this.runs) {
      const id = run.conversationId;
      if (id && this.listedIds.has(id) && !now.has(id) && !unlisted[id]) run.controller.abort();
    }
    this.listedIds = now;
  }

  // ---- background updates --------------------------------------------------------------------

  private async checkBackground(id: string): Promise<void> {
    const phase = this.runFor(id)?.phase;
    if (phase === "streaming" || phase === "recovering") return;
    this.reportSeen(id);
    const state = this.state(id);
    const token = this.viewToken;
    const stale = isStale();
    let updates;
    try {
      updates = await fetchBackgroundUpdates(id, this.options.pursuitId);
    } catch (error) {
      console.warn("[Pelloch] Background updates failed:", error);
      return;
    }
    if (stale() || token !== this.viewToken) return;
    state.backgroundMessageIds = updates.map((u) => u.message_id);
    const joined = updates.map((u) => u.id).join(",");
    if (joined !== state.backgroundJoined) {
      state.backgroundJoined = joined;
      if (joined) void store.refreshMessages(id, { preserveHistory: true });
    }
    this.changed();
  }

  /** The view saw at least half of a background update's message while the page was in front. */
  markBackgroundSeen = (messageId: string): void => {
    const id = this.activeId;
    if (!id || !pageIsVisibleAndFocused()) return;
    const state = this.state(id);
    if (state.seenPosted.has(messageId) || !state.backgroundMessageIds.includes(messageId)) return;
    state.seenPending.add(messageId);
    this.reportSeen(id);
  };

  private reportSeen(id: string): void {
    if (!pageIsVisibleAndFocused()) return;
    const state = this.state(id);
    const ids = [...state.seenPending];
    state.seenPending.clear();
    for (const messageId of ids) state.seenPosted.add(messageId);
    postBackgroundSeen(id, ids, this.options.pursuitId).catch((error: unknown) =>
      console.warn("[Pelloch] Reporting seen updates failed:", error),
    );
  }

  private startSeenReports(): void {
    if (this.seenTimer) clearInterval(this.seenTimer);
    this.seenTimer = setInterval(() => {
      if (this.activeId) this.reportSeen(this.activeId);
    }, SEEN_REPORT_MS);
  }
}
