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
  reply_to?: DmQuote | null;
  reply_count?: number | null;
  edited_at?: string | null;
  attachments?: DmAttachment[];
  reactions?: DmReaction[];
  /** The preview the service made for the message's link, when it made one. */
  link_preview?: Record<string, unknown> | null;
  /** The custom emoji the body names (`:name:`), with their pictures. */
  custom_emojis?: { name?: string; url?: string; image_url?: string }[] | null;
  /** Set on the message that opened a people match. */
  people_match_id?: string | null;
  delivery_status?: "sending" | "failed";
  delivery_error?: string;
  /** Uploaded fraction (0 to 1) of a send with files. */
  upload_progress?: number;
  /** Data URLs of the pictures being sent, in the order of the files. */
  local_attachment_previews?: (string | null)[];
  local_attachment_kinds?: ("video" | "image" | "file")[];
  [field: string]: unknown;
}

export interface DmAttachment {
  id: string;
  filename?: string | null;
  media_type?: string | null;
  size_bytes?: number | null;
  width?: number | null;
  height?: number | null;
}

export interface DmReaction {
  emoji: string;
  reacted_by_me?: boolean;
  count?: number;
}

export interface DmQuote {
  id: string;
  sender_id?: string | null;
  sender?: DmPerson | null;
  excerpt?: string | null;
  has_attachments?: boolean;
  deleted?: boolean;
}

/** The quote of a message a reply refers to: its body with every run of white space one blank. */
export function quoteOf(message: DmMessage): DmQuote {
  return {
    id: message.id,
    sender_id: message.sender_id ?? null,
    sender: message.sender ?? null,
    excerpt: (message.body ?? "").replace(/\s+/g, " ").trim(),
    has_attachments: (message.attachments ?? []).length > 0,
    deleted: false,
  };
}

/** What a quote shows: "Message deleted", else its excerpt, else "Photo" for a picture. */
export function quoteText(quote: DmQuote): string {
  if (quote.deleted) return "Message deleted";
  if (quote.excerpt) return quote.excerpt;
  return quote.has_attachments ? "Photo" : "";
}

/** A person's name: display name, else "@" and the handle, else "Learner"; nobody is "Unknown learner". */
export function personName(person: DmPerson | null | undefined): string {
  if (!person) return "Unknown learner";
  if (person.display_name) return person.display_name;
  if (person.username) return `@${person.username}`;
  return "Learner";
}

/** The first character of the display name or handle, upper-cased, else "?". */
export function personInitial(person: DmPerson | null | undefined): string {
  const first = [...(person?.display_name || person?.username || "")][0];
  return first ? first.toUpperCase() : "?";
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
  quote?: DmQuote | null;
  parentMessageId?: string | null;
  now?: Date;
}): DmMessage {
  const clientMessageId = fields.clientMessageId ?? crypto.randomUUID();
  const created = (fields.now ?? new Date()).toISOString();
  return {
    id: `pending-${clientMessageId}`,
    conversation_id: fields.conversationId,
    parent_message_id: fields.parentMessageId ?? null,
    sender_id: fields.senderId,
    body: fields.body,
    client_message_id: clientMessageId,
    created_at: created,
    updated_at: created,
    reply_to_message_id: fields.replyToMessageId ?? fields.quote?.id ?? null,
    ...(fields.quote ? { reply_to: fields.quote } : {}),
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

/** Ends a time label: the next message is from another sender, of another day, or this much later. */
export const TIME_LABEL_GAP_MS = 300_000;

const dayOf = (at: number) => {
  const d = new Date(at);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};

/**
 * For each message of a thread: whether a day divider goes before it (the first message of each
 * local day) and whether it shows its time (the next message is from another sender, of another
 * day, more than five minutes later, or there is none).
 */
export function threadMarks(messages: readonly DmMessage[]): { dayBefore: boolean; showTime: boolean }[] {
  return messages.map((m, i) => {
    const at = timeOf(m.created_at);
    const before = messages[i - 1];
    const next = messages[i + 1];
    const beforeAt = before ? timeOf(before.created_at) : Number.NaN;
    const dayBefore = !Number.isNaN(at) && (!before || Number.isNaN(beforeAt) || dayOf(beforeAt) !== dayOf(at));
    if (!next) return { dayBefore, showTime: true };
    const nextAt = timeOf(next.created_at);
    const showTime =
      next.sender_id !== m.sender_id ||
      Number.isNaN(at) ||
      Number.isNaN(nextAt) ||
      dayOf(nextAt) !== dayOf(at) ||
      nextAt - at > TIME_LABEL_GAP_MS;
    return { dayBefore, showTime };
  });
}

/** A copy of the message with the viewer's reaction `emoji` added or taken away (counts follow). */
export function toggledReaction(message: DmMessage, emoji: string): DmMessage {
  const reactions = [...(message.reactions ?? [])];
  const at = reactions.findIndex((r) => r.emoji === emoji);
  const known = at >= 0 ? reactions[at]! : null;
  if (known?.reacted_by_me) {
    const count = (known.count ?? 1) - 1;
    if (count <= 0) reactions.splice(at, 1);
    else reactions[at] = { ...known, count, reacted_by_me: false };
  } else if (known) reactions[at] = { ...known, count: (known.count ?? 0) + 1, reacted_by_me: true };
  else reactions.push({ emoji, count: 1, reacted_by_me: true });
  return { ...message, reactions };
}
