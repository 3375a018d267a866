import { encodePathSegment } from "../core/api-path";

/** The address of a group's bookshelf, with the document open in its reader and the note to open. */
export function bookshelfHref(
  communityId: string,
  { read = null, note = null }: { read?: string | null; note?: string | null } = {},
): string {
  const query = new URLSearchParams({ channel: "bookshelf" });
  if (read) query.set("read", read);
  if (read && note) query.set("note", note);
  return `/social/${encodePathSegment(communityId)}?${query}`;
}
