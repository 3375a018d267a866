/** The invite composer's input rules. */

/** Addresses from free text: split on white space, commas and semicolons, brackets dropped, each once. */
export function parseRecipients(input: string): string[] {
  const seen = new Set<string>();
  for (const raw of input.split(/[\s,;]+/)) {
    const entry = raw.replace(/^[<(]+/, "").replace(/[>)]+$/, "");
    if (entry.includes("@")) seen.add(entry);
  }
  return [...seen];
}

export const MAX_EXPIRY_DAYS = 90;
export const DEFAULT_EXPIRY_DAYS = 7;

/** Expiry in days, 1 to 90; an unreadable value counts as 7. */
export function expiryDays(input: string): number {
  const trimmed = input.trim();
  const n = trimmed === "" ? NaN : Number(trimmed);
  if (!Number.isFinite(n)) return DEFAULT_EXPIRY_DAYS;
  return Math.min(MAX_EXPIRY_DAYS, Math.max(1, Math.round(n)));
}

/**
 * A reusable code's window in calendar days ("yyyy-mm-dd", the browser's local time): the last
 * day may precede neither the first day nor today.
 */
export function reusableWindowOk(from: string, to: string, today: string): boolean {
  const day = /^\d{4}-\d{2}-\d{2}$/;
  if (!day.test(from) || !day.test(to)) return false;
  return to >= from && to >= today;
}
