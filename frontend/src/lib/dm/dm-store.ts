/**
 * The threads of direct-message conversations: their messages in order, sends (over the socket
 * first, confirmed within 2,000 ms, else once over HTTP), read marks through a coalescer, the
 * peer's read times for receipts, and who is typing. Live frames of the realtime socket update it.
 */
import type { RealtimeFrame } from "../core/realtime-source";
import { encodePathSegment } from "../core/api-path";
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import { dmRequest } from "../core/dm-api";
import { readCached, writeCached } from "../stores/local-cache";
import { dmFileKind } from "./attachments";
import {
  mergePage,
  pageOverlaps,
  pendingMessage,
  placeMessage,
  quoteOf,
  sameMessage,
  timeOf,
  toggledReaction,
  type DmMessage,
} from "./messages";
import { ReadCoalescer } from "./read-marks";
import { SendQueues } from "./send-queue";
import { IncomingTyping } from "./typing";

export const DM_PAGE_SIZE = 50;
/** Conversations whose messages stay in memory; the open one is never let go. */
export const KEEP_DM_THREADS = 24;
/** The local cache of threads: 8 conversations of at most 150,000 characters. */
const CACHE_KIND = "dm";
const CACHE_KEEP = 8;
const CACHE_MAX_CHARS = 150_000;
/** Quotes look this many pages back for the message they quote. */
export const QUOTE_SEARCH_PAGES = 20;

/** Deleted message ids remembered per conversation, so a stale page cannot bring them back. */
const KEEP_DELETED_IDS = 500;

export interface DmThreadsState {
  messages: Record<string, DmMessage[]>;
  /** Whether older messages than the shown ones exist, by conversation. */
  hasOlder: Record<string, boolean>;
  /** The newest read time the peer's read frames reported, by conversation. */
  peerReadAt: Record<string, string>;
  /** Users typing, by conversation. */
  typing: Record<string, string[]>;
  /** Whether a read of the conversation's messages runs. */
  loading: Record<string, boolean>;
  /** Why the last read of a conversation failed, by conversation. */
  loadError: Record<string, string | null>;
  /** Thread replies by parent message id, oldest first. */
  replies: Record<string, DmMessage[]>;
  repliesHasOlder: Record<string, boolean>;
}

/** The files of a send, with the data URLs of their pictures. */
export interface DmOutgoingFile {
  file: File;
  preview: string | null;
}

export interface DmSocket {
  sendConfirmed(frame: RealtimeFrame & { client_message_id: string }): Promise<boolean>;
}

export interface DmRequester {
  <T>(
    path: string,
    options?: { method?: string; json?: unknown; body?: FormData; onUploadProgress?: (fraction: number) => void },
  ): Promise<T | undefined>;
}

const GENERIC_FAILURES = new Set(["dm request failed", "request failed", "failed to send", "failed to send message"]);

/** The reason shown under a failed send, or undefined for none. */
export function sendFailureReason(error: unknown, online: boolean): string | undefined {
  if (!online || error instanceof TypeError) return "You're offline.";
  const text = error instanceof Error ? error.message.trim() : "";
  if (!text || GENERIC_FAILURES.has(text.toLowerCase())) return undefined;
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

const conversationPath = (id: string) => `/conversations/${encodePathSegment(id)}`;

/** The error text of a failed read: offline, else the generic text. */
export function loadFailureText(online: boolean): string {
  return online
    ? "Couldn't load messages. Try again in a moment."
    : "You're offline. Messages will load when you're back.";
}

export function createDmThreads(deps: {
  socket: DmSocket;
  request?: DmRequester;
  isOnline?: () => boolean;
  /** The signed-in user, whose local cache the threads use (none: no cache). */
  viewer?: () => string | null;
}) {
  const request: DmRequester = deps.request ?? ((path, options) => dmRequest(path, options));
  const isOnline = deps.isOnline ?? (() => typeof navigator === "undefined" || navigator.onLine);
  const viewer = deps.viewer ?? (() => null);
  const store = createStore<DmThreadsState>(() => ({
    messages: {},
    hasOlder: {},
    peerReadAt: {},
    typing: {},
    loading: {},
    loadError: {},
    replies: {},
    repliesHasOlder: {},
  }));
  /** Files of sends in progress by client message id, until the send completes. */
  const outgoingFiles = new Map<string, DmOutgoingFile[]>();
  /** Reads running by key, and whether another was asked for meanwhile. */
  const reads = new Map<string, { run: Promise<void>; again: boolean }>();
  /** Conversations in the order their messages were last read; the oldest beyond the bound go. */
  const held: string[] = [];
  let openConversation: string | null = null;
  const deleted = new Map<string, Set<string>>();
  /** When each shown message last changed on this page (an edit), by message id. */
  const localChanges = new Map<string, number>();
  const queues = new SendQueues();
  const coalescers = new Map<string, ReadCoalescer>();
  const typers = new Map<string, IncomingTyping>();
  onResetAllStores(() => {
    outgoingFiles.clear();
    reads.clear();
    held.length = 0;
    deleted.clear();
    localChanges.clear();
    coalescers.clear();
    for (const t of typers.values()) t.clear();
    typers.clear();
  });

  const place = (conversationId: string, message: DmMessage) =>
    store.setState((s) => ({
      messages: { ...s.messages, [conversationId]: placeMessage(s.messages[conversationId] ?? [], message) },
    }));

  const typingOf = (conversationId: string) => {
    let t = typers.get(conversationId);
    if (!t) {
      t = new IncomingTyping((users) => store.setState((s) => ({ typing: { ...s.typing, [conversationId]: users } })));
      typers.set(conversationId, t);
    }
    return t;
  };

  const deletedIn = (conversationId: string) => {
    let set = deleted.get(conversationId);
    if (!set) deleted.set(conversationId, (set = new Set()));
    return set;
  };

  /** Quotes of deleted messages show as deleted quotes. */
  const withDeletedQuotes = (list: DmMessage[], gone: ReadonlySet<string>): DmMessage[] =>
    list.map((m) =>
      m.reply_to_message_id && gone.has(m.reply_to_message_id) && m.reply_to && typeof m.reply_to === "object"
        ? { ...m, reply_to: { ...m.reply_to, deleted: true } }
        : m,
    );

  function remove(conversationId: string, messageId: string) {
    const set = deletedIn(conversationId);
    set.add(messageId);
    while (set.size > KEEP_DELETED_IDS) set.delete(set.values().next().value!);
    store.setState((s) => ({
      messages: {
        ...s.messages,
        [conversationId]: withDeletedQuotes(
          (s.messages[conversationId] ?? []).filter((m) => m.id !== messageId),
          set,
        ),
      },
    }));
  }

  /** Runs one read per key at a time; one asked for while it runs runs once more after it. */
  function shared(key: string, read: () => Promise<void>): Promise<void> {
    const running = reads.get(key);
    if (running) {
      running.again = true;
      return running.run;
    }
    const entry = { run: Promise.resolve(), again: false };
    entry.run = (async () => {
      try {
        do {
          entry.again = false;
          await read();
        } while (entry.again);
      } finally {
        reads.delete(key);
      }
    })();
    reads.set(key, entry);
    return entry.run;
  }

  /** Keeps the messages of the most recently read conversations (and the open one). */
  function hold(conversationId: string) {
    const at = held.indexOf(conversationId);
    if (at >= 0) held.splice(at, 1);
    held.push(conversationId);
    const gone: string[] = [];
    for (let i = 0; held.length - gone.length > KEEP_DM_THREADS && i < held.length; i++)
      if (held[i] !== openConversation) gone.push(held[i]!);
    if (gone.length === 0) return;
    for (const id of gone) held.splice(held.indexOf(id), 1);
    store.setState((s) => {
      const messages = { ...s.messages };
      for (const id of gone) delete messages[id];
      return { messages };
    });
  }

  const setLoading = (conversationId: string, loading: boolean, error: string | null = null) =>
    store.setState((s) => ({
      loading: { ...s.loading, [conversationId]: loading },
      loadError: { ...s.loadError, [conversationId]: error },
    }));

  /** Reads the newest page and merges it into what is shown (the cached thread first). */
  async function readNewest(conversationId: string): Promise<void> {
    const stale = isStale();
    const startedAt = Date.now();
    const user = viewer();
    if (!store.getState().messages[conversationId]) {
      const cached = readCached<DmMessage[]>(user, CACHE_KIND, conversationId);
      if (Array.isArray(cached) && cached.length > 0)
        store.setState((s) => ({ messages: { ...s.messages, [conversationId]: cached } }));
    }
    setLoading(conversationId, true, store.getState().loadError[conversationId] ?? null);
    let page: DmMessage[] | undefined;
    try {
      page = await request<DmMessage[]>(`${conversationPath(conversationId)}/messages?limit=${DM_PAGE_SIZE}`);
    } catch (error) {
      if (stale()) return;
      console.warn("[DM] Loading messages failed:", error);
      setLoading(conversationId, false, loadFailureText(isOnline()));
      return;
    }
    if (stale()) return;
    if (!Array.isArray(page)) {
      setLoading(conversationId, false, loadFailureText(isOnline()));
      return;
    }
    const s = store.getState();
    const shown = s.messages[conversationId] ?? [];
    const gone = deletedIn(conversationId);
    const merged = withDeletedQuotes(
      mergePage(shown, page, {
        deleted: gone,
        changedLocallySinceRequest: (m) => (localChanges.get(m.id) ?? 0) >= startedAt,
      }),
      gone,
    );
    const full = page.length >= DM_PAGE_SIZE;
    const hasOlder = shown.length > 0 && pageOverlaps(shown, page) ? (s.hasOlder[conversationId] ?? full) : full;
    store.setState((now) => ({
      messages: { ...now.messages, [conversationId]: merged },
      hasOlder: { ...now.hasOlder, [conversationId]: hasOlder },
      loading: { ...now.loading, [conversationId]: false },
      loadError: { ...now.loadError, [conversationId]: null },
    }));
    hold(conversationId);
    writeCached(
      user,
      CACHE_KIND,
      conversationId,
      merged.filter((m) => !m.delivery_status).slice(-DM_PAGE_SIZE),
      CACHE_KEEP,
      CACHE_MAX_CHARS,
    );
  }

  const load = (conversationId: string) => shared(`messages:${conversationId}`, () => readNewest(conversationId));

  /** Reads the page before the oldest shown message. */
  function loadOlder(conversationId: string): Promise<void> {
    return shared(`older:${conversationId}`, async () => {
      const stale = isStale();
      const oldest = (store.getState().messages[conversationId] ?? []).find((m) => !m.delivery_status);
      if (!oldest || store.getState().hasOlder[conversationId] === false) return;
      const page = await request<DmMessage[]>(
        `${conversationPath(conversationId)}/messages?limit=${DM_PAGE_SIZE}&before_message_id=${encodeURIComponent(oldest.id)}`,
      );
      if (stale() || !Array.isArray(page)) return;
      const gone = deletedIn(conversationId);
      store.setState((s) => {
        let list = s.messages[conversationId] ?? [];
        for (const m of page) if (!gone.has(m.id)) list = placeMessage(list, m);
        return {
          messages: { ...s.messages, [conversationId]: withDeletedQuotes(list, gone) },
          hasOlder: { ...s.hasOlder, [conversationId]: page.length >= DM_PAGE_SIZE },
        };
      });
    });
  }

  /**
   * Loads older pages (at most 20) until the quoted message is shown. False when it never came;
   * a failed read throws.
   */
  async function findQuoted(conversationId: string, messageId: string): Promise<boolean> {
    const shown = () => (store.getState().messages[conversationId] ?? []).some((m) => m.id === messageId);
    for (let page = 0; !shown() && page < QUOTE_SEARCH_PAGES; page++) {
      if (store.getState().hasOlder[conversationId] === false) break;
      const before = (store.getState().messages[conversationId] ?? []).length;
      await loadOlder(conversationId);
      if ((store.getState().messages[conversationId] ?? []).length === before) break;
    }
    return shown();
  }

  const placeReply = (parentId: string, reply: DmMessage) =>
    store.setState((s) => ({ replies: { ...s.replies, [parentId]: placeMessage(s.replies[parentId] ?? [], reply) } }));

  /** Replaces a parent message where it is shown. */
  const replaceParent = (conversationId: string, parent: DmMessage | undefined) => {
    if (!parent || typeof parent.id !== "string") return;
    if ((store.getState().messages[conversationId] ?? []).some((m) => m.id === parent.id))
      place(conversationId, parent);
  };

  /** Reads a message's newest replies, or with `older` the page before the oldest delivered one. */
  function loadReplies(conversationId: string, parentId: string, older = false): Promise<void> {
    return shared(`replies:${parentId}:${older ? "older" : "newest"}`, async () => {
      const stale = isStale();
      let query = `limit=${DM_PAGE_SIZE}`;
      if (older) {
        const oldest = (store.getState().replies[parentId] ?? []).find((m) => !m.delivery_status);
        if (!oldest) return;
        query += `&before_message_id=${encodeURIComponent(oldest.id)}`;
      }
      const page = await request<DmMessage[]>(
        `${conversationPath(conversationId)}/messages/${encodePathSegment(parentId)}/replies?${query}`,
      );
      if (stale() || !Array.isArray(page)) return;
      const gone = deletedIn(conversationId);
      store.setState((s) => {
        let list = (s.replies[parentId] ?? []).filter((m) => !gone.has(m.id));
        for (const m of page) if (!gone.has(m.id)) list = placeMessage(list, m);
        return {
          replies: { ...s.replies, [parentId]: list },
          repliesHasOlder: { ...s.repliesHasOlder, [parentId]: page.length >= DM_PAGE_SIZE },
        };
      });
    });
  }

  const failed = (message: DmMessage, error: unknown): DmMessage => {
    console.error("DM send failed:", error);
    return {
      ...message,
      delivery_status: "failed",
      delivery_error: sendFailureReason(error, isOnline()),
      upload_progress: undefined,
    };
  };

  /** Pictures sent stay shown from their local previews until the service's copies load. */
  const withPreviews = (stored: DmMessage, files: DmOutgoingFile[] | undefined): DmMessage =>
    files && files.length > 0
      ? {
          ...stored,
          local_attachment_previews: files.map((f) => f.preview),
          local_attachment_kinds: files.map((f) => dmFileKind(f.file) ?? "file"),
        }
      : stored;

  function formOf(message: DmMessage, files: DmOutgoingFile[], withQuote: boolean): FormData {
    const form = new FormData();
    form.append("body", message.body ?? "");
    form.append("client_message_id", message.client_message_id!);
    if (withQuote && message.reply_to_message_id) form.append("reply_to_message_id", message.reply_to_message_id);
    for (const f of files) form.append("files", f.file, f.file.name);
    return form;
  }

  async function deliver(message: DmMessage): Promise<void> {
    const conversationId = message.conversation_id!;
    const clientMessageId = message.client_message_id!;
    const files = outgoingFiles.get(clientMessageId) ?? [];
    const overSocket = !message.reply_to_message_id && files.length === 0;
    if (overSocket) {
      const confirmed = await deps.socket.sendConfirmed({
        type: "dm.message.send",
        conversation_id: conversationId,
        body: message.body ?? "",
        client_message_id: clientMessageId,
      });
      if (confirmed) {
        outgoingFiles.delete(clientMessageId);
        return;
      }
    }
    try {
      const base = `${conversationPath(conversationId)}/messages`;
      const stored =
        files.length > 0
          ? await request<DmMessage>(`${base}/media`, {
              method: "POST",
              body: formOf(message, files, true),
              onUploadProgress: (fraction) => place(conversationId, { ...message, upload_progress: fraction }),
            })
          : await request<DmMessage>(base, {
              method: "POST",
              json: {
                body: message.body ?? "",
                client_message_id: clientMessageId,
                reply_to_message_id: message.reply_to_message_id ?? null,
              },
            });
      if (stored && typeof stored.id === "string") place(conversationId, withPreviews(stored, files));
      outgoingFiles.delete(clientMessageId);
    } catch (error) {
      place(conversationId, failed(message, error));
    }
  }

  async function deliverReply(reply: DmMessage): Promise<void> {
    const conversationId = reply.conversation_id!;
    const parentId = reply.parent_message_id!;
    const clientMessageId = reply.client_message_id!;
    const files = outgoingFiles.get(clientMessageId) ?? [];
    if (files.length === 0) {
      const confirmed = await deps.socket.sendConfirmed({
        type: "dm.thread.reply.send",
        conversation_id: conversationId,
        parent_message_id: parentId,
        body: reply.body ?? "",
        client_message_id: clientMessageId,
      });
      if (confirmed) return;
    }
    try {
      const base = `${conversationPath(conversationId)}/messages/${encodePathSegment(parentId)}/replies`;
      const answer =
        files.length > 0
          ? await request<{ message?: DmMessage; parent_message?: DmMessage }>(`${base}/media`, {
              method: "POST",
              body: formOf(reply, files, false),
              onUploadProgress: (fraction) => placeReply(parentId, { ...reply, upload_progress: fraction }),
            })
          : await request<{ message?: DmMessage; parent_message?: DmMessage }>(base, {
              method: "POST",
              json: { body: reply.body ?? "", client_message_id: clientMessageId },
            });
      if (answer?.message && typeof answer.message.id === "string")
        placeReply(parentId, withPreviews(answer.message, files));
      replaceParent(conversationId, answer?.parent_message);
      outgoingFiles.delete(clientMessageId);
    } catch (error) {
      placeReply(parentId, failed(reply, error));
    }
  }

  const messagePath = (conversationId: string, messageId: string) =>
    `${conversationPath(conversationId)}/messages/${encodePathSegment(messageId)}`;

  /** Finds a message of a conversation, top-level or a reply. */
  function findMessage(conversationId: string, messageId: string): DmMessage | undefined {
    const s = store.getState();
    return (
      (s.messages[conversationId] ?? []).find((m) => m.id === messageId) ??
      Object.values(s.replies)
        .flat()
        .find((m) => m.id === messageId && m.conversation_id === conversationId)
    );
  }

  /** Puts a message back where it belongs: under its parent when it is a reply. */
  const put = (conversationId: string, message: DmMessage) =>
    message.parent_message_id ? placeReply(message.parent_message_id, message) : place(conversationId, message);

  function removeReply(parentId: string, replyId: string) {
    store.setState((s) => ({
      replies: { ...s.replies, [parentId]: (s.replies[parentId] ?? []).filter((m) => m.id !== replyId) },
    }));
  }

  /** Drops a message everywhere: from the thread, its replies, or from under its parent. */
  function dropMessage(conversationId: string, messageId: string, parentId: string | null) {
    if (parentId) {
      deletedIn(conversationId).add(messageId);
      removeReply(parentId, messageId);
      return;
    }
    remove(conversationId, messageId);
    store.setState((s) => {
      if (!s.replies[messageId]) return {};
      const replies = { ...s.replies };
      delete replies[messageId];
      return { replies };
    });
  }

  return {
    store,
    load,

    loadOlder,
    loadReplies,
    findQuoted,

    /** Reads a conversation unless its messages are here or on their way (a head start). */
    warm(conversationId: string): Promise<void> {
      if (store.getState().messages[conversationId] || reads.has(`messages:${conversationId}`))
        return Promise.resolve();
      return load(conversationId);
    },

    /** The conversation the thread screen shows; its messages are never let go meanwhile. */
    setOpen(conversationId: string | null) {
      openConversation = conversationId;
    },

    /**
     * Shows the message at once and sends it in the conversation's queue: over the socket when
     * it is plain text, else over HTTP (multipart with its files).
     */
    send(
      conversationId: string,
      senderId: string,
      body: string,
      options: { quote?: DmMessage | null; files?: DmOutgoingFile[] } = {},
    ) {
      const message = pendingMessage({
        conversationId,
        senderId,
        body,
        quote: options.quote ? quoteOf(options.quote) : null,
      });
      const files = options.files ?? [];
      if (files.length > 0) {
        outgoingFiles.set(message.client_message_id!, files);
        message.local_attachment_previews = files.map((f) => f.preview);
        message.local_attachment_kinds = files.map((f) => dmFileKind(f.file) ?? "file");
      }
      place(conversationId, message);
      return { message, done: queues.run(conversationId, () => deliver(message)) };
    },

    /** Shows a thread reply at once and sends it in the conversation's queue. */
    sendReply(conversationId: string, parentId: string, senderId: string, body: string, files: DmOutgoingFile[] = []) {
      const reply = pendingMessage({ conversationId, senderId, body, parentMessageId: parentId });
      if (files.length > 0) outgoingFiles.set(reply.client_message_id!, files);
      placeReply(parentId, reply);
      return { message: reply, done: queues.run(conversationId, () => deliverReply(reply)) };
    },

    /** The plain text form of `send`, for callers with no quote object. */
    sendText(conversationId: string, senderId: string, body: string, replyToMessageId: string | null = null) {
      const message = pendingMessage({ conversationId, senderId, body, replyToMessageId });
      place(conversationId, message);
      return { message, done: queues.run(conversationId, () => deliver(message)) };
    },

    /** Adds or takes away the viewer's reaction; the service's answer replaces the message. */
    async react(conversationId: string, messageId: string, emoji: string) {
      const before = findMessage(conversationId, messageId);
      if (!before) return;
      const mine = (before.reactions ?? []).some((r) => r.emoji === emoji && r.reacted_by_me);
      put(conversationId, toggledReaction(before, emoji));
      const path = `${messagePath(conversationId, messageId)}/reactions`;
      try {
        const answer = await (mine
          ? request<{ message?: DmMessage }>(`${path}?emoji=${encodeURIComponent(emoji)}`, { method: "DELETE" })
          : request<{ message?: DmMessage }>(path, { method: "PUT", json: { emoji } }));
        if (answer?.message && typeof answer.message.id === "string") put(conversationId, answer.message);
      } catch (error) {
        put(conversationId, before);
        throw error;
      }
    },

    /** Deletes a message (or reply) on the service, then here. */
    async deleteMessage(conversationId: string, messageId: string) {
      const known = findMessage(conversationId, messageId);
      await request(messagePath(conversationId, messageId), { method: "DELETE" });
      dropMessage(conversationId, messageId, known?.parent_message_id ?? null);
    },

    /** Reports another person's message. */
    async report(messageId: string, reason: string) {
      await request(`/messages/${encodePathSegment(messageId)}/report`, {
        method: "POST",
        json: { reason, details: null },
      });
    },

    /** Sends a failed message again with its client id, body and quote. */
    retry(conversationId: string, clientMessageId: string) {
      const s = store.getState();
      const isFailed = (m: DmMessage) => m.client_message_id === clientMessageId && m.delivery_status === "failed";
      const failedMessage =
        (s.messages[conversationId] ?? []).find(isFailed) ?? Object.values(s.replies).flat().find(isFailed);
      if (!failedMessage) return Promise.resolve();
      const again: DmMessage = { ...failedMessage, delivery_status: "sending", delivery_error: undefined };
      put(conversationId, again);
      return queues.run(conversationId, () => (again.parent_message_id ? deliverReply(again) : deliver(again)));
    },

    /** Applies an edit at once; puts the old message back and rethrows when the service refuses it. */
    async edit(conversationId: string, messageId: string, body: string) {
      const before = findMessage(conversationId, messageId);
      if (!before) return;
      const now = new Date();
      localChanges.set(messageId, now.getTime());
      put(conversationId, { ...before, body, edited_at: now.toISOString() });
      try {
        const stored = await request<DmMessage>(messagePath(conversationId, messageId), {
          method: "PATCH",
          json: { body },
        });
        if (stored && typeof stored.id === "string") put(conversationId, stored);
      } catch (error) {
        put(conversationId, before);
        throw error;
      }
    },

    /** Marks a message read through the (user, conversation) coalescer. */
    markRead(viewerId: string, conversationId: string, message: DmMessage) {
      const key = `${viewerId}\u0000${conversationId}`;
      let coalescer = coalescers.get(key);
      if (!coalescer) {
        coalescer = new ReadCoalescer((messageId) =>
          request<{ success?: unknown }>(`${conversationPath(conversationId)}/read`, {
            method: "POST",
            json: { last_read_message_id: messageId },
          }),
        );
        coalescers.set(key, coalescer);
      }
      return coalescer.mark({ messageId: message.id, at: timeOf(message.created_at) });
    },

    /** Applies a frame of the realtime socket. */
    applyFrame(frame: RealtimeFrame, viewerId: string) {
      const conversationId = typeof frame.conversation_id === "string" ? frame.conversation_id : null;
      if (!conversationId) return;
      switch (frame.type) {
        case "dm.message.created": {
          const message = frame.message as DmMessage | undefined;
          if (!message || typeof message.id !== "string") return;
          // The echo of the user's own send keeps the pictures' local previews while they load.
          const pending = (store.getState().messages[conversationId] ?? []).find(
            (m) => m.local_attachment_previews && sameMessage(m, message),
          );
          place(
            conversationId,
            pending
              ? {
                  ...message,
                  local_attachment_previews: pending.local_attachment_previews,
                  local_attachment_kinds: pending.local_attachment_kinds,
                }
              : message,
          );
          if (message.sender_id) typingOf(conversationId).stopped(message.sender_id);
          return;
        }
        case "dm.message.updated": {
          const message = frame.message as DmMessage | undefined;
          if (!message || typeof message.id !== "string" || deletedIn(conversationId).has(message.id)) return;
          if (!findMessage(conversationId, message.id)) return;
          put(conversationId, message);
          return;
        }
        case "dm.message.deleted": {
          if (typeof frame.message_id !== "string") return;
          const parentId = typeof frame.parent_message_id === "string" ? frame.parent_message_id : null;
          dropMessage(conversationId, frame.message_id, parentId);
          return;
        }
        case "dm.thread.reply.created": {
          const reply = frame.message as DmMessage | undefined;
          const parentId =
            typeof frame.parent_message_id === "string" ? frame.parent_message_id : reply?.parent_message_id;
          if (!reply || typeof reply.id !== "string" || !parentId) return;
          if (store.getState().replies[parentId]) placeReply(parentId, reply);
          replaceParent(conversationId, frame.parent_message as DmMessage | undefined);
          if (reply.sender_id) typingOf(conversationId).stopped(reply.sender_id);
          return;
        }
        case "dm.thread.read": {
          const at = typeof frame.last_read_at === "string" ? frame.last_read_at : null;
          if (!at || frame.reader_id === viewerId) return;
          const known = store.getState().peerReadAt[conversationId];
          if (known && timeOf(known) >= timeOf(at)) return;
          store.setState((s) => ({ peerReadAt: { ...s.peerReadAt, [conversationId]: at } }));
          return;
        }
        case "dm.typing.started":
        case "dm.typing.stopped": {
          if (typeof frame.user_id !== "string" || frame.user_id === viewerId) return;
          if (frame.type === "dm.typing.started") typingOf(conversationId).started(frame.user_id);
          else typingOf(conversationId).stopped(frame.user_id);
          return;
        }
        default:
          return;
      }
    },
  };
}

export type DmThreads = ReturnType<typeof createDmThreads>;
