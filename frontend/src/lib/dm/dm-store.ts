/**
 * The threads of direct-message conversations: their messages in order, sends (over the socket
 * first, confirmed within 2,000 ms, else once over HTTP), read marks through a coalescer, the
 * peer's read times for receipts, and who is typing. Live frames of the realtime socket update it.
 */
import type { RealtimeFrame } from "../core/realtime-source";
import { encodePathSegment } from "../core/api-path";
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import { dmRequest } from "../core/dm-api";
import { mergePage, pageOverlaps, pendingMessage, placeMessage, timeOf, type DmMessage } from "./messages";
import { ReadCoalescer } from "./read-marks";
import { SendQueues } from "./send-queue";
import { IncomingTyping } from "./typing";

export const DM_PAGE_SIZE = 50;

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
}

export interface DmSocket {
  sendConfirmed(frame: RealtimeFrame & { client_message_id: string }): Promise<boolean>;
}

export interface DmRequester {
  <T>(path: string, options?: { method?: string; json?: unknown }): Promise<T | undefined>;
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

export function createDmThreads(deps: { socket: DmSocket; request?: DmRequester; isOnline?: () => boolean }) {
  const request: DmRequester = deps.request ?? ((path, options) => dmRequest(path, options));
  const isOnline = deps.isOnline ?? (() => typeof navigator === "undefined" || navigator.onLine);
  const store = createStore<DmThreadsState>(() => ({ messages: {}, hasOlder: {}, peerReadAt: {}, typing: {} }));
  const deleted = new Map<string, Set<string>>();
  /** When each shown message last changed on this page (an edit), by message id. */
  const localChanges = new Map<string, number>();
  const queues = new SendQueues();
  const coalescers = new Map<string, ReadCoalescer>();
  const typers = new Map<string, IncomingTyping>();
  onResetAllStores(() => {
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
  const withDeletedQuotes = (list: DmMessage[], gone: ReadonlySet<string>) =>
    list.map((m) =>
      m.reply_to_message_id && gone.has(m.reply_to_message_id) && m.reply_to && typeof m.reply_to === "object"
        ? { ...m, reply_to: { ...(m.reply_to as object), deleted: true } }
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

  /** Reads the newest page and merges it into what is shown. */
  async function load(conversationId: string): Promise<void> {
    const stale = isStale();
    const startedAt = Date.now();
    const page = await request<DmMessage[]>(`${conversationPath(conversationId)}/messages?limit=${DM_PAGE_SIZE}`);
    if (stale() || !Array.isArray(page)) return;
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
    }));
  }

  async function deliver(message: DmMessage): Promise<void> {
    const conversationId = message.conversation_id!;
    const clientMessageId = message.client_message_id!;
    const overSocket = !message.reply_to_message_id && (message.attachments ?? []).length === 0;
    if (overSocket) {
      const confirmed = await deps.socket.sendConfirmed({
        type: "dm.message.send",
        conversation_id: conversationId,
        body: message.body ?? "",
        client_message_id: clientMessageId,
      });
      if (confirmed) return;
    }
    try {
      const stored = await request<DmMessage>(`${conversationPath(conversationId)}/messages`, {
        method: "POST",
        json: {
          body: message.body ?? "",
          client_message_id: clientMessageId,
          reply_to_message_id: message.reply_to_message_id ?? null,
        },
      });
      if (stored && typeof stored.id === "string") place(conversationId, stored);
    } catch (error) {
      console.error("DM send failed:", error);
      place(conversationId, {
        ...message,
        delivery_status: "failed",
        delivery_error: sendFailureReason(error, isOnline()),
      });
    }
  }

  return {
    store,
    load,

    /** Shows the message at once and sends it in the conversation's queue. */
    sendText(conversationId: string, senderId: string, body: string, replyToMessageId: string | null = null) {
      const message = pendingMessage({ conversationId, senderId, body, replyToMessageId });
      place(conversationId, message);
      return { message, done: queues.run(conversationId, () => deliver(message)) };
    },

    /** Sends a failed message again with its client id, body and quote. */
    retry(conversationId: string, clientMessageId: string) {
      const failed = (store.getState().messages[conversationId] ?? []).find(
        (m) => m.client_message_id === clientMessageId && m.delivery_status === "failed",
      );
      if (!failed) return Promise.resolve();
      const again: DmMessage = { ...failed, delivery_status: "sending", delivery_error: undefined };
      place(conversationId, again);
      return queues.run(conversationId, () => deliver(again));
    },

    /** Applies an edit at once; puts the old message back and rethrows when the service refuses it. */
    async edit(conversationId: string, messageId: string, body: string) {
      const before = (store.getState().messages[conversationId] ?? []).find((m) => m.id === messageId);
      if (!before) return;
      const now = new Date();
      localChanges.set(messageId, now.getTime());
      place(conversationId, { ...before, body, edited_at: now.toISOString() });
      try {
        const stored = await request<DmMessage>(
          `${conversationPath(conversationId)}/messages/${encodePathSegment(messageId)}`,
          { method: "PATCH", json: { body } },
        );
        if (stored && typeof stored.id === "string") place(conversationId, stored);
      } catch (error) {
        place(conversationId, before);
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
          place(conversationId, message);
          if (message.sender_id) typingOf(conversationId).stopped(message.sender_id);
          return;
        }
        case "dm.message.updated": {
          const message = frame.message as DmMessage | undefined;
          if (!message || typeof message.id !== "string" || deletedIn(conversationId).has(message.id)) return;
          if (!(store.getState().messages[conversationId] ?? []).some((m) => m.id === message.id)) return;
          place(conversationId, message);
          return;
        }
        case "dm.message.deleted": {
          if (typeof frame.message_id === "string") remove(conversationId, frame.message_id);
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
