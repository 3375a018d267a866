/**
 * Conversation titles: the one a new chat gets from its first text, the rule that tells an
 * automatic title from one the user or the service chose, and the list of conversations whose
 * title the service was already asked to improve (so each is asked once, across reloads).
 */
import { storageGetJson, storageSet } from "../core/safe-storage";
import { TITLES_ASKED_KEY } from "../keys/storage-keys";
import type { Conversation } from "./types";

const TITLE_WHOLE_UP_TO = 50;
const TITLE_CUT_AT = 47;
const KEEP_ASKED = 500;

/** The first text of a chat, trimmed, on one line, shortened with "..." past 50 characters. */
export function titleFromText(text: string): string {
  const line = text.trim().replace(/\r?\n|\r/g, " ");
  if (!line) return "(Attachment)";
  // Count characters, not UTF-16 units, so an emoji is never cut in half.
  const chars = Array.from(line);
  if (chars.length <= TITLE_WHOLE_UP_TO) return line;
  return `${chars.slice(0, TITLE_CUT_AT).join("")}...`;
}

const STARTING_WORDS = [
  "can",
  "could",
  "would",
  "what",
  "when",
  "where",
  "why",
  "how",
  "help",
  "tell",
  "show",
  "give",
  "make",
  "create",
  "write",
  "explain",
  "compare",
  "please",
  "pelloch",
];
const PLACEHOLDER_TITLES = new Set(["Pelloch", "New chat", "New conversation", "(Attachment)"]);

/** Whether a title reads as made from the first message rather than chosen. */
export function looksAutomatic(conversation: Pick<Conversation, "title" | "kind">): boolean {
  if (conversation.kind) return false;
  const title = (conversation.title ?? "").trim();
  if (PLACEHOLDER_TITLES.has(title)) return true;
  if (Array.from(title).length >= 36) return true;
  if (title.endsWith("?") || title.includes("[[ref:")) return true;
  const lower = title.toLowerCase();
  if (STARTING_WORDS.some((word) => lower.startsWith(word))) return true;
  return /^(i|we)\b/.test(lower);
}

export function readTitlesAsked(): string[] {
  const stored = storageGetJson<unknown>(TITLES_ASKED_KEY);
  return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : [];
}

/** Appends ids (moving ones already present to the end) and keeps the last 500. */
export function noteTitlesAsked(ids: readonly string[]): void {
  if (ids.length === 0) return;
  const added = new Set(ids);
  const next = [...readTitlesAsked().filter((id) => !added.has(id)), ...added].slice(-KEEP_ASKED);
  storageSet(TITLES_ASKED_KEY, JSON.stringify(next));
}
