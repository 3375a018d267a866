/**
 * The quick switcher's matching: a query is split into lower-case words of letters and digits,
 * and each target scores by how closely its label (or, for a channel, its group's name) meets
 * them. Lower scores rank first; ties go to unread targets, then to the most recent activity.
 */

export type TargetKind = "action" | "dm" | "group" | "channel" | "chat" | "pursuit" | "path";

export interface SwitchTarget {
  key: string;
  kind: TargetKind;
  label: string;
  context?: string;
  groupId?: string;
  href: string;
  icon?: string;
  imageUrl?: string | null;
  unread?: number;
  activeAt?: number;
  /** For channels: the channel's id and kind ("chat" for a group's own chat), when known. */
  channelId?: string;
  channelKind?: string;
}

export function queryWords(text: string): string[] {
  return text.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? [];
}

/** 0 exact, 1 label prefix, 2 every word starts a label word, 3 … a label or context word, 4 contained; else null. */
export function matchScore(target: SwitchTarget, query: string): number | null {
  const q = query.trim().toLowerCase();
  const words = queryWords(q);
  if (words.length === 0) return null;
  const label = target.label.toLowerCase();
  if (label === q) return 0;
  if (label.startsWith(q)) return 1;
  const labelWords = queryWords(label);
  const allWords = [...labelWords, ...queryWords(target.context ?? "")];
  if (words.every((w) => labelWords.some((l) => l.startsWith(w)))) return 2;
  if (words.every((w) => allWords.some((l) => l.startsWith(w)))) return 3;
  if (words.every((w) => allWords.some((l) => l.includes(w)))) return 4;
  return null;
}

const byUnreadThenRecent = (a: SwitchTarget, b: SwitchTarget) =>
  Number((b.unread ?? 0) > 0) - Number((a.unread ?? 0) > 0) || (b.activeAt ?? 0) - (a.activeAt ?? 0);

/**
 * The rows for a query. Without one: the actions, then the conversations, groups and work, with
 * channels only when they hold unread messages, unread first, then the most recent.
 */
export function switcherRows(targets: readonly SwitchTarget[], query: string): SwitchTarget[] {
  if (queryWords(query).length === 0) {
    const actions = targets.filter((t) => t.kind === "action");
    const rest = targets.filter((t) => t.kind !== "action" && (t.kind !== "channel" || (t.unread ?? 0) > 0));
    return [...actions, ...rest.slice().sort(byUnreadThenRecent)];
  }
  return targets
    .map((target) => ({ target, score: matchScore(target, query) }))
    .filter((m): m is { target: SwitchTarget; score: number } => m.score !== null)
    .sort((a, b) => a.score - b.score || byUnreadThenRecent(a.target, b.target))
    .map((m) => m.target);
}

/** The key of a group's fixed "Chat" channel target. */
export const chatChannelKey = (groupId: string) => `channel:${groupId}:chat`;

export interface SwitchSection {
  key: string;
  title: string;
  rows: SwitchTarget[];
}

/** At most this many targets besides the actions show in a section without a query. */
export const SECTION_ROWS = 5;

const inGroup = (t: SwitchTarget) => (t.kind === "group" || t.kind === "channel") && !!t.groupId;

/**
 * The sectioned form: "Your space", "Direct messages", then one section per group, ordered by
 * the group's most recent activity. A group's own row gives way to its "Chat" channel. Without a
 * query each section shows its actions and at most five others, and the groups' "Chat" channels
 * count among the rows shown; with one, the matches in their ranked order, split by section.
 */
export function switcherSections(targets: readonly SwitchTarget[], query: string): SwitchSection[] {
  const keys = new Set(targets.map((t) => t.key));
  const kept = targets.filter((t) => !(t.kind === "group" && t.groupId && keys.has(chatChannelKey(t.groupId))));
  const searching = queryWords(query).length > 0;
  const ranked = searching
    ? switcherRows(kept, query)
    : kept.filter((t) => t.kind !== "channel" || (t.unread ?? 0) > 0 || t.key === chatChannelKey(t.groupId ?? ""));

  const own: SwitchTarget[] = [];
  const dms: SwitchTarget[] = [];
  const groups = new Map<string, SwitchTarget[]>();
  for (const t of ranked) {
    if (t.kind === "dm") dms.push(t);
    else if (inGroup(t)) groups.set(t.groupId!, [...(groups.get(t.groupId!) ?? []), t]);
    else own.push(t);
  }
  const shown = (rows: SwitchTarget[]) => {
    if (searching) return rows;
    const actions = rows.filter((t) => t.kind === "action");
    const others = rows.filter((t) => t.kind !== "action").sort(byUnreadThenRecent);
    return [...actions, ...others.slice(0, SECTION_ROWS)];
  };

  // A group's name and latest activity come from all of its targets, not only the shown ones.
  const groupInfo = (id: string) => {
    const own = targets.filter((t) => inGroup(t) && t.groupId === id);
    const row = own.find((t) => t.kind === "group");
    return {
      title: row?.label ?? own.find((t) => t.context)?.context ?? "Group",
      activeAt: Math.max(0, ...own.map((t) => t.activeAt ?? 0)),
    };
  };
  const sections: SwitchSection[] = [
    { key: "own", title: "Your space", rows: shown(own) },
    { key: "dms", title: "Direct messages", rows: shown(dms) },
    ...[...groups.entries()]
      .map(([id, rows]) => ({ id, rows, ...groupInfo(id) }))
      .sort((a, b) => b.activeAt - a.activeAt)
      .map((g) => ({ key: `group:${g.id}`, title: g.title, rows: shown(g.rows) })),
  ];
  return sections.filter((section) => section.rows.length > 0);
}

/** Highlighting a row starts loading its conversation after this long. */
export const WARM_DELAY_MS = 150;
/** At most this many distinct targets are warmed per opening of the switcher. */
export const WARM_LIMIT = 6;

/** Direct messages, a group's chat, and its text and app channels are worth loading ahead. */
export function isWarmable(t: SwitchTarget): boolean {
  if (t.kind === "dm") return true;
  return t.kind === "channel" && (t.channelKind === "chat" || t.channelKind === "text" || t.channelKind === "app");
}

type Warmer = (target: SwitchTarget) => void;
const warmers = new Set<Warmer>();

/**
 * The stores that hold a direct message's or a channel's messages register how to start loading
 * one; the switcher calls them for a highlighted row.
 */
export function registerSwitcherWarmer(warm: Warmer): () => void {
  warmers.add(warm);
  return () => warmers.delete(warm);
}

/** One opening's warming: each target once, and no more than `WARM_LIMIT` of them. */
export function createWarmingBudget(limit = WARM_LIMIT) {
  const warmed = new Set<string>();
  return (target: SwitchTarget): boolean => {
    if (!isWarmable(target) || warmed.has(target.key) || warmed.size >= limit) return false;
    warmed.add(target.key);
    for (const warm of warmers) {
      try {
        warm(target);
      } catch (error) {
        console.error("Failed to warm a switcher target:", error);
      }
    }
    return true;
  };
}
