// The second date-format module, for admin and capture lists: fixed US English dates and the
// compact "ago" texts. Missing or invalid dates give each function's own word.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const monthDayTime = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
  hour: "numeric",
  minute: "2-digit",
});
const monthYear = new Intl.DateTimeFormat("en-US", { month: "long", year: "numeric" });
const medium = new Intl.DateTimeFormat("en-US", { dateStyle: "medium" });

type DateLike = Date | string | number | null | undefined;

function timeOf(value: DateLike): number | null {
  if (value === null || value === undefined || value === "") return null;
  const time = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isFinite(time) ? time : null;
}

/** "Mar 4, 3:07 PM", or "Never". */
export function formatDateTime(value: DateLike): string {
  const time = timeOf(value);
  return time === null ? "Never" : monthDayTime.format(time);
}

/** "March 2026", or "Unknown". */
export function formatMonthYear(value: DateLike): string {
  const time = timeOf(value);
  return time === null ? "Unknown" : monthYear.format(time);
}

/** "Mar 4, 2026", or "-". */
export function formatMediumDate(value: DateLike): string {
  const time = timeOf(value);
  return time === null ? "-" : medium.format(time);
}

/** The text cut to at most `max` characters, the last one an ellipsis when cut. */
export function truncate(text: string, max: number): string {
  if (text.length <= max) return text;
  return `${text.slice(0, Math.max(0, max - 1))}…`;
}

/** "just now", "5m ago", "3h ago", "2d ago", "4mo ago" (30-day months), or "unknown". */
export function timeAgo(value: DateLike, now: number = Date.now()): string {
  const time = timeOf(value);
  if (time === null) return "unknown";
  const elapsed = Math.max(0, now - time);
  if (elapsed < MINUTE) return "just now";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`;
  if (elapsed < 30 * DAY) return `${Math.floor(elapsed / DAY)}d ago`;
  return `${Math.floor(elapsed / (30 * DAY))}mo ago`;
}

/** Whole days ago: "today", "yesterday", "5d ago", or "never". */
export function daysAgo(value: DateLike, now: number = Date.now()): string {
  const time = timeOf(value);
  if (time === null) return "never";
  const days = Math.floor(Math.max(0, now - time) / DAY);
  if (days === 0) return "today";
  if (days === 1) return "yesterday";
  return `${days}d ago`;
}
