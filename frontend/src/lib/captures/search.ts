/**
 * The search pill's text matching, done in the page while the service's search runs: a bookmark
 * matches when its text holds the whole query, or every word of it, where a plural word also
 * finds its singular ("boxes" finds "box", "papers" finds "paper").
 */
import type { Capture } from "./records";
import { captureTitle } from "./display";
import { isLessonTag } from "./tags";

export const TEXT_MATCH_LIMIT = 6;
export const SEARCH_ROW_LIMIT = 8;
export const SEMANTIC_MIN_CHARS = 3;
export const SEMANTIC_DEBOUNCE_MS = 300;
export const SEMANTIC_TIMEOUT_MS = 30_000;

/** The singular forms of a word longer than three letters. */
export function singularForms(word: string): string[] {
  if (word.length <= 3) return [];
  if (/(s|x|z|ch|sh)es$/.test(word)) return [word.slice(0, -1), word.slice(0, -2)];
  if (word.endsWith("s") && !word.endsWith("ss")) return [word.slice(0, -1)];
  return [];
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

function wordAt(haystack: string, word: string): number {
  const direct = haystack.indexOf(word);
  if (direct >= 0) return direct;
  for (const form of singularForms(word)) {
    const m = new RegExp(`\\b${escapeRegExp(form)}(?:s|es)?\\b`).exec(haystack);
    if (m) return m.index;
  }
  return -1;
}

function haystackOf(capture: Capture): { title: string; all: string } {
  const title = captureTitle(capture).toLowerCase();
  const parts = [
    title,
    capture.content,
    capture.transcript,
    capture.url,
    ...capture.waypoints.filter((t) => !isLessonTag(t)),
  ];
  return { title, all: parts.filter(Boolean).join(" ").toLowerCase() };
}

/** Up to six bookmarks that match the query as text, best first. */
export function textMatches(captures: readonly Capture[], query: string, limit = TEXT_MATCH_LIMIT): Capture[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const words = q.split(/\s+/);
  const ranked: Array<{ capture: Capture; rank: number; at: number }> = [];
  for (const capture of captures) {
    const { title, all } = haystackOf(capture);
    const whole = all.indexOf(q);
    if (whole >= 0) {
      ranked.push({ capture, rank: title.includes(q) ? 0 : 1, at: whole });
      continue;
    }
    const positions = words.map((w) => wordAt(all, w));
    if (positions.every((p) => p >= 0)) ranked.push({ capture, rank: 2, at: positions[0] ?? all.length });
  }
  ranked.sort((a, b) => a.rank - b.rank || a.at - b.at);
  return ranked.slice(0, limit).map((r) => r.capture);
}

export interface SearchRow {
  capture: Capture;
  outdated: boolean;
}

/** Service results first (the stored bookmark when there is one), then text matches not listed. */
export function searchRows(
  semantic: readonly Capture[],
  text: readonly Capture[],
  stored: readonly Capture[],
): SearchRow[] {
  const byId = new Map(stored.map((c) => [c.id, c]));
  const rows: SearchRow[] = [];
  const listed = new Set<string>();
  for (const result of semantic) {
    if (listed.has(result.id)) continue;
    listed.add(result.id);
    rows.push({ capture: byId.get(result.id) ?? { ...result, image_url: null }, outdated: result.stale });
  }
  for (const capture of text) {
    if (listed.has(capture.id)) continue;
    listed.add(capture.id);
    rows.push({ capture, outdated: false });
  }
  return rows.slice(0, SEARCH_ROW_LIMIT);
}
