/**
 * Mentions in chat text: the "@" query at the caret, the members one may mention and their
 * handles, ranking, splitting a text into mentions and plain runs, and whether a message mentions
 * the viewer. A mention is "@" and 1 to 30 letters, digits or "_", after the start of the text or
 * a character that is neither a word character nor "@" (so "ann@example.com" holds none).
 */

export interface MentionMember {
  user_id: string;
  username?: string | null;
  display_name?: string | null;
  avatar_url?: string | null;
  /** Members who left or were removed are not offered. */
  status?: string | null;
}

export interface MentionCandidate {
  userId: string;
  handle: string;
  displayName: string;
  avatarUrl: string | null;
  /** The handle was made from the display name. */
  derived: boolean;
}

export const PELLOCH_CANDIDATE: MentionCandidate = {
  userId: "__pelloch__",
  handle: "pelloch",
  displayName: "Pelloch",
  avatarUrl: null,
  derived: false,
};
export const COACH_CANDIDATE: MentionCandidate = {
  userId: "__coach__",
  handle: "coach",
  displayName: "Coach",
  avatarUrl: null,
  derived: false,
};
export const GROUP_WIDE_MENTIONS = ["everyone", "channel"] as const;

const QUERY_AT = /(^|[^\w@])@([A-Za-z0-9_]{0,30})$/;

/** The mention being typed before the caret: its start (the "@") and lower-cased query. */
export function mentionQueryAt(text: string, caret: number): { start: number; query: string } | null {
  const match = QUERY_AT.exec(text.slice(0, caret));
  if (!match) return null;
  return { start: caret - match[2]!.length - 1, query: match[2]!.toLowerCase() };
}

/** A display name as a handle: its letters, digits and "_", at most 30. */
export function deriveHandle(displayName: string): string {
  return displayName.replace(/[^A-Za-z0-9_]/g, "").slice(0, 30);
}

const isActive = (m: MentionMember) => !m.status || m.status === "active";

/** The members the viewer may mention, each once, with a handle no one else can claim. */
export function mentionCandidates(
  members: readonly MentionMember[],
  viewerId: string | null | undefined,
): MentionCandidate[] {
  const active = members.filter(isActive);
  const usernames = new Set(active.map((m) => m.username?.toLowerCase()).filter((u): u is string => !!u));
  const derivedCount = new Map<string, number>();
  for (const m of active) {
    if (m.username) continue;
    const handle = deriveHandle(m.display_name ?? "").toLowerCase();
    if (handle) derivedCount.set(handle, (derivedCount.get(handle) ?? 0) + 1);
  }
  const seen = new Set<string>();
  const out: MentionCandidate[] = [];
  for (const m of active) {
    const derived = !m.username;
    const handle = m.username || deriveHandle(m.display_name ?? "");
    if (!handle) continue;
    const key = handle.toLowerCase();
    if (derived && (usernames.has(key) || (derivedCount.get(key) ?? 0) > 1)) continue;
    if (seen.has(key)) continue;
    seen.add(key);
    if (m.user_id === viewerId) continue;
    out.push({
      userId: m.user_id,
      handle,
      displayName: m.display_name || handle,
      avatarUrl: m.avatar_url ?? null,
      derived,
    });
  }
  return out;
}

/** Handle prefixes, then name prefixes, then handles and names that contain the query. */
export function rankMentions(candidates: readonly MentionCandidate[], query: string, limit = 3): MentionCandidate[] {
  const q = query.toLowerCase();
  if (!q) return candidates.slice(0, limit);
  const scored: Array<{ score: number; index: number; candidate: MentionCandidate }> = [];
  candidates.forEach((candidate, index) => {
    const handle = candidate.handle.toLowerCase();
    const name = candidate.displayName.toLowerCase();
    const score = handle.startsWith(q)
      ? 0
      : name.startsWith(q)
        ? 1
        : handle.includes(q)
          ? 2
          : name.includes(q)
            ? 3
            : null;
    if (score !== null) scored.push({ score, index, candidate });
  });
  scored.sort((a, b) => a.score - b.score || a.index - b.index);
  return scored.slice(0, limit).map((s) => s.candidate);
}

export type TextPart = { kind: "text"; text: string } | { kind: "mention"; handle: string; text: string };

const MENTION = /(^|[^\w@])@([A-Za-z0-9_]{1,30})(?![A-Za-z0-9_])/g;

/** The text cut into plain runs and mentions. */
export function splitMentions(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let last = 0;
  for (const match of text.matchAll(MENTION)) {
    const at = match.index! + match[1]!.length;
    if (at > last) parts.push({ kind: "text", text: text.slice(last, at) });
    parts.push({ kind: "mention", handle: match[2]!, text: `@${match[2]}` });
    last = at + 1 + match[2]!.length;
  }
  if (last < text.length) parts.push({ kind: "text", text: text.slice(last) });
  return parts;
}

export interface MentionViewer {
  id: string;
  orrivale_username?: string | null;
  username?: string | null;
  name?: string | null;
}

export interface MentionMessage {
  sender_id?: string | null;
  content?: string | null;
}

/** Whether someone else's message mentions the viewer (or everyone, where group-wide mentions count). */
export function mentionsMe(message: MentionMessage, viewer: MentionViewer, includeGroupWide = false): boolean {
  if (!message.content || message.sender_id === viewer.id) return false;
  const mine = new Set(
    [viewer.orrivale_username, viewer.username, viewer.name ? deriveHandle(viewer.name) : null]
      .filter((h): h is string => !!h)
      .map((h) => h.toLowerCase()),
  );
  if (includeGroupWide) for (const word of GROUP_WIDE_MENTIONS) mine.add(word);
  return splitMentions(message.content).some((p) => p.kind === "mention" && mine.has(p.handle.toLowerCase()));
}

/** Puts "@handle" in place of the query, with a blank unless one follows; gives the text and caret. */
export function insertMention(
  text: string,
  query: { start: number; query: string },
  candidate: MentionCandidate,
): { text: string; caret: number } {
  const end = query.start + 1 + query.query.length;
  const after = text.slice(end);
  const piece = `@${candidate.handle}${after.startsWith(" ") ? "" : " "}`;
  return {
    text: text.slice(0, query.start) + piece + after,
    caret: query.start + piece.length + (after.startsWith(" ") ? 1 : 0),
  };
}

/** Every handle that mentions someone here: the members', the assistant's and, in groups with one, the coach's. */
export function mentionHandles(members: readonly MentionMember[], withCoach = false): Set<string> {
  const handles = new Set(mentionCandidates(members, null).map((c) => c.handle.toLowerCase()));
  handles.add(PELLOCH_CANDIDATE.handle);
  if (withCoach) handles.add(COACH_CANDIDATE.handle);
  return handles;
}
