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
