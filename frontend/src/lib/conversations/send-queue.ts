/**
 * The page-wide send queue of the assistant: one send per conversation at a time, shared by
 * every engine on the page (a dock and the chat screen never run two turns of one conversation).
 * The send in flight, or an engine following a reply that runs on the service, holds the
 * conversation's claim; messages sent meanwhile wait here in order.
 *
 * The lists outlive a reload in local storage as one object keyed by conversation id (the key
 * goes when every list is empty); claims live only as long as the page.
 *
 * The tabs and windows of one profile share the lists: every change is made to what storage
 * holds now (so two tabs merge instead of overwriting each other), and a storage event brings
 * another tab's change in. Across tabs one sender per conversation is kept by a Web Lock that
 * the sending page holds for as long as it holds the conversation's claim for a send.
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

const sameQueues = (a: Record<string, QueuedSend[]>, b: Record<string, QueuedSend[]>) =>
  JSON.stringify(a) === JSON.stringify(b);

/** Takes in what storage holds now (another tab may have changed it). */
function refresh(): void {
  const stored = readStored();
  if (!sameQueues(stored, useSendQueue.getState().queues)) {
    fromStorage = true;
    useSendQueue.setState({ queues: stored });
    fromStorage = false;
  }
}

let fromStorage = false;
// The initial state stays empty (a reset must not bring back what a reload found); what storage
// held is put in afterwards.
refresh();
useSendQueue.subscribe((state, previous) => {
  if (state.queues !== previous.queues && !fromStorage) write(state.queues);
});
if (typeof window !== "undefined") {
  window.addEventListener("storage", (event) => {
    if (event.key === QUEUED_SENDS_KEY || event.key === null) refresh();
  });
}

/** Changes one conversation's list, starting from what storage holds now. */
function setList(conversationId: string, change: (list: QueuedSend[]) => QueuedSend[]): void {
  refresh();
  const { [conversationId]: old = [], ...rest } = useSendQueue.getState().queues;
  const list = change(old);
  if (list.length === 0 && old.length === 0) return;
  useSendQueue.setState({ queues: list.length > 0 ? { ...rest, [conversationId]: list } : rest });
}

// ---- one sender across tabs ---------------------------------------------------------------------

/** The held cross-tab locks of this page, by conversation: what lets each go. */
const tabLocks = new Map<string, () => void>();
onResetAllStores(() => {
  for (const letGo of [...tabLocks.values()]) letGo();
});

const lockName = (conversationId: string) => `pelloch.send.${conversationId}`;
const locks = (): LockManager | undefined =>
  typeof navigator !== "undefined" && "locks" in navigator ? navigator.locks : undefined;

/**
 * Makes this page the conversation's only sender across tabs, if no other tab is sending in it;
 * answers whether it is. The lock is held until the page releases the conversation's claim.
 * Without the Web Locks API there is only the page's own claim.
 */
export function holdAcrossTabs(conversationId: string): Promise<boolean> {
  const manager = locks();
  if (!manager || tabLocks.has(conversationId)) return Promise.resolve(true);
  return new Promise((resolve) => {
    void manager
      .request(lockName(conversationId), { ifAvailable: true }, (lock) => {
        if (!lock) {
          resolve(false);
          return undefined;
        }
        return new Promise<void>((letGo) => {
          tabLocks.set(conversationId, () => {
            tabLocks.delete(conversationId);
            letGo();
          });
          resolve(true);
        });
      })
      .catch(() => resolve(true));
  });
}

/** Calls `then` once no tab is sending in the conversation any more. */
export function whenFreeAcrossTabs(conversationId: string, then: () => void): void {
  const manager = locks();
  if (!manager) return;
  void manager.request(lockName(conversationId), () => then()).catch(() => undefined);
}

function letGoAcrossTabs(conversationId: string): void {
  tabLocks.get(conversationId)?.();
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
  if (token && claims.get(conversationId) === token) {
    claims.delete(conversationId);
    letGoAcrossTabs(conversationId);
  }
}

export function isClaimed(conversationId: string): boolean {
  return claims.has(conversationId);
}

export function enqueue(conversationId: string, item: QueuedSend): void {
  setList(conversationId, (list) => (list.some((m) => m.id === item.id) ? list : [...list, item]));
}

/** Removes and answers the conversation's next queued message. */
export function takeNext(conversationId: string): QueuedSend | undefined {
  let next: QueuedSend | undefined;
  setList(conversationId, ([first, ...rest]) => {
    next = first;
    return rest;
  });
  return next;
}

export function queued(conversationId: string): QueuedSend[] {
  return useSendQueue.getState().queues[conversationId] ?? [];
}

export function clearQueue(conversationId: string): void {
  setList(conversationId, () => []);
}
