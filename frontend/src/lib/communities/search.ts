/**
 * A group's search: the seven filters with their empty texts, the reading of the service's hits
 * and browse pages, and the split of a text around the query's matches for highlighting.
 */
export const SEARCH_FILTERS = ["All", "People", "Channels", "Media", "Links", "Files", "Pins"] as const;
export type SearchFilter = (typeof SEARCH_FILTERS)[number];

/** The browse kind of each filter that lists the group's things. */
export const BROWSE_KINDS: Partial<Record<SearchFilter, string>> = {
  Media: "media",
  Links: "links",
  Files: "files",
  Pins: "pins",
};

export const SEARCH_EMPTY: Record<SearchFilter, string> = {
  All: "Nothing here yet.",
  People: "Nobody here goes by that.",
  Channels: "No channel by that name.",
  Media: "No pictures or clips yet.",
  Links: "No links shared yet.",
  Files: "No files shared yet.",
  Pins: "Nothing pinned yet.",
};

export const SEARCH_FAILED = { title: "That search didn't go through.", detail: "Try it again in a moment." };
export const RECENT_MEDIA = 6;
export const SEARCH_LIMIT = 12;

/** What shows when a filter has nothing: people and channels keep their own texts under a query. */
export function emptyText(filter: SearchFilter, query: string): string {
  const q = query.trim();
  if (!q || filter === "People" || filter === "Channels") return SEARCH_EMPTY[filter];
  return `No results for "${q}"`;
}

export interface SearchHit {
  /** The hit's own id (a browse page's cursor). */
  id: string;
  /** The message it stands in. */
  message_id: string;
  channel_id: string | null;
  /** What the hit shows: the message's words, the link, or the file's name. */
  text: string;
}

function readHit(value: unknown): SearchHit | null {
  if (!value || typeof value !== "object") return null;
  const r = value as Record<string, unknown>;
  if (typeof r.id !== "string") return null;
  const text = (x: unknown) => (typeof x === "string" ? x : "");
  const file = (r.attachment && typeof r.attachment === "object" ? r.attachment : {}) as Record<string, unknown>;
  return {
    id: r.id,
    message_id: typeof r.message_id === "string" && r.message_id ? r.message_id : r.id,
    channel_id: typeof r.channel_id === "string" && r.channel_id ? r.channel_id : null,
    text: text(r.body) || text(r.text) || text(file.filename),
  };
}

/** Hits of a search or a browse page (`results` or `items`), with the next page's `before`. */
export function readSearchPage(answer: unknown): { hits: SearchHit[]; before: string | null } {
  const r = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const list = Array.isArray(r.results) ? r.results : Array.isArray(r.items) ? r.items : [];
  return {
    hits: list.map(readHit).filter((h): h is SearchHit => h !== null),
    before: typeof r.next_before === "string" && r.next_before ? r.next_before : null,
  };
}

/**
 * The text lowered a character at a time, with where each lowered unit's character starts and
 * ends in the text: lowering can change a string's length ("İ" becomes two units), so positions
 * found in the lowered text are read back through these.
 */
function lowered(text: string): { lower: string; start: number[]; end: number[] } {
  let lower = "";
  const start: number[] = [];
  const end: number[] = [];
  let at = 0;
  for (const ch of text) {
    const l = ch.toLowerCase();
    for (let k = 0; k < l.length; k++) {
      start.push(at);
      end.push(at + ch.length);
    }
    lower += l;
    at += ch.length;
  }
  return { lower, start, end };
}

/** The text in runs, each marked when it matches the query (any letter case). */
export function highlightRuns(text: string, query: string): Array<{ text: string; match: boolean }> {
  const q = lowered(query.trim()).lower;
  if (!q) return text ? [{ text, match: false }] : [];
  const { lower, start, end } = lowered(text);
  const runs: Array<{ text: string; match: boolean }> = [];
  let at = 0;
  for (let found = lower.indexOf(q); found >= 0; found = lower.indexOf(q, found + q.length)) {
    const from = start[found]!;
    const to = end[found + q.length - 1]!;
    // A match starting inside a character already marked (its lowered form was longer) is skipped.
    if (from < at) continue;
    if (from > at) runs.push({ text: text.slice(at, from), match: false });
    runs.push({ text: text.slice(from, to), match: true });
    at = to;
  }
  if (at < text.length) runs.push({ text: text.slice(at), match: false });
  return runs;
}

/** Whether a person or channel name holds the query, any letter case. */
export const nameMatches = (names: ReadonlyArray<string | null | undefined>, query: string) => {
  const q = query.trim().toLowerCase();
  return names.some((n) => (n ?? "").toLowerCase().includes(q));
};
