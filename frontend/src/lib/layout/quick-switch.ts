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
