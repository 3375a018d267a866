/** The unread count in the document title: "(3) Orrivale", "(99+) Orrivale", nothing at 0. */

const PREFIX = /^\(\d+\+?\) /;

export function unreadPrefix(count: number): string {
  if (!(count > 0)) return "";
  return `(${count > 99 ? "99+" : Math.floor(count)}) `;
}

/** The title with its unread prefix replaced by the one for `count`. */
export function titleWithUnread(title: string, count: number): string {
  return unreadPrefix(count) + title.replace(PREFIX, "");
}

/**
 * The count the title and the window badge show: the unread direct messages and the unread of
 * the active groups (an invitation counts nothing yet).
 */
export function navigationUnread(
  dms: ReadonlyArray<{ unread_count?: number | null }>,
  groups: ReadonlyArray<{ unread_count?: number | null; membership_status?: string }>,
): number {
  const count = (n: number | null | undefined) => (typeof n === "number" && n > 0 ? n : 0);
  let total = 0;
  for (const dm of dms) total += count(dm.unread_count);
  for (const group of groups) if (group.membership_status !== "invited") total += count(group.unread_count);
  return total;
}
