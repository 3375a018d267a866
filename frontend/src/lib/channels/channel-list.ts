/**
 * A group's channel list as the service answers it, read at the edge, and the viewer's way of
 * seeing it: sections in order with "Main" first, pinned channels first in their section, a
 * collapsed section as its header and count, and mutes and notification levels kept per viewer
 * (a mute whose end has passed is no mute).
 */
import { isRecord } from "../shared/json-record";

export type ChannelKind = "text" | "feed" | "canvas" | "web" | "app";
export type NotifyLevel = "all" | "mentions" | "none";

export interface Channel {
  id: string;
  kind: ChannelKind;
  name: string;
  purpose: string;
  section_id: string;
  visibility: "public" | "private";
  unread_count: number;
  [field: string]: unknown;
}

export interface ChannelSection {
  id: string;
  name: string;
  position: number;
}

export interface ChannelList {
  channels: Channel[];
  sections: ChannelSection[];
  /** The main chat's channel id. */
  chatChannelId: string | null;
  readAt: Record<string, string>;
  /** The messages revision the list reports, by channel id (the main chat under its own id). */
  revisions: Record<string, number>;
}

export class ChannelRecordError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ChannelRecordError";
  }
}

const KINDS = new Set<ChannelKind>(["text", "feed", "canvas", "web", "app"]);
export const MAIN_SECTION: ChannelSection = { id: "main", name: "Main", position: -Infinity };

const text = (value: unknown, fallback = "") => (typeof value === "string" ? value : fallback);

function readChannel(value: unknown): Channel | null {
  if (!isRecord(value) || typeof value.id !== "string" || !value.id) return null;
  const kind = KINDS.has(value.kind as ChannelKind) ? (value.kind as ChannelKind) : null;
  if (!kind) return null;
  return {
    ...value,
    id: value.id,
    kind,
    name: text(value.name, "channel"),
    purpose: text(value.purpose),
    section_id: text(value.section_id, "main") || "main",
    visibility: value.visibility === "private" ? "private" : "public",
    unread_count: typeof value.unread_count === "number" && value.unread_count > 0 ? value.unread_count : 0,
  };
}

/** Reads the answer of GET …/channels; an entry that is not a channel is left out, the rest kept. */
export function readChannelList(value: unknown): ChannelList {
  if (!isRecord(value) || !Array.isArray(value.channels))
    throw new ChannelRecordError("The channel list has no channels");
  const sections = (Array.isArray(value.sections) ? value.sections : []).flatMap((s): ChannelSection[] =>
    isRecord(s) && typeof s.id === "string"
      ? [{ id: s.id, name: text(s.name, "Section"), position: typeof s.position === "number" ? s.position : 0 }]
      : [],
  );
  const revisions: Record<string, number> = {};
  if (isRecord(value.revisions))
    for (const [id, r] of Object.entries(value.revisions))
      if (isRecord(r) && typeof r.messages === "number") revisions[id] = r.messages;
  const readAt: Record<string, string> = {};
  if (isRecord(value.read_at))
    for (const [id, at] of Object.entries(value.read_at)) if (typeof at === "string") readAt[id] = at;
  return {
    channels: value.channels.map(readChannel).filter((c): c is Channel => c !== null),
    sections,
    chatChannelId: typeof value.chat_channel_id === "string" ? value.chat_channel_id : null,
    readAt,
    revisions,
  };
}

/** The viewer's own settings of a group's channels. */
export interface ChannelPrefs {
  collapsedCategoryIds: string[];
  pinnedIds: string[];
  /** Channel id → the end of its mute in ms, or null for "until I turn it back on". */
  mutedUntil: Record<string, number | null>;
  notifyLevel: Record<string, NotifyLevel>;
  readAt: Record<string, string>;
}

export const emptyPrefs = (): ChannelPrefs => ({
  collapsedCategoryIds: [],
  pinnedIds: [],
  mutedUntil: {},
  notifyLevel: {},
  readAt: {},
});

/** Whether a channel is muted at `now`: a mute without an end, or one whose end is still ahead. */
export function isMuted(prefs: ChannelPrefs, channelId: string, now: number): boolean {
  if (!(channelId in prefs.mutedUntil)) return false;
  const until = prefs.mutedUntil[channelId];
  return until === null || (typeof until === "number" && until > now);
}

/** Whether a channel notifies: not muted, and its level is not "none". */
export function notifies(prefs: ChannelPrefs, channelId: string, now: number): boolean {
  return !isMuted(prefs, channelId, now) && (prefs.notifyLevel[channelId] ?? "all") !== "none";
}

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** "Muted", "Muted until 3:00 PM" (today) or "Muted until Tue, Jan 6"; null when not muted. */
export function mutedLabel(prefs: ChannelPrefs, channelId: string, now: number): string | null {
  if (!isMuted(prefs, channelId, now)) return null;
  const until = prefs.mutedUntil[channelId];
  if (until === null || until === undefined) return "Muted";
  const end = new Date(until);
  const when = sameDay(end, new Date(now))
    ? end.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" })
    : end.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
  return `Muted until ${when}`;
}

/** The lengths a channel can be muted for; null is "Until I turn it back on". */
export const MUTE_CHOICES: readonly { label: string; ms: number | null }[] = [
  { label: "1 hour", ms: 3_600_000 },
  { label: "8 hours", ms: 8 * 3_600_000 },
  { label: "24 hours", ms: 24 * 3_600_000 },
  { label: "1 week", ms: 7 * 24 * 3_600_000 },
  { label: "Until I turn it back on", ms: null },
];

export interface ShownSection {
  section: ChannelSection;
  collapsed: boolean;
  /** The channels shown (none when collapsed). */
  channels: Channel[];
  /** How many channels the section holds. */
  count: number;
}

/**
 * The list as shown: "Main" first (it always exists, and takes the channels whose section is
 * missing), then the other sections by position; in each, pinned channels first, each group in
 * the list's order.
 */
export function groupChannels(list: Pick<ChannelList, "channels" | "sections">, prefs: ChannelPrefs): ShownSection[] {
  const others = list.sections.filter((s) => s.id !== MAIN_SECTION.id).sort((a, b) => a.position - b.position);
  const named = list.sections.find((s) => s.id === MAIN_SECTION.id);
  const sections = [{ ...MAIN_SECTION, ...(named ? { name: named.name } : {}) }, ...others];
  const known = new Set(sections.map((s) => s.id));
  const pinned = new Set(prefs.pinnedIds);
  return sections.map((section) => {
    const mine = list.channels.filter((c) => (known.has(c.section_id) ? c.section_id : MAIN_SECTION.id) === section.id);
    const ordered = [...mine.filter((c) => pinned.has(c.id)), ...mine.filter((c) => !pinned.has(c.id))];
    const collapsed = prefs.collapsedCategoryIds.includes(section.id);
    return { section, collapsed, channels: collapsed ? [] : ordered, count: mine.length };
  });
}
