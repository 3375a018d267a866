/**
 * The messages of a group's chat and channels: pages read at the edge (compact pages point into a
 * shared list of read receipts), and how a list of them is shown — grouped runs of one sender,
 * day dividers, times, the meta line, the typing line and the texts of a delete.
 */
import type { DmMessage } from "../dm/messages";
import { timeOf } from "../dm/messages";
import { isRecord } from "../shared/json-record";

export interface ChannelMessage extends DmMessage {
  channel_id?: string | null;
  sender_name?: string | null;
  pelloch_owner_id?: string | null;
  moved_at?: string | null;
  pinned?: boolean;
  event?: unknown;
  read_receipts?: unknown[];
}

export interface MessagePage {
  messages: ChannelMessage[];
  revision: number | null;
  hasOlder: boolean;
}

export const INVALID_RECEIPT = "Invalid community chat receipt reference";

const isMessage = (v: unknown): v is ChannelMessage => isRecord(v) && typeof v.id === "string" && !!v.id;

/**
 * Reads a page of messages, or `{ unchanged: true }` for an answer to `since_revision` that says
 * nothing changed. A compact page's `read_receipt_indices` must be whole numbers within its
 * `read_receipts`, else the page fails as a whole.
 */
export function readMessagePage(value: unknown): MessagePage | { unchanged: true; revision: number | null } {
  if (!isRecord(value)) throw new Error("The messages answer is not an object");
  const revision = typeof value.revision === "number" ? value.revision : null;
  if (value.unchanged === true) return { unchanged: true, revision };
  if (!Array.isArray(value.messages)) throw new Error("The messages answer has no messages");
  const shared = Array.isArray(value.read_receipts) ? value.read_receipts : null;
  const messages = value.messages.filter(isMessage).map((m) => {
    if (!("read_receipt_indices" in m)) return m;
    const indices = m.read_receipt_indices;
    if (!Array.isArray(indices) || !shared) throw new Error(INVALID_RECEIPT);
    const receipts = indices.map((i) => {
      if (!Number.isInteger(i) || i < 0 || i >= shared.length) throw new Error(INVALID_RECEIPT);
      return shared[i as number];
    });
    const { read_receipt_indices: _gone, ...rest } = m;
    return { ...rest, read_receipts: receipts } as ChannelMessage;
  });
  return { messages, revision, hasOlder: value.has_older === true };
}

/** Whether a message is a thread reply (those never show in the channel's own list). */
export const isThreadReply = (m: ChannelMessage) => typeof m.parent_message_id === "string" && !!m.parent_message_id;

const minuteOf = (at: number) => Math.floor(at / 60_000);

/**
 * For each message, whether it starts a new group: a group is a run of one sender (the same
 * personal-assistant owner and sender name) within the same minute, and a system event always
 * stands alone.
 */
export function groupStarts(messages: readonly ChannelMessage[]): boolean[] {
  return messages.map((m, i) => {
    const before = messages[i - 1];
    if (!before || m.event || before.event) return true;
    const a = timeOf(before.created_at);
    const b = timeOf(m.created_at);
    const sameSender =
      before.sender_id === m.sender_id &&
      (before.pelloch_owner_id ?? null) === (m.pelloch_owner_id ?? null) &&
      (before.sender_name ?? null) === (m.sender_name ?? null);
    return !sameSender || Number.isNaN(a) || Number.isNaN(b) || minuteOf(a) !== minuteOf(b);
  });
}

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/** A day divider: "Today", "Yesterday", else month and day, with the year when not this year. */
export function dayLabel(at: string, now: Date): string {
  const d = new Date(at);
  const days = Math.round((startOfDay(now) - startOfDay(d)) / 86_400_000);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return d.toLocaleDateString("en-US", {
    month: "long",
    day: "numeric",
    ...(d.getFullYear() === now.getFullYear() ? {} : { year: "numeric" }),
  });
}

/** A message's time: "3:07 PM" today, else month and day. */
export function timeLabel(at: string, now: Date): string {
  const d = new Date(at);
  return startOfDay(d) === startOfDay(now)
    ? d.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" })
    : d.toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

/** Whether a day divider goes before each message (the first of each local day). */
export function dayStarts(messages: readonly ChannelMessage[]): boolean[] {
  return messages.map((m, i) => {
    const before = messages[i - 1];
    if (!m.created_at) return false;
    return !before?.created_at || startOfDay(new Date(before.created_at)) !== startOfDay(new Date(m.created_at));
  });
}

/** "edited", "moved" and "pinned", those that apply, joined by " · ". */
export function metaLine(m: ChannelMessage): string {
  return [m.edited_at ? "edited" : null, m.moved_at ? "moved" : null, m.pinned ? "pinned" : null]
    .filter(Boolean)
    .join(" · ");
}

/** What the delete dialog adds about the thread: nothing, "Its 1 reply goes too." or "Its n replies go too." */
export function deleteRepliesText(replyCount: number): string | null {
  if (replyCount <= 0) return null;
  return replyCount === 1 ? "Its 1 reply goes too." : `Its ${replyCount} replies go too.`;
}

/** The typing line: one name, two names, or "Several people are typing…"; empty for nobody. */
export function typingLine(names: readonly string[]): string {
  if (names.length === 0) return "";
  if (names.length === 1) return `${names[0]} is typing…`;
  if (names.length === 2) return `${names[0]} and ${names[1]} are typing…`;
  return "Several people are typing…";
}

/** The quick reactions, the default first. */
export const QUICK_REACTIONS = ["❤️", "🔥", "👏", "💡", "✅"] as const;
