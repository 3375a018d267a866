/**
 * A group's library as the service answers it, read at the edge, and how it is shown: each item's
 * source and title labels, the search, filters and sort of the library view, and the checks a
 * link or a PDF passes before anything is sent.
 */
import { serviceUrl } from "../core/links";
import { isRecord } from "../shared/json-record";

export interface ShelfItem {
  id: string;
  url: string;
  title: string | null;
  shelf_id: string;
  path_id: string | null;
  added_by_name: string | null;
  note_count: number;
  kind: string | null;
  created_at: string | null;
}

export interface Shelf {
  id: string;
  name: string;
  hue: string;
  position: number;
  created_at: string | null;
  updated_at: string | null;
  items: ShelfItem[];
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

function readItem(value: unknown, shelfId: string): ShelfItem | null {
  if (!isRecord(value) || typeof value.id !== "string" || typeof value.url !== "string") return null;
  return {
    id: value.id,
    url: value.url,
    title: text(value.title),
    shelf_id: text(value.shelf_id) ?? shelfId,
    path_id: text(value.path_id),
    added_by_name: text(value.added_by_name),
    note_count: typeof value.note_count === "number" ? value.note_count : 0,
    kind: text(value.kind),
    created_at: text(value.created_at),
  };
}

/** Reads GET …/shelf; a shelf or item that cannot be read is left out, the rest kept. */
export function readLibrary(value: unknown): Shelf[] {
  if (!isRecord(value) || !Array.isArray(value.shelves)) throw new Error("The library answer has no shelves");
  return value.shelves
    .flatMap((s): Shelf[] => {
      if (!isRecord(s) || typeof s.id !== "string") return [];
      const id = s.id;
      return [
        {
          id,
          name: text(s.name) ?? "Shelf",
          hue: text(s.hue) ?? "teal",
          position: typeof s.position === "number" ? s.position : 0,
          created_at: text(s.created_at),
          updated_at: text(s.updated_at),
          items: (Array.isArray(s.items) ? s.items : []).map((i) => readItem(i, id)).filter((i): i is ShelfItem => !!i),
        },
      ];
    })
    .sort((a, b) => a.position - b.position);
}

/** Where an item comes from: "Learning path", the link's host without "www.", else the file's name. */
export function sourceLabel(item: Pick<ShelfItem, "url" | "path_id" | "title">): string {
  if (item.path_id) return "Learning path";
  if (item.url.startsWith("file:")) return item.url.slice(5).trim() || "Uploaded PDF";
  try {
    return new URL(item.url).hostname.replace(/^www\./, "") || "Uploaded PDF";
  } catch {
    return "Uploaded PDF";
  }
}

const SEPARATORS = [" - ", " – ", " — ", " | ", " · "];

/**
 * An item's title as shown: its title (else its source label), without a trailing site name — the
 * part after the last separator goes when it is at most 24 characters and what stays is at least 8.
 */
export function displayTitle(item: Pick<ShelfItem, "url" | "path_id" | "title">): string {
  const title = item.title?.trim();
  if (!title) return sourceLabel(item);
  let cut = -1;
  let width = 0;
  for (const sep of SEPARATORS) {
    const at = title.lastIndexOf(sep);
    if (at > cut) {
      cut = at;
      width = sep.length;
    }
  }
  if (cut < 0) return title;
  const rest = title.slice(0, cut).trim();
  const tail = title.slice(cut + width).trim();
  return tail.length <= 24 && rest.length >= 8 ? rest : title;
}

export type LibraryFilter = "all" | "discussed" | "recent";
/** "shelf" keeps the order the members gave the books (by moving or dragging them). */
export type LibrarySort = "newest" | "title" | "shelf";
/** "Recent" reaches back this far. */
export const RECENT_MS = 2_592_000_000;

/**
 * The shelves as the view shows them: a search matches a shelf's name (then all its items), an
 * item's title, source label or adder, ignoring case; filters keep discussed items (with notes)
 * or recent ones; a shelf without a match is hidden unless nothing narrows the view.
 */
export function libraryView(
  shelves: readonly Shelf[],
  options: { query: string; filter: LibraryFilter; sort: LibrarySort; now: number },
): Shelf[] {
  const q = options.query.trim().toLowerCase();
  const narrowed = q !== "" || options.filter !== "all";
  const keep = (item: ShelfItem) =>
    options.filter === "discussed"
      ? item.note_count > 0
      : options.filter === "recent"
        ? !!item.created_at && options.now - Date.parse(item.created_at) <= RECENT_MS
        : true;
  const hit = (item: ShelfItem) =>
    !q || [displayTitle(item), sourceLabel(item), item.added_by_name ?? ""].some((t) => t.toLowerCase().includes(q));
  const order = (items: ShelfItem[]) =>
    options.sort === "shelf"
      ? items
      : options.sort === "title"
        ? [...items].sort((a, b) => displayTitle(a).localeCompare(displayTitle(b)))
        : [...items].sort((a, b) => Date.parse(b.created_at ?? "") - Date.parse(a.created_at ?? ""));
  return shelves.flatMap((shelf) => {
    const shelfHit = q !== "" && shelf.name.toLowerCase().includes(q);
    const items = order(shelf.items.filter((i) => keep(i) && (shelfHit || hit(i))));
    if (narrowed && items.length === 0) return [];
    return [{ ...shelf, items }];
  });
}

/** The largest PDF a library takes (25 MB, MB counted as 2^20 bytes). */
export const LIBRARY_PDF_LIMIT = 25 * 2 ** 20;

/** Why a PDF cannot go on the shelf, or null when it can; checked before any request. */
export function pdfProblem(file: Pick<File, "size" | "name" | "type">): string | null {
  if (file.type !== "application/pdf" && !/\.pdf$/i.test(file.name)) return "Only PDF files go on the bookshelf.";
  if (file.size > LIBRARY_PDF_LIMIT) return "That PDF is over 25MB.";
  return null;
}

/** The link a member pasted, as a web address the library takes, or null (https only, http on loopback). */
export function libraryLink(raw: string): string | null {
  return serviceUrl(raw);
}
