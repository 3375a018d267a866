/**
 * The cost explorer's rules above the screen: a period's calendar range and its paging (weeks
 * start on Monday), the report query and records, the series' colour slots (kept for the whole
 * visit, so a series that drops out of one reload comes back in its colour), axis ticks, and the
 * CSV export.
 */
import { apiJson } from "../core/api";
import { isRecord } from "../shared/json-record";
import type { CostBucket, CostPeriod } from "./cost-buckets";
import { toCsv } from "./csv";
import { listUnder } from "./records";

const pad = (n: number) => String(n).padStart(2, "0");
export const dayText = (d: Date): string => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const fromDay = (day: string): Date => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y!, m! - 1, d!);
};

/** The calendar days of the fixed period holding `anchor` ("yyyy-mm-dd"), both ends inclusive. */
export function periodRange(period: Exclude<CostPeriod, "custom">, anchor: string): { start: string; end: string } {
  const a = fromDay(anchor);
  if (period === "day") return { start: anchor, end: anchor };
  if (period === "week") {
    const monday = new Date(a.getFullYear(), a.getMonth(), a.getDate() - ((a.getDay() + 6) % 7));
    return {
      start: dayText(monday),
      end: dayText(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 6)),
    };
  }
  if (period === "month")
    return {
      start: dayText(new Date(a.getFullYear(), a.getMonth(), 1)),
      end: dayText(new Date(a.getFullYear(), a.getMonth() + 1, 0)),
    };
  return { start: `${a.getFullYear()}-01-01`, end: `${a.getFullYear()}-12-31` };
}

/** The anchor one period before (-1) or after (+1). */
export function shiftAnchor(period: Exclude<CostPeriod, "custom">, anchor: string, step: -1 | 1): string {
  const a = fromDay(anchor);
  if (period === "day") return dayText(new Date(a.getFullYear(), a.getMonth(), a.getDate() + step));
  if (period === "week") return dayText(new Date(a.getFullYear(), a.getMonth(), a.getDate() + 7 * step));
  if (period === "month") return dayText(new Date(a.getFullYear(), a.getMonth() + step, 1));
  return dayText(new Date(a.getFullYear() + step, 0, 1));
}

export interface CostRow {
  bucket: string;
  key: string;
  label: string;
  cost_usd: number;
  calls: number;
  input_tokens: number;
  output_tokens: number;
}

export const rowLabel = (key: string, label: string): string =>
  key === "__other__" ? "Other" : key === "" ? "Unlabelled" : label || key;

/** One filter of the view: a dimension's value, shown as "Model: gpt-m". */
export interface CostFilter {
  dimension: string;
  value: string;
  label: string;
}

/** A filter once: a second drill into the same value changes nothing. */
export const withFilter = (filters: readonly CostFilter[], next: CostFilter): CostFilter[] =>
  filters.some((f) => f.dimension === next.dimension && f.value === next.value) ? [...filters] : [...filters, next];

/** The spend rate the service projects from a time on. */
export interface CostProjection {
  usdPerHour: number;
  from: number;
}

export interface CostReport {
  rows: CostRow[];
  projection: CostProjection | null;
}

/** Where a bucket that starts at `start` ends. */
export function bucketEnd(start: Date, granularity: CostBucket): Date {
  const d = new Date(start);
  if (granularity === "hour") d.setHours(d.getHours() + 1);
  else if (granularity === "day") d.setDate(d.getDate() + 1);
  else if (granularity === "week") d.setDate(d.getDate() + 7);
  else d.setMonth(d.getMonth() + 1);
  return d;
}

/** The start of the bucket (local time; weeks from Monday) that holds `at`. */
export function bucketStart(at: Date, granularity: CostBucket): Date {
  if (granularity === "hour") return new Date(at.getFullYear(), at.getMonth(), at.getDate(), at.getHours());
  if (granularity === "day") return new Date(at.getFullYear(), at.getMonth(), at.getDate());
  if (granularity === "week") return new Date(at.getFullYear(), at.getMonth(), at.getDate() - ((at.getDay() + 6) % 7));
  return new Date(at.getFullYear(), at.getMonth(), 1);
}

/** Past this many buckets a range is drawn only with the buckets its rows name. */
export const MAX_BUCKETS = 2_000;

/**
 * Every bucket of a range ("yyyy-mm-dd" days, both counted), as start times: the chart draws one
 * per step even when nothing was spent in it.
 */
export function rangeBuckets(start: string, end: string, granularity: CostBucket): number[] {
  const first = fromDay(start);
  const last = fromDay(end);
  const stop = new Date(last.getFullYear(), last.getMonth(), last.getDate() + 1).getTime();
  const out: number[] = [];
  for (let at = bucketStart(first, granularity); at.getTime() < stop && out.length < MAX_BUCKETS;) {
    out.push(at.getTime());
    at = bucketEnd(at, granularity);
  }
  return out;
}

/**
 * What the bucket holding `now` is projected to spend after `now`, up to its end, at the
 * projection's rate (counted from the later of `now` and the rate's start); 0 for any other bucket.
 */
export function projectedRest(
  projection: CostProjection | null,
  bucket: string,
  granularity: CostBucket,
  now: number,
): number {
  const start = Date.parse(bucket);
  if (!projection || !Number.isFinite(start)) return 0;
  const end = bucketEnd(new Date(start), granularity).getTime();
  if (now < start || now >= end) return 0;
  const from = Math.max(now, projection.from);
  return from < end ? (projection.usdPerHour * (end - from)) / 3_600_000 : 0;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** The axis label of a bucket: "14:00" (the day at midnight), "Mar 3", or "Mar 2026". */
export function bucketLabel(bucket: string, granularity: CostBucket): string {
  const d = new Date(bucket);
  if (!Number.isFinite(d.getTime())) return bucket;
  const day = `${MONTHS[d.getMonth()]} ${d.getDate()}`;
  if (granularity === "hour") return d.getHours() === 0 ? day : `${d.getHours()}:00`;
  if (granularity === "month") return `${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
  return day;
}

/** A bucket's tooltip: "Mar 3, 14:00" for hours, "Week of Mar 3" for weeks, else as its label. */
export function bucketTitle(bucket: string, granularity: CostBucket): string {
  const d = new Date(bucket);
  if (!Number.isFinite(d.getTime())) return bucket;
  const day = `${MONTHS[d.getMonth()]} ${d.getDate()}`;
  if (granularity === "hour") return `${day}, ${d.getHours()}:00`;
  if (granularity === "week") return `Week of ${day}`;
  return bucketLabel(bucket, granularity);
}

export async function loadCostReport(
  params: {
    start: string;
    end: string;
    granularity: CostBucket;
    period: CostPeriod;
    group_by: string;
    filters?: readonly CostFilter[];
  },
  signal?: AbortSignal,
): Promise<CostReport> {
  const q = new URLSearchParams({ start: params.start, end: params.end, granularity: params.granularity });
  if (params.period !== "custom") q.set("period", params.period);
  if (params.group_by) q.set("group_by", params.group_by);
  for (const f of params.filters ?? []) q.append(f.dimension, f.value);
  q.set("tz", Intl.DateTimeFormat().resolvedOptions().timeZone);
  const answer = await apiJson(`/api/admin/cost-explorer?${q}`, { signal });
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const p = isRecord(answer) && isRecord(answer.projection) ? answer.projection : null;
  const rate = p ? (p.usd_per_hour ?? p.rate_per_hour) : null;
  const from = p ? Date.parse(String(p.from ?? p.since ?? "")) : NaN;
  const projection =
    typeof rate === "number" && Number.isFinite(rate) && rate > 0
      ? { usdPerHour: rate, from: Number.isFinite(from) ? from : 0 }
      : null;
  return { rows: readRows(answer, n), projection };
}

function readRows(answer: unknown, n: (v: unknown) => number): CostRow[] {
  return listUnder(answer, "rows").flatMap((r) =>
    isRecord(r) && typeof r.bucket === "string"
      ? [
          {
            bucket: r.bucket,
            key: typeof r.key === "string" ? r.key : "",
            label: typeof r.label === "string" ? r.label : "",
            cost_usd: n(r.cost_usd),
            calls: n(r.calls),
            input_tokens: n(r.input_tokens),
            output_tokens: n(r.output_tokens),
          },
        ]
      : [],
  );
}

export const SERIES_SLOTS = 8;

/**
 * Colour slots 1 to 8 handed out to series keys in the order they first appear, for as long as
 * the object lives; once all are taken, later keys share the "other" slot.
 */
export class SeriesSlots {
  private readonly slots = new Map<string, number>();
  slot(key: string): number | "other" {
    if (key === "__other__") return "other";
    const held = this.slots.get(key);
    if (held !== undefined) return held;
    if (this.slots.size >= SERIES_SLOTS) return "other";
    const next = this.slots.size + 1;
    this.slots.set(key, next);
    return next;
  }
}

/** About four intervals, each step 1, 2, 2.5, 5 or 10 times a power of ten. */
export function niceTicks(max: number, intervals = 4): number[] {
  if (!(max > 0)) return [0];
  const raw = max / intervals;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= raw) ?? 10 * power;
  const ticks: number[] = [];
  for (let v = 0; v < max + step - 1e-9; v += step) ticks.push(Number(v.toFixed(10)));
  return ticks;
}

export const csvName = (start: string, end: string) => `llm-costs ${start} to ${end}.csv`;

export function costCsv(rows: readonly CostRow[]): string {
  return toCsv([
    ["bucket", "key", "label", "cost_usd", "calls", "input_tokens", "output_tokens"],
    ...rows.map((r) => [
      r.bucket,
      r.key,
      rowLabel(r.key, r.label),
      r.cost_usd,
      r.calls,
      r.input_tokens,
      r.output_tokens,
    ]),
  ]);
}

/** A thing the service counts (a reply, a lesson) with what one of it cost in the range. */
export interface CostUnit {
  key: string;
  label: string;
  /** The counted things in the plural, as in "no replies before". */
  noun: string;
  costPerUnit: number | null;
  /** The same figure over the period as long just before; null when none was counted then. */
  previous: number | null;
  /** The cost per unit bucket by bucket, buckets with no unit left out. */
  series: number[];
}

const perUnit = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null);

export async function loadCostUnits(
  params: { start: string; end: string; granularity: CostBucket; period: CostPeriod },
  signal?: AbortSignal,
): Promise<CostUnit[]> {
  const q = new URLSearchParams({ start: params.start, end: params.end, granularity: params.granularity });
  if (params.period !== "custom") q.set("period", params.period);
  q.set("tz", Intl.DateTimeFormat().resolvedOptions().timeZone);
  const answer = await apiJson(`/api/admin/cost-explorer/units?${q}`, { signal });
  return listUnder(answer, "units").flatMap((u) => {
    if (!isRecord(u) || typeof u.key !== "string") return [];
    const series = Array.isArray(u.series)
      ? u.series.flatMap((p) => {
          const v = isRecord(p) ? perUnit(p.cost_per_unit) : null;
          return v === null ? [] : [v];
        })
      : [];
    return [
      {
        key: u.key,
        label: typeof u.label === "string" && u.label ? u.label : u.key,
        noun: typeof u.noun === "string" && u.noun ? u.noun : u.key,
        costPerUnit: perUnit(u.cost_per_unit),
        previous: perUnit(u.previous_cost_per_unit),
        series,
      },
    ];
  });
}

/** "↑ 4.2%", "↓ 25%" against the period before, or "no replies before" when it counted none. */
export function unitChange(unit: Pick<CostUnit, "costPerUnit" | "previous" | "noun">): string {
  const { costPerUnit: now, previous: before } = unit;
  if (before === null || before === 0) return `no ${unit.noun} before`;
  if (now === null) return "";
  const change = ((now - before) / before) * 100;
  // Rounded to a tenth first, so 9.99…% reads as 10%, not "10.0%".
  const size = Math.round(Math.abs(change) * 10) / 10;
  return `${change < 0 ? "↓" : "↑"} ${size < 10 ? size.toFixed(1) : Math.round(size)}%`;
}
