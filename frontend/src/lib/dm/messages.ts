/**
 * Direct messages as the page keeps them: identity for merging, order, the pending form of a
 * message being sent, read receipts and the unread count a created message leaves.
 */

import type { DmConversation as ListedConversation, DmPerson } from "../people/dm-list";

export type { DmPerson };

export interface DmMessage {
  id: string;
  conversation_id?: string;
  parent_message_id?: string | null;
  sender_id?: string | null;
  sender?: DmPerson | null;
  body?: string | null;
  client_message_id?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  deleted_at?: string | null;
  reply_to_message_id?: string | null;
  attachments?: unknown[];
  reactions?: unknown[];
  delivery_status?: "sending" | "failed";
  delivery_error?: string;
  [field: string]: unknown;
}

export interface DmMember {
  user_id: string;
  last_read_at?: string | null;
  read_receipts_enabled?: boolean;
}

export interface DmConversation extends ListedConversation {
  members?: DmMember[];
  last_message?: DmMessage | null;
  last_message_id?: string | null;
  media_max_files?: number;
}

/** Milliseconds since the epoch of a service time, or NaN when it does not parse. */
export function timeOf(value: string | null | undefined): number {
  return value ? Date.parse(value) : Number.NaN;
}

/** Whether two messages are the same one: the same id, or the same sender and client message id. */
export function sameMessage(a: DmMessage, b: DmMessage): boolean {
  if (a.id === b.id) return true;
  return !!a.client_message_id && a.client_message_id === b.client_message_id && a.sender_id === b.sender_id;
}

/**
 * Order of messages: by the instant of `created_at` (times written in different forms, "Z" or
 * "+00:00", with or without fractions, still order as the instants do), then by its text, then by
 * id. A time that does not parse goes after those that do.
 */
export function compareMessages(a: DmMessage, b: DmMessage): number {
  const ta = timeOf(a.created_at);
  const tb = timeOf(b.created_at);
  if (ta !== tb) {
    if (Number.isNaN(ta)) return 1;
    if (Number.isNaN(tb)) return -1;
    return ta - tb;
  }
  const sa = a.created_at ?? "";
  const sb = b.created_at ?? "";
  if (sa !== sb) return sa < sb ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const isLocal = (m: DmMessage) => m.delivery_status === "sending" || m.delivery_status === "failed";

/**
 * Puts a message into a list: it replaces the message with the same identity, else it is added;
 * delivered messages stay in order, pending and failed ones after them in the order they were made.
 */
export function placeMessage(list: readonly DmMessage[], message: DmMessage): DmMessage[] {
  const rest = list.filter((m) => !sameMessage(m, message));
  const delivered = rest.filter((m) => !isLocal(m));
  const local = rest.filter(isLocal);
  if (isLocal(message)) local.push(message);
  else delivered.push(message);
  delivered.sort(compareMessages);
  return [...delivered, ...local];
}

/** The local form of a message being sent: id "pending-" + its client id, created now. */
export function pendingMessage(fields: {
  conversationId: string;
  senderId: string;
  body: string;
  clientMessageId?: string;
  replyToMessageId?: string | null;
  now?: Date;
}): DmMessage {
  const clientMessageId = fields.clientMessageId ?? crypto.randomUUID();
  const created = (fields.now ?? new Date()).toISOString();
  return {
    id: `pending-${clientMessageId}`,
    conversation_id: fields.conversationId,
    parent_message_id: null,
    sender_id: fields.senderId,
    body: fields.body,
    client_message_id: clientMessageId,
    created_at: created,
    updated_at: created,
    reply_to_message_id: fields.replyToMessageId ?? null,
    reactions: [],
    attachments: [],
    delivery_status: "sending",
  };
}

export type Receipt = "Sending" | "Delivered" | "Read" | null;

/**
 * The receipt under the newest message of a thread when the viewer sent it: "Sending" while
 * pending, nothing when failed, "Read" when the peer keeps receipts on and read it, else
 * "Delivered". `peerReadAt` is the newest read time the peer's read frames reported.
 */
export function receiptOf(
  messages: readonly DmMessage[],
  viewerId: string,
  conversation: Pick<DmConversation, "members"> | undefined,
  peerReadAt: string | null = null,
): Receipt {
  const newest = messages.at(-1);
  if (!newest || newest.sender_id !== viewerId) return null;
  if (newest.delivery_status === "sending") return "Sending";
  if (newest.delivery_status === "failed") return null;
  const peer = conversation?.members?.find((m) => m.user_id !== viewerId);
  if (!peer || peer.read_receipts_enabled === false) return "Delivered";
  // The later of the two read times; one that is missing or does not parse counts as none.
  const readTimes = [timeOf(peer.last_read_at), timeOf(peerReadAt)].filter((t) => !Number.isNaN(t));
  const createdAt = timeOf(newest.created_at);
  return readTimes.length > 0 && !Number.isNaN(createdAt) && Math.max(...readTimes) >= createdAt ? "Read" : "Delivered";
}

/**
 * The unread count of a conversation after a message was created in it: 0 while it is open and
 * the user looks at it; the viewer's own messages (another device, their own echo) never raise
 * it; else the count the event's conversation carries, else one more.
 */
export function unreadAfterCreated(
  current: number,
  message: DmMessage,
  viewerId: string,
  options: { openAndLooking: boolean; eventCount?: number | null },
): number {
  if (options.openAndLooking) return 0;
  if (message.sender_id === viewerId) return current;
  if (typeof options.eventCount === "number") return options.eventCount;
  return current + 1;
}

/** When a message last changed: `updated_at`, else `created_at`. */
const stampOf = (m: DmMessage) => {
  const updated = timeOf(m.updated_at);
  return Number.isNaN(updated) ? timeOf(m.created_at) : updated;
};

/**
 * Merges a fetched page into the shown messages: messages deleted meanwhile (before or while the
 * request ran) are dropped; for a message on both sides the one that changed later wins, and on a
 * tie the shown one wins only when it changed locally after the request began; pending and failed
 * messages stay at the end; duplicates by identity go.
 */
export function mergePage(
  shown: readonly DmMessage[],
  fetched: readonly DmMessage[],
  options: { deleted: ReadonlySet<string>; changedLocallySinceRequest: (m: DmMessage) => boolean },
): DmMessage[] {
  let merged = shown.filter((m) => !options.deleted.has(m.id));
  for (const incoming of fetched) {
    if (options.deleted.has(incoming.id)) continue;
    const known = merged.find((m) => sameMessage(m, incoming));
    if (known && known.delivery_status === undefined) {
      const a = stampOf(known);
      const b = stampOf(incoming);
      const keepShown = a > b || (a === b && options.changedLocallySinceRequest(known));
      if (keepShown) continue;
    }
    merged = placeMessage(merged, incoming);
  }
  return merged;
}

/** Whether a fetched page overlaps the shown messages (shares a message with them). */
export function pageOverlaps(shown: readonly DmMessage[], fetched: readonly DmMessage[]): boolean {
  return fetched.some((f) => shown.some((s) => sameMessage(s, f)));
}

/**
 * A conversation after a `dm.thread.read` frame of the viewer: unread cleared when the mark
 * covers the last message; "refresh" when it may not (the list entry is read again).
 */
export function conversationAfterOwnRead(
  conversation: DmConversation,
  read: { last_read_message_id?: unknown; last_read_at?: unknown },
): DmConversation | "refresh" {
  const lastId = conversation.last_message_id ?? conversation.last_message?.id ?? null;
  if (lastId === null || read.last_read_message_id === lastId) return { ...conversation, unread_count: 0 };
  const lastAt = timeOf(conversation.last_message_at ?? conversation.last_message?.created_at);
  const readAt = typeof read.last_read_at === "string" ? timeOf(read.last_read_at) : Number.NaN;
  if (!Number.isNaN(lastAt) && !Number.isNaN(readAt) && readAt >= lastAt) return { ...conversation, unread_count: 0 };
  return "refresh";
}
