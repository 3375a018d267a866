/**
 * The task drawer's figures: cost and calls per day over 30 days, what those days would have cost
 * on the other models (routable tasks), the last calls and the route's changes. Each part loads
 * on its own and says so when it fails.
 */
import { useEffect, useState } from "react";
import {
  dailySeries,
  loadProjection,
  loadRecentCalls,
  loadTaskHistory,
  type DayFigure,
  type LlmTask,
  type RecentCall,
  type RouteChange,
} from "../../lib/admin/llm-routes";

const DAYS = 30;
const W = 300;
const H = 80;

const money = (n: number) => `$${n.toFixed(n < 1 ? 3 : 2)}`;
const when = (iso: string) => (Number.isFinite(Date.parse(iso)) ? new Date(iso).toLocaleString() : iso || "-");

/** One bar a day; the figure says its total and its highest day, the bars carry each day as a title. */
function DayBars({
  title,
  days,
  value,
  format,
}: {
  title: string;
  days: DayFigure[];
  value: (d: DayFigure) => number;
  format: (n: number) => string;
}) {
  const values = days.map(value);
  const top = Math.max(...values, 0);
  const total = values.reduce((a, b) => a + b, 0);
  const step = W / Math.max(days.length, 1);
  return (
    <figure className="flex flex-col gap-1" data-part="day-bars" data-title={title}>
      <figcaption className="type-label-sm">
        {title} <span className="text-(--color-text-secondary)">· {format(total)} in all</span>
      </figcaption>
      <svg
        viewBox={`0 0 ${W} ${H}`}
        className="h-20 w-full max-w-md"
        role="img"
        aria-label={`${title}: ${format(total)} over ${days.length} days, at most ${format(top)} a day`}
      >
        {days.map((d, i) => {
          const h = top > 0 ? (value(d) / top) * (H - 2) : 0;
          return (
            <rect
              key={d.date}
              data-date={d.date}
              x={i * step + 1}
              y={H - h}
              width={Math.max(step - 2, 1)}
              height={h}
              fill="currentColor"
              fillOpacity={0.6}
            >
              <title>{`${d.date}: ${format(value(d))}`}</title>
            </rect>
          );
        })}
      </svg>
    </figure>
  );
}

type Loaded<T> = { state: "loading" } | { state: "failed" } | { state: "ready"; value: T };

function useLoaded<T>(load: (signal: AbortSignal) => Promise<T>, key: string, skip = false): Loaded<T> {
  const [value, setValue] = useState<Loaded<T>>({ state: "loading" });
  useEffect(() => {
    if (skip) return;
    const ask = new AbortController();
    setValue({ state: "loading" });
    load(ask.signal).then(
      (v) => !ask.signal.aborted && setValue({ state: "ready", value: v }),
      () => !ask.signal.aborted && setValue({ state: "failed" }),
    );
    return () => ask.abort();
    // `key` names what is loaded.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, skip]);
  return value;
}

const Note = ({ text }: { text: string }) => <p className="type-body-sm text-(--color-text-secondary)">{text}</p>;

export function TaskDetails({ task }: { task: LlmTask }) {
  const history = useLoaded<{ days: DayFigure[]; changes: RouteChange[] }>(
    (signal) => loadTaskHistory(task.task, DAYS, signal),
    task.task,
  );
  const projection = useLoaded((signal) => loadProjection(task.task, DAYS, signal), task.task, !task.model_routable);
  const calls = useLoaded<RecentCall[]>((signal) => loadRecentCalls(task.task, 5, signal), task.task);
  const today = new Date().toISOString().slice(0, 10);
  const days = history.state === "ready" ? dailySeries(history.value.days, DAYS, today) : [];
  return (
    <div data-part="task-details" className="flex flex-col gap-3">
      {history.state === "failed" && <Note text="History couldn't be loaded" />}
      {history.state === "ready" && (
        <div className="grid gap-3 md:grid-cols-2">
          <DayBars title="Cost per day" days={days} value={(d) => d.cost} format={money} />
          <DayBars title="Calls per day" days={days} value={(d) => d.calls} format={(n) => String(n)} />
        </div>
      )}
      {task.model_routable && projection.state === "ready" && projection.value.length > 0 && (
        <section data-part="projection" aria-labelledby={`projection-${task.task}`} className="flex flex-col gap-1">
          <h3 id={`projection-${task.task}`} className="type-label-md">
            Cost on other models, last {DAYS} days
          </h3>
          <ul className="type-body-sm">
            {projection.value.map((m) => (
              <li key={m.model} data-model={m.model}>
                {m.model}: {money(m.cost)}
                {m.model === task.effective_model ? " (running)" : ""}
              </li>
            ))}
          </ul>
        </section>
      )}
      <section aria-labelledby={`calls-${task.task}`} className="flex flex-col gap-1">
        <h3 id={`calls-${task.task}`} className="type-label-md">
          Recent calls
        </h3>
        {calls.state === "failed" && <Note text="Recent calls couldn't be loaded" />}
        {calls.state === "ready" && calls.value.length === 0 && <Note text="No calls here." />}
        {calls.state === "ready" && calls.value.length > 0 && (
          <ul className="type-body-sm" data-part="recent-calls">
            {calls.value.map((c) => (
              <li key={c.id}>
                {when(c.at)} · {c.model} · {money(c.cost)}
              </li>
            ))}
          </ul>
        )}
      </section>
      {history.state === "ready" && history.value.changes.length > 0 && (
        <section aria-labelledby={`changes-${task.task}`} className="flex flex-col gap-1">
          <h3 id={`changes-${task.task}`} className="type-label-md">
            Route changes
          </h3>
          <ul className="type-body-sm" data-part="route-changes">
            {history.value.changes.map((c, i) => (
              <li key={`${c.at}-${i}`}>
                {when(c.at)} · {c.action} {c.model}
                {c.effort ? ` at ${c.effort}` : ""}
                {c.by ? ` by ${c.by}` : ""}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
