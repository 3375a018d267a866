/**
 * The cost explorer: model spend over a period, in buckets, broken down by a dimension, charted
 * with each series in a colour it keeps for the visit, and exported as CSV.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import {
  allowedBuckets,
  defaultCustomBucket,
  MAX_HOURLY_DAYS,
  rangeDays,
  type CostBucket,
  type CostPeriod,
} from "../../lib/admin/cost-buckets";
import {
  bucketLabel,
  bucketStart,
  bucketTitle,
  costCsv,
  csvName,
  dayText,
  loadCostReport,
  loadCostUnits,
  unitChange,
  type CostUnit,
  projectedRest,
  rangeBuckets,
  withFilter,
  type CostFilter,
  type CostProjection,
  niceTicks,
  periodRange,
  rowLabel,
  SeriesSlots,
  shiftAnchor,
  type CostRow,
} from "../../lib/admin/costs";
import { saveBlob } from "../../lib/shared/save-blob";
import { Button } from "../../ui/Button";
import { CallList } from "./AdminLlmCallCard";

const PERIODS: ReadonlyArray<[CostPeriod, string]> = [
  ["day", "Day"],
  ["week", "Week"],
  ["month", "Month"],
  ["year", "Year"],
  ["custom", "Custom"],
];
const BUCKET_NAMES: Record<CostBucket, string> = { hour: "Hour", day: "Day", week: "Week", month: "Month" };
const DIMENSIONS: ReadonlyArray<[string, string]> = [
  ["", "Nothing"],
  ["area", "Area"],
  ["task", "Task"],
  ["kind", "Kind"],
  ["model", "Model"],
  ["provider", "Provider"],
  ["user", "User"],
  ["group", "Group"],
];
const FIXED_DEFAULT: Record<Exclude<CostPeriod, "custom">, CostBucket> = {
  day: "hour",
  week: "day",
  month: "day",
  year: "month",
};
const SLOT_COLOURS = ["#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#b07aa1", "#76b7b2", "#edc948", "#9c755f"];
const OTHER_COLOUR = "#8c8c8c";
const SHOWN_ROWS = 25;
const inputClass =
  "type-body-sm h-9 rounded border border-(--color-input-border) bg-(--color-input-bg) px-2 text-(--color-input-text)";

const money = (n: number, step = 0.01) => {
  if (Math.abs(n) >= 1000)
    return new Intl.NumberFormat("en-US", { style: "currency", currency: "USD", notation: "compact" }).format(n);
  const decimals = Math.min(3, Math.max(0, -Math.floor(Math.log10(step || 1))));
  return `$${n.toFixed(decimals)}`;
};

function AdminCostExplorer() {
  const today = dayText(new Date());
  const [period, setPeriod] = useState<CostPeriod>("week");
  const [anchor, setAnchor] = useState(today);
  const [custom, setCustom] = useState({ start: today, end: today });
  const [bucket, setBucket] = useState<CostBucket>("day");
  const [groupBy, setGroupBy] = useState("");
  const [rows, setRows] = useState<CostRow[] | null>(null);
  // The range and buckets the shown rows were asked for: until a new report comes, the chart
  // keeps drawing the old one as it was.
  const [rowsFor, setRowsFor] = useState<{ start: string; end: string; granularity: CostBucket } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [showAll, setShowAll] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [filters, setFilters] = useState<CostFilter[]>([]);
  const [projection, setProjection] = useState<CostProjection | null>(null);
  const slots = useRef(new SeriesSlots());
  const [units, setUnits] = useState<CostUnit[]>([]);
  // The breakdown row whose single calls are listed.
  const [callsOf, setCallsOf] = useState<{ key: string; label: string } | null>(null);

  const range = period === "custom" ? custom : periodRange(period, anchor);
  const days = rangeDays(range.start, range.end);
  const buckets = allowedBuckets(period, days);
  const granularity = buckets.includes(bucket)
    ? bucket
    : period === "custom"
      ? defaultCustomBucket(days)
      : FIXED_DEFAULT[period];

  useEffect(() => {
    if (days === 0) return;
    const abort = new AbortController();
    loadCostReport({ ...range, granularity, period, group_by: groupBy, filters }, abort.signal)
      .then((r) => {
        setRows(r.rows);
        setRowsFor({ start: range.start, end: range.end, granularity });
        setProjection(r.projection);
        setError(null);
      })
      .catch(() => !abort.signal.aborted && setError("Costs couldn't be loaded"));
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the range is derived from these
  }, [range.start, range.end, granularity, period, groupBy, reloads, filters]);

  useEffect(() => {
    if (days === 0) return;
    const abort = new AbortController();
    loadCostUnits({ ...range, granularity, period }, abort.signal).then(setUnits, () => {
      if (!abort.signal.aborted) setUnits([]);
    });
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the range is derived from these
  }, [range.start, range.end, granularity, period, reloads]);

  const choosePeriod = (next: CostPeriod) => {
    setPeriod(next);
    if (next === "custom") {
      setCustom(range);
      setBucket(defaultCustomBucket(rangeDays(range.start, range.end)));
    } else setBucket(FIXED_DEFAULT[next]);
  };
  const page = (step: -1 | 1) => period !== "custom" && setAnchor((a) => shiftAnchor(period, a, step));

  // Arrow Left and Right page through fixed periods, unless a field has the keys.
  useEffect(() => {
    if (period === "custom") return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target;
      if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
      if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
      setAnchor((a) => shiftAnchor(period, a, e.key === "ArrowLeft" ? -1 : 1));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [period]);
  const setCustomRange = (next: { start: string; end: string }) => {
    setCustom(next);
    setBucket(defaultCustomBucket(rangeDays(next.start, next.end)));
  };

  const series = useMemo(() => {
    const byKey = new Map<
      string,
      { key: string; label: string; cost: number; calls: number; input: number; output: number }
    >();
    for (const r of rows ?? []) {
      const s = byKey.get(r.key) ?? {
        key: r.key,
        label: rowLabel(r.key, r.label),
        cost: 0,
        calls: 0,
        input: 0,
        output: 0,
      };
      s.cost += r.cost_usd;
      s.calls += r.calls;
      s.input += r.input_tokens;
      s.output += r.output_tokens;
      byKey.set(r.key, s);
    }
    return [...byKey.values()].sort((a, b) => b.cost - a.cost);
  }, [rows]);
  const total = series.reduce((n, s) => n + s.cost, 0);
  const colourOf = (key: string) => {
    const slot = slots.current.slot(key);
    return { slot, colour: slot === "other" ? OTHER_COLOUR : SLOT_COLOURS[slot - 1]! };
  };

  return (
    <section
      data-component="AdminCostExplorer"
      data-screen="AdminCostExplorer"
      className="mx-auto flex w-full max-w-6xl flex-col gap-4 p-4 sm:p-6"
    >
      <h1 className="type-heading-md">Cost explorer</h1>
      <div className="flex flex-wrap items-end gap-2">
        <div role="group" aria-label="Period" className="flex flex-wrap gap-1">
          {PERIODS.map(([p, name]) => (
            <Button
              key={p}
              size="sm"
              variant={period === p ? "primary" : "secondary"}
              aria-pressed={period === p}
              onClick={() => choosePeriod(p)}
            >
              {name}
            </Button>
          ))}
        </div>
        <div role="group" aria-label="Shortcuts" className="flex flex-wrap gap-1">
          {(
            [
              ["week", "This week"],
              ["month", "This month"],
              ["year", "This year"],
            ] as const
          ).map(([p, name]) => (
            <Button
              key={p}
              size="sm"
              variant="ghost"
              onClick={() => {
                choosePeriod(p);
                setAnchor(today);
              }}
            >
              {name}
            </Button>
          ))}
        </div>
        {period !== "custom" ? (
          <div className="flex items-center gap-1">
            <Button size="sm" variant="ghost" aria-label="Previous period" onClick={() => page(-1)}>
              ←
            </Button>
            <span data-part="range" className="type-body-sm">
              {range.start === range.end ? range.start : `${range.start} to ${range.end}`}
            </span>
            <Button size="sm" variant="ghost" aria-label="Next period" onClick={() => page(1)}>
              →
            </Button>
          </div>
        ) : (
          <>
            <label className="type-label-sm flex flex-col gap-1">
              From
              <input
                type="date"
                value={custom.start}
                onChange={(e) => setCustomRange({ ...custom, start: e.target.value })}
                className={inputClass}
              />
            </label>
            <label className="type-label-sm flex flex-col gap-1">
              To
              <input
                type="date"
                value={custom.end}
                min={custom.start}
                onChange={(e) => setCustomRange({ ...custom, end: e.target.value })}
                className={inputClass}
              />
            </label>
          </>
        )}
        <label className="type-label-sm flex flex-col gap-1">
          Buckets
          <select value={granularity} onChange={(e) => setBucket(e.target.value as CostBucket)} className={inputClass}>
            {buckets.map((b) => (
              <option key={b} value={b}>
                {BUCKET_NAMES[b]}
              </option>
            ))}
          </select>
        </label>
        {period === "custom" && days > MAX_HOURLY_DAYS && (
          <p className="type-body-sm text-(--color-text-secondary)">Hourly buckets cover at most 14 days</p>
        )}
        <label className="type-label-sm flex flex-col gap-1">
          Group by
          <select value={groupBy} onChange={(e) => setGroupBy(e.target.value)} className={inputClass}>
            {DIMENSIONS.map(([d, name]) => (
              <option key={d} value={d}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <Button size="sm" variant="secondary" onClick={() => setReloads((n) => n + 1)}>
          Reload
        </Button>
        <Button
          size="sm"
          variant="secondary"
          disabled={!rows?.length}
          onClick={() =>
            rows && saveBlob(csvName(range.start, range.end), new Blob([costCsv(rows)], { type: "text/csv" }), 10_000)
          }
        >
          Export CSV
        </Button>
      </div>
      {error && (
        <div role="alert" className="type-body-sm flex items-center gap-2 text-(--color-state-error-strong)">
          {error}
          <Button size="xs" variant="secondary" onClick={() => setReloads((n) => n + 1)}>
            Try again
          </Button>
        </div>
      )}
      {filters.length > 0 && (
        <ul data-part="filters" aria-label="Filters" className="flex flex-wrap items-center gap-2">
          {filters.map((f) => (
            <li
              key={`${f.dimension}:${f.value}`}
              className="type-body-sm flex items-center gap-1 rounded-full border border-(--color-border-default) px-2 py-0.5"
            >
              {dimensionName(f.dimension)}: {f.label}
              <button
                type="button"
                aria-label={`Stop filtering to ${f.label}`}
                className="px-1"
                onClick={() => setFilters((all) => all.filter((x) => x !== f))}
              >
                ×
              </button>
            </li>
          ))}
          <li>
            <Button size="xs" variant="ghost" onClick={() => setFilters([])}>
              Clear filters
            </Button>
          </li>
        </ul>
      )}
      {units.length > 0 && <UnitTiles units={units} />}
      {rows && rows.length === 0 && (
        <p className="type-body-sm">
          {filters.length ? "No spend matches this view." : "Nothing spent in this range."}
        </p>
      )}
      {rows && rows.length > 0 && (
        <>
          <SpendChart
            rows={rows}
            range={rowsFor ?? range}
            granularity={rowsFor?.granularity ?? granularity}
            projection={projection}
            labelOf={(k) => series.find((x) => x.key === k)?.label ?? k}
            colourOf={(k) => colourOf(k).colour}
          />
          <ul data-part="legend" className="type-body-sm flex flex-wrap gap-3">
            {series.map((s) => {
              const { slot, colour } = colourOf(s.key);
              return (
                <li key={s.key} data-series={s.key} data-slot={slot} className="flex items-center gap-1">
                  <span aria-hidden="true" className="inline-block h-3 w-3 rounded-sm" style={{ background: colour }} />
                  {s.label}
                </li>
              );
            })}
          </ul>
          <div className="relative overflow-x-auto" tabIndex={0} role="region" aria-label="Breakdown">
            <table className="type-body-sm w-full border-collapse text-left">
              <thead>
                <tr className="border-b border-(--color-border-default)">
                  {["Series", "Cost", "Share", "Calls", "Average", "Input", "Output", "Single calls"].map((h) => (
                    <th key={h} scope="col" className="p-2">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {(showAll ? series : series.slice(0, SHOWN_ROWS)).map((s) => (
                  <tr key={s.key} className="border-b border-(--color-border-subtle)">
                    <th scope="row" className="p-2 font-normal">
                      {groupBy ? (
                        <button
                          type="button"
                          className="text-left text-(--color-text-link) underline-offset-2 hover:underline"
                          aria-label={`Filter to ${s.label}`}
                          onClick={() =>
                            setFilters((all) => withFilter(all, { dimension: groupBy, value: s.key, label: s.label }))
                          }
                        >
                          {s.label}
                        </button>
                      ) : (
                        s.label
                      )}
                    </th>
                    <td className="p-2">{money(s.cost, 0.001)}</td>
                    <td className="p-2">{total ? `${((s.cost / total) * 100).toFixed(1)}%` : "–"}</td>
                    <td className="p-2" data-part="breakdown-calls">
                      {s.calls}
                    </td>
                    <td className="p-2">{s.calls ? money(s.cost / s.calls, 0.001) : "–"}</td>
                    <td className="p-2">{s.input.toLocaleString()}</td>
                    <td className="p-2">{s.output.toLocaleString()}</td>
                    <td className="p-2">
                      <Button
                        size="xs"
                        variant="ghost"
                        aria-label={`Calls of ${s.label}`}
                        onClick={() => setCallsOf({ key: s.key, label: s.label })}
                      >
                        Calls
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {callsOf && (
            <CallList
              title={callsOf.label}
              scope={{
                since: localMidnight(range.start, 0),
                until: localMidnight(range.end, 1),
                filters,
                ...(groupBy
                  ? { row: { dimension: groupBy, key: callsOf.key, shownKeys: series.map((x) => x.key) } }
                  : {}),
              }}
              onClose={() => setCallsOf(null)}
            />
          )}
          {!showAll && series.length > SHOWN_ROWS && (
            <div>
              <Button size="xs" variant="ghost" onClick={() => setShowAll(true)}>
                Show all {series.length}
              </Button>
            </div>
          )}
        </>
      )}
    </section>
  );
}

/** What one counted thing cost, with its course over the range and the change against the period before. */
function UnitTiles({ units }: { units: CostUnit[] }) {
  return (
    <section aria-labelledby="cost-units-title" className="flex flex-col gap-2">
      <h2 id="cost-units-title" className="type-label-md">
        Cost per unit
      </h2>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(12rem,1fr))] gap-2">
        {units.map((u) => {
          const change = unitChange(u);
          return (
            <li
              key={u.key}
              data-unit={u.key}
              className="flex flex-col gap-1 rounded border border-(--color-border-default) p-3"
            >
              <span className="type-body-sm text-(--color-text-secondary)">{u.label}</span>
              <span data-part="unit-cost" className="type-heading-sm">
                {u.costPerUnit === null ? "–" : money(u.costPerUnit, 0.001)}
              </span>
              <Sparkline values={u.series} />
              {change && (
                <span data-part="unit-change" className="type-body-sm">
                  {change}
                </span>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function Sparkline({ values }: { values: number[] }) {
  if (values.length < 2) return null;
  const W = 120;
  const H = 28;
  const max = Math.max(...values);
  const min = Math.min(...values);
  const span = max - min || 1;
  const points = values
    .map((v, i) => `${((i / (values.length - 1)) * W).toFixed(1)},${(H - 2 - ((v - min) / span) * (H - 4)).toFixed(1)}`)
    .join(" ");
  return (
    <svg data-part="sparkline" viewBox={`0 0 ${W} ${H}`} className="h-7 w-full" aria-hidden="true">
      <polyline points={points} fill="none" stroke="var(--color-text-link)" strokeWidth={1.5} />
    </svg>
  );
}

/** The start of a calendar day ("yyyy-mm-dd"), `plus` days on, local time, as an ISO time. */
const localMidnight = (day: string, plus: number) => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y!, m! - 1, d! + plus).toISOString();
};

const dimensionName = (d: string) => DIMENSIONS.find(([key]) => key === d)?.[1] ?? d;
/** At most this many bucket labels under the chart; the others are left out evenly. */
const AXIS_LABELS = 8;

function SpendChart({
  rows,
  range,
  granularity,
  projection,
  labelOf,
  colourOf,
}: {
  rows: CostRow[];
  range: { start: string; end: string };
  granularity: CostBucket;
  projection: CostProjection | null;
  labelOf: (key: string) => string;
  colourOf: (key: string) => string;
}) {
  const W = 640;
  const H = 200;
  const PAD = 40;
  // Every bucket of the range, spent in or not, and any other bucket a row names.
  const startOf = (bucket: string) => {
    const t = Date.parse(bucket);
    return Number.isFinite(t) ? bucketStart(new Date(t), granularity).getTime() : NaN;
  };
  const starts = [
    ...new Set([...rangeBuckets(range.start, range.end, granularity), ...rows.map((r) => startOf(r.bucket))]),
  ]
    .filter(Number.isFinite)
    .sort((a, b) => a - b);
  const buckets = starts.map((t) => new Date(t).toISOString());
  const rowsIn = new Map<string, CostRow[]>(buckets.map((b) => [b, []]));
  for (const r of rows) {
    const t = startOf(r.bucket);
    if (Number.isFinite(t)) rowsIn.get(new Date(t).toISOString())!.push(r);
  }
  const now = Date.now();
  const rest = buckets.map((b) => projectedRest(projection, b, granularity, now));
  const totals = buckets.map((b, i) => rowsIn.get(b)!.reduce((n, r) => n + r.cost_usd, 0) + rest[i]!);
  const every = Math.ceil(buckets.length / AXIS_LABELS);
  const ticks = niceTicks(Math.max(...totals));
  const top = ticks.at(-1) || 1;
  const step = ticks[1] ?? 1;
  const band = (W - PAD) / Math.max(1, buckets.length);
  const y = (v: number) => H - 20 - (v / top) * (H - 40);
  return (
    <figure className="flex flex-col gap-1">
      <figcaption className="type-label-md">Spend over time</figcaption>
      <svg viewBox={`0 0 ${W} ${H}`} className="w-full" role="img" aria-label={`Spend in ${buckets.length} buckets`}>
        {ticks.map((t) => (
          <g key={t}>
            <line x1={PAD} x2={W} y1={y(t)} y2={y(t)} stroke="currentColor" strokeOpacity={0.15} />
            <text x={PAD - 4} y={y(t) + 4} textAnchor="end" fontSize={10} fill="currentColor">
              {money(t, step)}
            </text>
          </g>
        ))}
        {buckets.map((b, i) => {
          let base = 0;
          const x = PAD + i * band + band * 0.15;
          const title = bucketTitle(b, granularity);
          const bars = rowsIn.get(b)!.map((r) => {
            const y0 = y(base);
            base += r.cost_usd;
            const y1 = y(base);
            return (
              <rect
                key={`${b}:${r.key}`}
                x={x}
                width={band * 0.7}
                y={y1}
                height={Math.max(0, y0 - y1)}
                fill={colourOf(r.key)}
              >
                <title>{`${title} · ${labelOf(r.key)}: ${money(r.cost_usd, 0.001)}`}</title>
              </rect>
            );
          });
          return (
            <g key={b} data-bucket={b} data-spent={bars.length > 0 ? "yes" : "no"}>
              {bars}
              {bars.length === 0 && rest[i] === 0 && (
                <rect
                  data-part="empty-bucket"
                  x={x}
                  width={band * 0.7}
                  y={y(0) - 1}
                  height={1}
                  fill="currentColor"
                  fillOpacity={0.3}
                >
                  <title>{`${title} · nothing spent`}</title>
                </rect>
              )}
              {rest[i]! > 0 && (
                <rect
                  data-part="projected"
                  x={x}
                  width={band * 0.7}
                  y={y(base + rest[i]!)}
                  height={Math.max(0, y(base) - y(base + rest[i]!))}
                  fill="none"
                  stroke="currentColor"
                  strokeDasharray="4 3"
                >
                  <title>{`${title} · projected to its end: ${money(base + rest[i]!, 0.001)}`}</title>
                </rect>
              )}
              {i % every === 0 && (
                <text
                  data-part="axis-label"
                  x={x + band * 0.35}
                  y={H - 6}
                  textAnchor="middle"
                  fontSize={10}
                  fill="currentColor"
                >
                  {bucketLabel(b, granularity)}
                </text>
              )}
            </g>
          );
        })}
      </svg>
    </figure>
  );
}

export default AdminCostExplorer;
