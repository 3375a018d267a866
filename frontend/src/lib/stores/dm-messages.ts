/**
 * The newest page of messages of direct-message conversations, read ahead of opening them
 * ("warming"): pointing at a conversation in the navigation or the switcher starts its read, so
 * the thread opens on messages already here. Each conversation is read once per signed-in user;
 * reads in flight are shared; only the most recently read conversations are kept.
 */
import { apiJson } from "../core/api";
import { encodePathSegment } from "../core/api-path";
import { registerSwitcherWarmer } from "../switcher/quick-switch";
import { createStore, generationSignal, isStale, onResetAllStores } from "./factory";
import { listFromAnswer } from "./list-answer";

export const DM_MESSAGES_PAGE = 50;
/** Conversations whose messages are kept; the longest-kept one goes first. */
export const KEEP_DM_THREADS = 24;

export interface DmMessage {
  id: string;
  body?: string | null;
  sender_id?: string | null;
  created_at?: string | null;
  [field: string]: unknown;
}

export interface DmThread {
  /** Oldest first, as the service answers. */
  messages: DmMessage[];
  hasOlder: boolean;
}

interface DmMessagesState {
  byConversation: Record<string, DmThread>;
  /** Conversation ids in the order their messages arrived. */
  order: string[];
}

export const useDmMessagesStore = createStore<DmMessagesState>(() => ({ byConversation: {}, order: [] }));

const reads = new Map<string, Promise<void>>();
onResetAllStores(() => reads.clear());

function keep(id: string, thread: DmThread) {
  useDmMessagesStore.setState((s) => {
    const order = [...s.order.filter((known) => known !== id), id];
    const byConversation = { ...s.byConversation, [id]: thread };
    while (order.length > KEEP_DM_THREADS) delete byConversation[order.shift()!];
    return { byConversation, order };
  });
}

/** Starts reading a conversation's newest messages unless they are here or on their way. Failures are ignored. */
export function warmDmConversation(conversationId: string): Promise<void> {
  if (!conversationId || useDmMessagesStore.getState().byConversation[conversationId]) return Promise.resolve();
  const running = reads.get(conversationId);
  if (running) return running;
  const stale = isStale();
  const read = (async () => {
    try {
      const answer = await apiJson(
        `/api/dms/conversations/${encodePathSegment(conversationId)}/messages?limit=${DM_MESSAGES_PAGE}`,
        { signal: generationSignal(), redirectOn401: false },
      );
      if (stale()) return;
      const messages = listFromAnswer<DmMessage>(answer, "messages", "items").slice(-DM_MESSAGES_PAGE);
      keep(conversationId, { messages, hasOlder: messages.length >= DM_MESSAGES_PAGE });
    } catch {
      // Warming is only a head start; opening the conversation reads it again.
    }
  })();
  reads.set(conversationId, read);
  void read.finally(() => {
    if (reads.get(conversationId) === read) reads.delete(conversationId);
  });
  return read;
}

registerSwitcherWarmer((target) => {
  if (target.kind === "dm" && target.key.startsWith("dm:")) void warmDmConversation(target.key.slice(3));
});
