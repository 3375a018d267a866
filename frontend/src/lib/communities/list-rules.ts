/**
 * The rules of the viewer's list of communities, without a store: the unread a community shows,
 * what each realtime frame does to the list, invited-first order, search and the two recent
 * groups. The stores and screens call these; the tables in `list-rules.test.ts` pin them down.
 */
import type { Community } from "./records";

const known = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);

/** 0 while invited; else the channel unread, else the chat unread, else 0 (the first one known wins). */
export function communityUnread(c: Community): number {
  if (c.membership_status === "invited") return 0;
  const n = known(c.channel_unread_count)
    ? c.channel_unread_count
    : known(c.chat_unread_count)
      ? c.chat_unread_count
      : 0;
  return Math.max(0, n);
}

/** The navigation's group unread: the sum over the communities the viewer is active in. */
export function groupsUnread(list: readonly Community[]): number {
  let total = 0;
  for (const c of list) if ((c.membership_status ?? "active") === "active") total += communityUnread(c);
  return total;
}

/** A community as the kept list stores it: every unread count 0 (they are stale by the next start). */
export function withoutUnread(c: Community): Community {
  const out: Community = { ...c };
  for (const key of ["unread_count", "chat_unread_count", "channel_unread_count"] as const)
    if (key in out) out[key] = 0;
  return out;
}

/**
 * The merge of a community changed both here and by the service while a load ran: the local
 * object, with the fields whose value the service changed since the load began taken from it.
 */
export function applyServiceChanges(before: Community, local: Community, server: Community): Community {
  let out: Community | null = null;
  for (const [key, value] of Object.entries(server)) {
    const was = (before as unknown as Record<string, unknown>)[key];
    if (sameValue(was, value)) continue;
    out ??= { ...local };
    (out as unknown as Record<string, unknown>)[key] = value;
  }
  return out ?? local;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Invited communities first, the rest in their order. */
export function invitedFirst<T extends Community>(list: readonly T[]): T[] {
  const invited = list.filter((c) => c.membership_status === "invited");
  return invited.length === 0 ? list.slice() : [...invited, ...list.filter((c) => c.membership_status !== "invited")];
}

/** The communities whose name or description holds the query, in any case. */
export function searchCommunities<T extends Community>(list: readonly T[], query: string): T[] {
  const q = query.trim().toLocaleLowerCase();
  if (!q) return list.slice();
  return list.filter(
    (c) => (c.name ?? "").toLocaleLowerCase().includes(q) || (c.description ?? "").toLocaleLowerCase().includes(q),
  );
}

const timeOf = (text: string | null | undefined) => {
  const t = text ? Date.parse(text) : NaN;
  return Number.isFinite(t) ? t : -Infinity;
};

/**
 * The two (or `count`) non-invited communities with the latest activity: the later of
 * `last_active_at` and the viewer's last visit (ms by id), the current community counting as
 * newest; ties keep list order.
 */
export function recentCommunities<T extends Community>(
  list: readonly T[],
  options: { visits?: Readonly<Record<string, number>>; currentId?: string | null; count?: number } = {},
): T[] {
  const { visits = {}, currentId = null, count = 2 } = options;
  return list
    .map((c, index) => ({
      c,
      index,
      at: c.id === currentId ? Infinity : Math.max(timeOf(c.last_active_at), visits[c.id] ?? -Infinity),
    }))
    .filter(({ c }) => c.membership_status !== "invited")
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .slice(0, count)
    .map(({ c }) => c);
}

export interface FrameOutcome {
  /** The list after the frame, or null when it did not change. */
  list: Community[] | null;
  /** Whether the list must be read again (a community it does not know, or the viewer joined). */
  refresh: boolean;
}

const UNCHANGED: FrameOutcome = { list: null, refresh: false };

const MAIN_CHAT_CREATED = new Set(["community.chat.message.created", "community.chat.thread.reply.created"]);
const CHANNEL_CREATED = new Set(["community.channel.message.created", "community.channel.thread.reply.created"]);

/** Who wrote a message a frame carries. */
export function senderOf(message: unknown): string | null {
  if (!message || typeof message !== "object") return null;
  const m = message as { sender_id?: unknown; user_id?: unknown; author_id?: unknown; sender?: { id?: unknown } };
  for (const id of [m.sender_id, m.user_id, m.author_id, m.sender?.id]) if (typeof id === "string") return id;
  return null;
}

function patchOne(list: readonly Community[], id: string, change: (c: Community) => Community): FrameOutcome {
  const index = list.findIndex((c) => c.id === id);
  if (index < 0) return { list: null, refresh: true };
  const next = change(list[index]!);
  if (next === list[index]) return UNCHANGED;
  const out = list.slice();
  out[index] = next;
  return { list: out, refresh: false };
}

const bump = (n: number | undefined) => (known(n) ? n + 1 : n);

/** Counts after a created message or thread reply of the main chat or a channel. */
function afterCreated(c: Community, frame: Record<string, unknown>, viewerId: string | null): Community {
  const mainChat = MAIN_CHAT_CREATED.has(frame.type as string);
  const reply = (frame.type as string).endsWith(".thread.reply.created");
  const fromOther = senderOf(frame.message) !== viewerId;
  const countsAsUnreadChat = fromOther && (!reply || frame.in_thread === true);
  const out: Community = { ...c };
  if (mainChat) {
    out.chat_message_count = bump(c.chat_message_count);
    if (countsAsUnreadChat) out.chat_unread_count = bump(c.chat_unread_count);
  }
  const raiseChannel = typeof frame.unread === "boolean" ? frame.unread : mainChat && countsAsUnreadChat;
  if (raiseChannel) out.channel_unread_count = bump(c.channel_unread_count);
  for (const key of ["chat_message_count", "chat_unread_count", "channel_unread_count"] as const)
    if (out[key] === undefined) delete out[key];
  return out;
}

/** What a realtime frame does to the viewer's list of communities. */
export function applyCommunityFrame(
  list: readonly Community[],
  frame: Record<string, unknown> & { type: string },
  viewerId: string | null,
): FrameOutcome {
  const id = typeof frame.community_id === "string" ? frame.community_id : null;
  switch (frame.type) {
    case "community.invite.pending_created": {
      const c = frame.community as Community | undefined;
      if (!c || typeof c.id !== "string") return UNCHANGED;
      const rest = list.filter((x) => x.id !== c.id);
      return { list: [c, ...rest], refresh: false };
    }
    case "community.member.joined": {
      const member = frame.member as { user_id?: unknown } | undefined;
      return member?.user_id === viewerId ? { list: null, refresh: true } : UNCHANGED;
    }
    case "community.member.removed":
    case "community.deleted": {
      if (!id || (frame.type === "community.member.removed" && frame.user_id !== viewerId)) return UNCHANGED;
      const rest = list.filter((c) => c.id !== id);
      return rest.length === list.length ? UNCHANGED : { list: rest, refresh: false };
    }
    case "community.read":
      return id
        ? patchOne(list, id, (c) => ({ ...c, unread_count: 0, chat_unread_count: 0, channel_unread_count: 0 }))
        : UNCHANGED;
    case "community.unread":
      return id && known(frame.unread)
        ? patchOne(list, id, (c) => ({ ...c, channel_unread_count: frame.unread as number }))
        : UNCHANGED;
    case "community.chat.read":
    case "community.channel.read": {
      if (!id || frame.reader_id !== viewerId) return UNCHANGED;
      const given = known(frame.community_unread) ? frame.community_unread : null;
      if (frame.type === "community.channel.read")
        return given === null ? UNCHANGED : patchOne(list, id, (c) => ({ ...c, channel_unread_count: given }));
      return patchOne(list, id, (c) => {
        const out: Community = { ...c, chat_unread_count: 0 };
        if (given !== null) out.channel_unread_count = given;
        else if (known(c.channel_unread_count)) out.channel_unread_count = 0;
        return out;
      });
    }
    default:
      if (id && (MAIN_CHAT_CREATED.has(frame.type) || CHANNEL_CREATED.has(frame.type)))
        return patchOne(list, id, (c) => afterCreated(c, frame, viewerId));
      return UNCHANGED;
  }
}
