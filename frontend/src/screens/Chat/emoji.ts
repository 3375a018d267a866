/**
 * The emoji catalogue and its text rules: search, shortcode lookup, the suggestions behind the
 * ":sm" autocomplete, and the custom emojis of a group (written ":name:").
 */
import { EMOJI_CATEGORIES, EMOJI_ROWS } from "../../lib/emoji/catalog.generated";

export type EmojiCategory = (typeof EMOJI_CATEGORIES)[number];

export interface CatalogEmoji {
  emoji: string;
  category: EmojiCategory;
  /** The first is the emoji's name (its shortcode). */
  keywords: readonly string[];
}

export interface CustomEmoji {
  name: string;
  image_url: string;
  added_by?: string | null;
}

export const EMOJI_CATALOG: readonly CatalogEmoji[] = EMOJI_ROWS.map(([emoji, category, words]) => ({
  emoji,
  category: EMOJI_CATEGORIES[category]!,
  keywords: words.split(" "),
}));

export { EMOJI_CATEGORIES };

export const FREQUENTLY_USED = ["🔥", "❤️", "😂", "👏", "🙌", "🧠", "🎯", "🚀", "💯", "👀", "🤯", "🙏"] as const;

/** The catalogue's emoji of one category, in catalogue order. */
export function emojiInCategory(category: EmojiCategory): CatalogEmoji[] {
  return EMOJI_CATALOG.filter((e) => e.category === category);
}

const CUSTOM_NAME = /^[a-z0-9_+-]{2,30}$/;

export function isCustomEmojiName(name: string): boolean {
  return CUSTOM_NAME.test(name);
}

/** A name as a user typed it, made a custom emoji name: trimmed, no colons at the ends, lower case, blanks as "_". */
export function normalizeCustomEmojiName(typed: string): string {
  return typed
    .trim()
    .replace(/^:+|:+$/g, "")
    .toLowerCase()
    .replace(/\s+/g, "_");
}

export const shortcodeOf = (name: string) => `:${name}:`;

function cleanQuery(query: string): string {
  return query
    .trim()
    .toLowerCase()
    .replace(/^:+|:+$/g, "");
}

export type EmojiResult = { kind: "custom"; emoji: CustomEmoji } | { kind: "catalog"; emoji: CatalogEmoji };

/** Custom emojis whose name holds the query, then catalogue emoji whose keywords or category do. */
export function searchEmoji(query: string, custom: readonly CustomEmoji[] = []): EmojiResult[] {
  const q = cleanQuery(query);
  if (!q) return [];
  const results: EmojiResult[] = custom.filter((c) => c.name.includes(q)).map((emoji) => ({ kind: "custom", emoji }));
  for (const emoji of EMOJI_CATALOG) {
    if (emoji.keywords.some((k) => k.includes(q)) || emoji.category.toLowerCase().includes(q)) {
      results.push({ kind: "catalog", emoji });
    }
  }
  return results;
}

let shortcodes: Map<string, { emoji: string; position: number }> | null = null;

/** The catalogue emoji a shortcode names: the one listing it earliest among its keywords. */
export function emojiForShortcode(name: string): string | null {
  if (!shortcodes) {
    shortcodes = new Map();
    for (const entry of EMOJI_CATALOG) {
      entry.keywords.forEach((keyword, position) => {
        const known = shortcodes!.get(keyword);
        if (!known || position < known.position) shortcodes!.set(keyword, { emoji: entry.emoji, position });
      });
    }
  }
  return shortcodes.get(cleanQuery(name))?.emoji ?? null;
}

export type EmojiSuggestion =
  | { kind: "custom"; name: string; insert: string }
  | { kind: "catalog"; emoji: string; keyword: string; insert: string };

function keywordScore(keyword: string, q: string, position: number): number | null {
  const rank = keyword === q ? 0 : keyword.startsWith(q) ? 1 : keyword.includes(q) ? 2 : null;
  return rank === null ? null : rank * 100 + position;
}

/**
 * The best `limit` emoji for a query: exact keywords before prefixes before inner matches, earlier
 * keywords first; each emoji counts with its best keyword. Custom names score like a first keyword.
 */
export function suggestEmoji(query: string, limit = 6, customNames: readonly string[] = []): EmojiSuggestion[] {
  const q = cleanQuery(query);
  if (!q) return [];
  const scored: Array<{ score: number; order: number; suggestion: EmojiSuggestion }> = [];
  let order = 0;
  for (const name of customNames) {
    const score = keywordScore(name, q, 0);
    if (score !== null)
      scored.push({ score, order: order++, suggestion: { kind: "custom", name, insert: shortcodeOf(name) } });
  }
  for (const entry of EMOJI_CATALOG) {
    let best: { score: number; keyword: string } | null = null;
    entry.keywords.forEach((keyword, position) => {
      const score = keywordScore(keyword, q, position);
      if (score !== null && (!best || score < best.score)) best = { score, keyword };
    });
    const found = best as { score: number; keyword: string } | null;
    if (found)
      scored.push({
        score: found.score,
        order: order++,
        suggestion: { kind: "catalog", emoji: entry.emoji, keyword: found.keyword, insert: entry.emoji },
      });
  }
  scored.sort((a, b) => a.score - b.score || a.order - b.order);
  return scored.slice(0, limit).map((s) => s.suggestion);
}

/** An open shortcode query right before the caret: ":" at the start or after whitespace, then 2+ name characters. */
export function emojiQueryAt(text: string, caret: number): { start: number; query: string } | null {
  const before = text.slice(0, caret);
  const match = /(^|\s):([A-Za-z0-9_+-]{2,})$/.exec(before);
  if (!match) return null;
  return { start: caret - match[2]!.length - 1, query: match[2]!.toLowerCase() };
}

/** Replaces the query range with the inserted text and a blank unless one follows; gives the new text and caret. */
export function insertAtQuery(
  text: string,
  start: number,
  caret: number,
  insert: string,
): { text: string; caret: number } {
  const after = text.slice(caret);
  const piece = after.startsWith(" ") ? insert : `${insert} `;
  const next = text.slice(0, start) + piece + after;
  return { text: next, caret: start + piece.length + (after.startsWith(" ") ? 1 : 0) };
}
