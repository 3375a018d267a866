// The programme path's total time: minutes read from each step's free-text time, summed and
// written the short way.

const UNIT = /(\d+(?:\.\d+)?)\s*(hours|hour|hrs|hr|h|minutes|minute|mins|min|m)\b/i;
const FIRST_NUMBER = /\d+(?:\.\d+)?/;

/**
 * The minutes of one step's time: the first number, in hours when an hour unit follows it and in
 * minutes when a minute unit does; any other text counts 0. Decimals count ("1.5 hours").
 */
export function stepMinutes(time: string | null | undefined): number {
  if (!time) return 0;
  const first = FIRST_NUMBER.exec(time);
  if (!first) return 0;
  const unit = UNIT.exec(time.slice(first.index));
  if (!unit || unit.index !== 0) return 0;
  const value = Number(unit[1]);
  return /^h/i.test(unit[2]!) ? value * 60 : value;
}

/** "≈20 mins total", "≈1 hr total", "≈2.5 hrs total", or null when nothing adds up. */
export function totalLabel(times: readonly (string | null | undefined)[]): string | null {
  const minutes = times.reduce((sum, t) => sum + stepMinutes(t), 0);
  if (minutes <= 0) return null;
  if (minutes < 60) return `≈${Math.round(minutes)} mins total`;
  const hours = Math.round((minutes / 60) * 2) / 2;
  return `≈${hours} ${hours === 1 ? "hr" : "hrs"} total`;
}
