/**
 * The groups' records as the pages read them, and their check at the edge: a record must be an
 * object with its key (a text), a known field of the wrong type is dropped (so a screen never
 * reads a number where it expects a text), and fields this module does not name pass through
 * untouched for the screens that read them. A list answer that is not a list is an error; an
 * entry of it that is not a record is left out and logged, so one bad entry loses nothing else.
 */

export type CommunityRole = "owner" | "admin" | "member";
export type JoinPolicy = "approval" | "open";

export interface Community {
  id: string;
  name?: string;
  description?: string | null;
  plan_brief?: string | null;
  banner_url?: string | null;
  icon_url?: string | null;
  member_count?: number;
  /** "active", "invited", or another state of the viewer's membership. */
  membership_status?: string;
  current_user_role?: CommunityRole | string | null;
  unread_count?: number;
  chat_unread_count?: number;
  channel_unread_count?: number;
  chat_message_count?: number;
  last_active_at?: string | null;
  created_at?: string | null;
  join_policy?: JoinPolicy | string;
  room_edition?: string | null;
  welcome_line?: string | null;
  showcase_channel_id?: string | null;
  one_chat?: boolean;
  coach_id?: string | null;
  from_discord?: boolean;
  can_bring?: boolean;
  /** The viewer's personal invite, while `membership_status` is "invited". */
  invite_token?: string | null;
  /** The group keeps books on its shelf. */
  has_books?: boolean;
  shelf_count?: number;
}

export interface PersonRef {
  id: string;
  username?: string | null;
  display_name?: string | null;
  avatar_url?: string | null;
}

export interface Member {
  user_id: string;
  user?: PersonRef;
  role?: CommunityRole | string;
  status?: string;
  leaderboard_hidden?: boolean;
}

export interface CommunityNotification {
  id: string;
  type?: string;
  target_type?: string;
  target_id?: string | null;
  payload?: { thread_id?: string; [key: string]: unknown } | null;
  community_id?: string | null;
  read_at?: string | null;
  created_at?: string | null;
}

export interface NotificationPage {
  notifications: CommunityNotification[];
  unread_count: number;
  next_cursor: string | null;
}

export interface PendingInvite {
  id: string;
  invite_kind?: "link" | "handle" | string;
  token?: string | null;
  invited_user?: PersonRef | null;
  role?: string;
}

export interface CustomEmoji {
  name: string;
  url?: string;
}

export interface GroupCard {
  id: string;
  name?: string;
  member_count?: number;
  join?: "open" | "approval" | "code" | "invite" | string;
  viewer?: "member" | "pending" | string;
}

export interface LinkPreview {
  url: string;
  title?: string | null;
  description?: string | null;
  image_url?: string | null;
  site_name?: string | null;
}

export interface Leaderboard {
  by_xp: Array<{ user_id: string; xp?: number; [key: string]: unknown }>;
  total_xp?: number;
  xp_rank?: number | null;
}

export interface AdminBulkResult {
  community: Community | null;
  added: string[];
  already_members: string[];
  failed: string[];
}

/** A record the service sent that the pages cannot read. */
export class CommunityRecordError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CommunityRecordError";
  }
}

type Kind = "string" | "number" | "boolean" | "object" | "array";
/** Each field's kind; a trailing "?" also allows null. */
type Spec = Record<string, Kind | `${Kind}?`>;

const kindOf = (value: unknown): Kind | "null" | "other" =>
  value === null
    ? "null"
    : Array.isArray(value)
      ? "array"
      : typeof value === "object"
        ? "object"
        : typeof value === "string"
          ? "string"
          : typeof value === "number"
            ? "number"
            : typeof value === "boolean"
              ? "boolean"
              : "other";

function fitsKind(value: unknown, wanted: string): boolean {
  const nullable = wanted.endsWith("?");
  const kind = kindOf(value);
  if (kind === "null") return nullable;
  if (kind === "number" && !Number.isFinite(value as number)) return false;
  return kind === (nullable ? wanted.slice(0, -1) : wanted);
}

function checked<T>(value: unknown, key: string, spec: Spec, what: string): T {
  if (kindOf(value) !== "object") throw new CommunityRecordError(`The service sent ${what} that is not a record`);
  const record = value as Record<string, unknown>;
  if (typeof record[key] !== "string" || record[key] === "")
    throw new CommunityRecordError(`The service sent ${what} without ${key === "id" ? "an id" : `a ${key}`}`);
  let out: Record<string, unknown> | null = null;
  for (const [field, wanted] of Object.entries(spec)) {
    if (!(field in record) || record[field] === undefined || fitsKind(record[field], wanted)) continue;
    out ??= { ...record };
    delete out[field];
  }
  return (out ?? record) as T;
}

const COMMUNITY: Spec = {
  name: "string",
  description: "string?",
  plan_brief: "string?",
  banner_url: "string?",
  icon_url: "string?",
  member_count: "number",
  membership_status: "string",
  current_user_role: "string?",
  unread_count: "number",
  chat_unread_count: "number",
  channel_unread_count: "number",
  chat_message_count: "number",
  last_active_at: "string?",
  created_at: "string?",
  join_policy: "string",
  room_edition: "string?",
  welcome_line: "string?",
  showcase_channel_id: "string?",
  one_chat: "boolean",
  coach_id: "string?",
  from_discord: "boolean",
  can_bring: "boolean",
  invite_token: "string?",
  has_books: "boolean",
  shelf_count: "number",
};
const PERSON: Spec = { username: "string?", display_name: "string?", avatar_url: "string?" };

export const readCommunity = (value: unknown): Community => checked(value, "id", COMMUNITY, "a group");

export function readPerson(value: unknown): PersonRef {
  return checked(value, "id", PERSON, "a person");
}

export function readMember(value: unknown): Member {
  const member = checked<Member>(
    value,
    "user_id",
    { role: "string", status: "string", leaderboard_hidden: "boolean", user: "object" },
    "a member",
  );
  if (member.user === undefined) return member;
  try {
    return { ...member, user: readPerson(member.user) };
  } catch {
    const { user: _dropped, ...rest } = member;
    return rest;
  }
}

export const readNotification = (value: unknown): CommunityNotification =>
  checked(
    value,
    "id",
    {
      type: "string",
      target_type: "string",
      target_id: "string?",
      payload: "object?",
      community_id: "string?",
      read_at: "string?",
      created_at: "string?",
    },
    "a notification",
  );

export const readPendingInvite = (value: unknown): PendingInvite =>
  checked(
    value,
    "id",
    { invite_kind: "string", token: "string?", invited_user: "object?", role: "string" },
    "an invite",
  );

export const readEmoji = (value: unknown): CustomEmoji => checked(value, "name", { url: "string" }, "an emoji");

export const readGroupCard = (value: unknown): GroupCard =>
  checked(value, "id", { name: "string", member_count: "number", join: "string", viewer: "string" }, "a group card");

export const readLinkPreview = (value: unknown): LinkPreview =>
  checked(
    value,
    "url",
    { title: "string?", description: "string?", image_url: "string?", site_name: "string?" },
    "a link preview",
  );

/**
 * The records of a list answer: a bare list, or one under the first of `names` that holds a
 * list. Anything else is an error; an entry `read` refuses is left out.
 */
export function readList<T>(answer: unknown, read: (value: unknown) => T, ...names: string[]): T[] {
  let list: unknown = answer;
  if (!Array.isArray(list) && kindOf(list) === "object") {
    const record = list as Record<string, unknown>;
    list = names.map((name) => record[name]).find(Array.isArray);
  }
  if (!Array.isArray(list)) throw new CommunityRecordError("The service sent a list that is not a list");
  const out: T[] = [];
  for (const entry of list) {
    try {
      out.push(read(entry));
    } catch (error) {
      console.warn("[Groups] Left out an entry the service sent:", error);
    }
  }
  return out;
}

export function readNotificationPage(answer: unknown): NotificationPage {
  const record = (kindOf(answer) === "object" ? answer : {}) as Record<string, unknown>;
  return {
    notifications: readList(record.notifications ?? [], readNotification),
    unread_count: readCount(record),
    next_cursor: typeof record.next_cursor === "string" && record.next_cursor ? record.next_cursor : null,
  };
}

/** The `unread_count` of an answer; an answer without one is an error, not a zero. */
export function readCount(answer: unknown): number {
  const n = kindOf(answer) === "object" ? (answer as { unread_count?: unknown }).unread_count : undefined;
  if (typeof n !== "number" || !Number.isFinite(n) || n < 0)
    throw new CommunityRecordError("The service sent no unread count");
  return Math.floor(n);
}

export function readLeaderboard(answer: unknown): Leaderboard {
  const { by_xp, total_xp, xp_rank, ...rest } = (kindOf(answer) === "object" ? answer : {}) as Record<string, unknown>;
  const rows = Array.isArray(by_xp)
    ? by_xp.filter(
        (row): row is Leaderboard["by_xp"][number] =>
          kindOf(row) === "object" && typeof (row as { user_id?: unknown }).user_id === "string",
      )
    : [];
  return {
    ...rest,
    by_xp: rows,
    ...(typeof total_xp === "number" ? { total_xp } : {}),
    xp_rank: typeof xp_rank === "number" ? xp_rank : null,
  };
}
