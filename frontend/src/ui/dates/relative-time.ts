// Relative times and ages of lists, settings and conversations. Every function takes the moment
// to measure from (`now`), so callers and tests control the clock; an invalid or future date
// gives "" where the text would otherwise lie.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
/** Narrow no-break space: "5m ago" never wraps between the number and "ago". */
const NNBSP = "\u202f";

const monthDay = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });

function toTime(value: Date | string | number): number {
  const time = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isFinite(time) ? time : NaN;
}

/** "Just now", "5m ago", "3h ago", "2d ago", then the month and day ("Mar 4"). */
export function relativeTime(value: Date | string | number, now: number = Date.now()): string {
  const time = toTime(value);
  if (Number.isNaN(time)) return "";
  const elapsed = Math.max(0, now - time);
  if (elapsed < MINUTE) return "Just now";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m${NNBSP}ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h${NNBSP}ago`;
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)}d${NNBSP}ago`;
  return monthDay.format(time);
}

/** The short form: "Now", "5m", "3h", then the month and day. */
export function relativeTimeShort(value: Date | string | number, now: number = Date.now()): string {
  const time = toTime(value);
  if (Number.isNaN(time)) return "";
  const elapsed = Math.max(0, now - time);
  if (elapsed < MINUTE) return "Now";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h`;
  return monthDay.format(time);
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Whole units elapsed since a start, or null for an invalid or future date. */
function ageSteps(value: Date | string | number, now: number) {
  const time = toTime(value);
  if (Number.isNaN(time) || time > now) return null;
  const days = Math.floor((now - time) / DAY);
  return { days, weeks: Math.floor(days / 7), months: Math.floor(days / 30), years: Math.floor(days / 365) };
}

/** How long a path or pursuit has run: "Started today", "3 days in", "2 weeks in", "4 months in", "1 year in". */
export function ageIn(value: Date | string | number, now: number = Date.now()): string {
  const age = ageSteps(value, now);
  if (!age) return "";
  if (age.days < 1) return "Started today";
  if (age.days < 14) return `${plural(age.days, "day", "days")} in`;
  if (age.weeks < 9) return `${age.weeks} weeks in`;
  if (age.months < 24) return `${age.months} months in`;
  return `${plural(age.years, "year", "years")} in`;
}

/** The same steps looking back: "today", "yesterday", "5 days ago", "3 weeks ago", "2 months ago", "1 year ago". */
export function ageAgo(value: Date | string | number, now: number = Date.now()): string {
  const age = ageSteps(value, now);
  if (!age) return "";
  if (age.days < 1) return "today";
  if (age.days < 2) return "yesterday";
  if (age.days < 14) return `${age.days} days ago`;
  if (age.weeks < 9) return `${age.weeks} weeks ago`;
  if (age.months < 24) return `${age.months} months ago`;
  return `${plural(age.years, "year", "years")} ago`;
}

/** The first letter upper-cased, or "?". */
export function initialOf(name: string | null | undefined): string {
  const first = (name ?? "").trim().charAt(0);
  return first ? first.toUpperCase() : "?";
}
