/**
 * The page-wide send queue of the assistant: one send per conversation at a time, shared by
 * every engine on the page (a dock and the chat screen never run two turns of one conversation).
 * The send in flight, or an engine following a reply that runs on the service, holds the
 * conversation's claim; messages sent meanwhile wait here in order.
 *
 * The lists outlive a reload in local storage as one object keyed by conversation id (the key
 * goes when every list is empty); claims live only as long as the page.
 */
import { storageGetJson, storageRemove, storageSet } from "../core/safe-storage";
import { createStore, onResetAllStores } from "../stores/factory";
import { QUEUED_SENDS_KEY } from "../keys/storage-keys";
import { claimToken, isRecord, type Attachment, type QueuedSend } from "./types";

interface SendQueueState {
  queues: Record<string, QueuedSend[]>;
}

export const useSendQueue = createStore<SendQueueState>(() => ({ queues: {} }));

const claims = new Map<string, string>();
onResetAllStores(() => claims.clear());

function isAttachment(value: unknown): value is Attachment {
  return isRecord(value) && typeof value.file_id === "string";
}

/** What storage holds, keeping only well-formed entries. */
function readStored(): Record<string, QueuedSend[]> {
  const stored = storageGetJson<unknown>(QUEUED_SENDS_KEY);
  if (!isRecord(stored)) return {};
  const queues: Record<string, QueuedSend[]> = {};
  for (const [conversationId, list] of Object.entries(stored)) {
    if (!Array.isArray(list)) continue;
    const items = list
      .filter(
        (item): item is QueuedSend => isRecord(item) && typeof item.id === "string" && typeof item.text === "string",
      )
      .map((item) => ({
        id: item.id,
        text: item.text,
        attachments: Array.isArray(item.attachments) ? item.attachments.filter(isAttachment) : [],
      }));
    if (items.length > 0) queues[conversationId] = items;
  }
  return queues;
}

function write(queues: Record<string, QueuedSend[]>): void {
  const kept = Object.fromEntries(Object.entries(queues).filter(([, list]) => list.length > 0));
  if (Object.keys(kept).length === 0) storageRemove(QUEUED_SENDS_KEY);
  else storageSet(QUEUED_SENDS_KEY, JSON.stringify(kept));
}

// The initial state stays empty (a reset must not bring back what a reload found); what storage
// held is put in afterwards.
useSendQueue.setState({ queues: readStored() });
useSendQueue.subscribe((state, previous) => {
  if (state.queues !== previous.queues) write(state.queues);
});

function setList(conversationId: string, list: QueuedSend[]): void {
  const { [conversationId]: _old, ...rest } = useSendQueue.getState().queues;
  useSendQueue.setState({ queues: list.length > 0 ? { ...rest, [conversationId]: list } : rest });
}

/** Takes the conversation's claim; null when another send holds it. */
export function claim(conversationId: string): string | null {
  if (claims.has(conversationId)) return null;
  const token = claimToken();
  claims.set(conversationId, token);
  return token;
}

/** Gives the claim back; only its holder's token releases it. */
export function release(conversationId: string, token: string | null): void {
  if (token && claims.get(conversationId) === token) claims.delete(conversationId);
}

export function isClaimed(conversationId: string): boolean {
  return claims.has(conversationId);
}

export function enqueue(conversationId: string, item: QueuedSend): void {
  setList(conversationId, [...queued(conversationId), item]);
}

/** Removes and answers the conversation's next queued message. */
export function takeNext(conversationId: string): QueuedSend | undefined {
  const [next, ...rest] = queued(conversationId);
  if (next) setList(conversationId, rest);
  return next;
}

export function queued(conversationId: string): QueuedSend[] {
  return useSendQueue.getState().queues[conversationId] ?? [];
}

export function clearQueue(conversationId: string): void {
  if (queued(conversationId).length > 0) setList(conversationId, []);
}
