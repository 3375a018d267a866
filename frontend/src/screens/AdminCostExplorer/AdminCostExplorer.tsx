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
  costCsv,
  csvName,
  dayText,
  loadCostReport,
  niceTicks,
  periodRange,
  rowLabel,
  SeriesSlots,
  shiftAnchor,
  type CostRow,
} from "../../lib/admin/costs";
import { saveBlob } from "../../lib/shared/save-blob";
import { Button } from "../../ui/Button";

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
  const [error, setError] = useState<string | null>(null);
  const [showAll, setShowAll] = useState(false);
  const [reloads, setReloads] = useState(0);
  const slots = useRef(new SeriesSlots());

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
    loadCostReport({ ...range, granularity, period, group_by: groupBy }, abort.signal)
      .then((r) => {
        setRows(r);
        setError(null);
      })
      .catch(() => !abort.signal.aborted && setError("Costs couldn't be loaded"));
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the range is derived from these
  }, [range.start, range.end, granularity, period, groupBy, reloads]);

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
      {rows && rows.length === 0 && <p className="type-body-sm">Nothing spent in this range.</p>}
      {rows && rows.length > 0 && (
        <>
          <SpendChart rows={rows} colourOf={(k) => colourOf(k).colour} />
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
                  {["Series", "Cost", "Share", "Calls", "Average", "Input", "Output"].map((h) => (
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
                      {s.label}
                    </th>
                    <td className="p-2">{money(s.cost, 0.001)}</td>
                    <td className="p-2">{total ? `${((s.cost / total) * 100).toFixed(1)}%` : "–"}</td>
                    <td className="p-2">{s.calls}</td>
                    <td className="p-2">{s.calls ? money(s.cost / s.calls, 0.001) : "–"}</td>
                    <td className="p-2">{s.input.toLocaleString()}</td>
                    <td className="p-2">{s.output.toLocaleString()}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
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

function SpendChart({ rows, colourOf }: { rows: CostRow[]; colourOf: (key: string) => string }) {
  const W = 640;
  const H = 200;
  const PAD = 40;
  const buckets = [...new Set(rows.map((r) => r.bucket))].sort();
  const totals = buckets.map((b) => rows.filter((r) => r.bucket === b).reduce((n, r) => n + r.cost_usd, 0));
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
          return rows
            .filter((r) => r.bucket === b)
            .map((r) => {
              const y0 = y(base);
              base += r.cost_usd;
              const y1 = y(base);
              return (
                <rect
                  key={`${b}:${r.key}`}
                  x={PAD + i * band + band * 0.15}
                  width={band * 0.7}
                  y={y1}
                  height={Math.max(0, y0 - y1)}
                  fill={colourOf(r.key)}
                />
              );
            });
        })}
      </svg>
    </figure>
  );
}

export default AdminCostExplorer;
