/** Which buckets the cost explorer offers for a period, and which it picks for a custom range. */

export type CostPeriod = "day" | "week" | "month" | "year" | "custom";
export type CostBucket = "hour" | "day" | "week" | "month";

/** Hourly buckets cover at most this many days of a custom range. */
export const MAX_HOURLY_DAYS = 14;

const FIXED: Record<Exclude<CostPeriod, "custom">, CostBucket[]> = {
  day: ["hour"],
  week: ["day", "hour"],
  month: ["day", "week"],
  year: ["month", "week"],
};

/** Calendar days from `start` to `end` ("yyyy-mm-dd"), both counted. */
export function rangeDays(start: string, end: string): number {
  const a = Date.parse(`${start}T00:00:00Z`);
  const b = Date.parse(`${end}T00:00:00Z`);
  if (!Number.isFinite(a) || !Number.isFinite(b) || b < a) return 0;
  return Math.round((b - a) / 86_400_000) + 1;
}

export function allowedBuckets(period: CostPeriod, days: number): CostBucket[] {
  if (period !== "custom") return FIXED[period];
  return days <= MAX_HOURLY_DAYS ? ["hour", "day", "week", "month"] : ["day", "week", "month"];
}

export function defaultCustomBucket(days: number): CostBucket {
  if (days <= 2) return "hour";
  if (days <= 62) return "day";
  if (days <= 183) return "week";
  return "month";
}
