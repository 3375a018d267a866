/**
 * How the messages column orders and previews the user's direct-message conversations: unread
 * ones first, then the newest activity (the last message, else the last update, else creation).
 */

export interface DmPerson {
  id?: string;
  display_name?: string | null;
  username?: string | null;
  avatar_url?: string | null;
}

export interface DmLastMessage {
  sender_id?: string | null;
  body?: string | null;
  created_at?: string | null;
}

export interface DmConversation {
  id: string;
  peer?: DmPerson | null;
  last_message?: DmLastMessage | null;
  last_message_at?: string | null;
  unread_count?: number | null;
  updated_at?: string | null;
  created_at?: string | null;
}

function time(value: string | null | undefined): number {
  if (!value) return Number.NaN;
  return Date.parse(value);
}

/** The moment a conversation last moved, in milliseconds (0 when it carries no readable time). */
export function dmActivityAt(c: DmConversation): number {
  for (const value of [c.last_message_at, c.updated_at, c.created_at]) {
    const at = time(value);
    if (Number.isFinite(at)) return at;
  }
  return 0;
}

const isUnread = (c: DmConversation) => (c.unread_count ?? 0) > 0;

export function orderDmConversations(list: readonly DmConversation[]): DmConversation[] {
  return list
    .map((c, index) => ({ c, index, unread: isUnread(c), at: dmActivityAt(c) }))
    .sort((a, b) => Number(b.unread) - Number(a.unread) || b.at - a.at || a.index - b.index)
    .map(({ c }) => c);
}

/**
 * Message text without its markup: links keep their words, channel and user references, emphasis,
 * code marks, headings and quote marks go, and every run of white space becomes one blank.
 */
export function plainPreview(body: string): string {
  return body
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[#@]!?[^>\s]+>/g, "")
    .replace(/<[^>]+>/g, "")
    .replace(/^\s{0,3}(#{1,6}|>+|[-*+]|\d+[.)])\s+/gm, "")
    .replace(/(\*\*|__|~~|`+)/g, "")
    .replace(/(^|[\s(])[*_]([^*_\s][^*_]*?)[*_](?=[\s).,!?:;]|$)/g, "$1$2")
    .replace(/\s+/g, " ")
    .trim();
}

/** The row's preview line: "You: " before the user's own last message. */
export function dmPreviewLine(c: DmConversation, userId: string | null | undefined): string {
  const last = c.last_message;
  if (!last) return "";
  const text = plainPreview(last.body ?? "");
  return userId && last.sender_id === userId ? `You: ${text}` : text;
}

/** The peer's name as the column shows it. */
export function dmPeerName(peer: DmPerson | null | undefined): string {
  if (peer?.display_name) return peer.display_name;
  if (peer?.username) return `@${peer.username}`;
  return "Learner";
}
