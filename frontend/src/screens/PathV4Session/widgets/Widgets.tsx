import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { reportWidgetEvent } from "../../../lib/paths/client";
import { ExpressionError, parseExpression } from "../../../lib/paths/expression";
import type { Beat } from "../../../lib/paths/records";
import {
  DIAGRAM,
  ESTIMATE_STEPS,
  PLOT,
  arrowBetween,
  estimateValue,
  formatAxis,
  formatEstimate,
  isLogScale,
  nodeLabel,
  nodePosition,
  plotCurve,
  seededShuffle,
} from "../../../lib/paths/widget-rules";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { Markdown } from "../../../ui/markdown/Markdown";

type Json = Record<string, unknown>;
export type Submit = (prediction: Json) => Promise<{ correct?: boolean; reveal?: unknown }>;

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown, fallback = 0) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

interface Result {
  correct: boolean;
  reveal: Json;
}

/** Sends the commitment once; a failure ends the busy state and lets the learner commit again. */
function useCommit(submit: Submit) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState<string | null>(null);
  const commit = (prediction: Json) => {
    setBusy(true);
    setError(null);
    submit(prediction).then(
      (r) => {
        setBusy(false);
        setResult({ correct: r.correct === true, reveal: (r.reveal as Json) ?? {} });
      },
      () => {
        setBusy(false);
        setError("That didn't go through - try again.");
      },
    );
  };
  return { busy, result, error, commit };
}

function Reveal({ result, children }: { result: Result; children?: ReactNode }) {
  return (
    <div role="status" className="flex flex-col gap-1">
      {children}
      {str(result.reveal.reveal_md) && <Markdown variant="article">{str(result.reveal.reveal_md)}</Markdown>}
    </div>
  );
}

/** The commit button until the result comes, then the verdict and the reveal; a failure below. */
function CommitRow({
  state,
  disabled,
  label,
  busyLabel,
  onCommit,
  verdict,
}: {
  state: ReturnType<typeof useCommit>;
  disabled: boolean;
  label: string;
  busyLabel: string;
  onCommit: () => void;
  verdict: (result: Result) => ReactNode;
}) {
  return (
    <>
      {!state.result ? (
        <Button size="sm" className="self-start" disabled={disabled || state.busy} onClick={onCommit}>
          {state.busy ? busyLabel : label}
        </Button>
      ) : (
        <Reveal result={state.result}>
          <p className="type-label-md">{verdict(state.result)}</p>
        </Reveal>
      )}
      <ErrorLine error={state.error} />
    </>
  );
}

function ErrorLine({ error }: { error: string | null }) {
  return error ? (
    <p role="alert" className="type-body-sm text-(--color-red-600)">
      {error}
    </p>
  ) : null;
}

function Prompt({ md }: { md: unknown }) {
  return str(md) ? (
    <div data-annotate>
      <Markdown variant="article">{str(md)}</Markdown>
    </div>
  ) : null;
}

const optionClass = (marked: "success" | "danger" | null, chosen: boolean) =>
  cn(
    "flex w-full items-start gap-2 rounded-md border p-2 text-left",
    marked === "success"
      ? "border-(--color-green-600) bg-(--color-green-50)"
      : marked === "danger"
        ? "border-(--color-red-600) bg-(--color-red-50)"
        : chosen
          ? "border-(--color-blue-600)"
          : "border-(--color-divider-subtle)",
  );

export function PredictReveal({ config, submit }: { config: Json; submit: Submit }) {
  const options = list<{ id: string; label_md: string }>(config.options);
  const [chosen, setChosen] = useState<string | null>(null);
  const state = useCommit(submit);
  const { busy, result, error, commit } = state;
  const correctId = result ? str(result.reveal.correct_option_id) : null;
  return (
    <div className="flex flex-col gap-3" data-component="PredictReveal">
      <Prompt md={config.scenario_md} />
      <div role="radiogroup" aria-label="Your prediction" className="flex flex-col gap-2">
        {options.map((o) => {
          const marked = result ? (o.id === correctId ? "success" : o.id === chosen ? "danger" : null) : null;
          return (
            <button
              key={o.id}
              type="button"
              role="radio"
              aria-checked={chosen === o.id}
              disabled={!!result}
              data-marked={marked ?? undefined}
              className={optionClass(marked, chosen === o.id)}
              onClick={() => setChosen(o.id)}
            >
              <Markdown variant="inline">{o.label_md}</Markdown>
            </button>
          );
        })}
      </div>
      {!result && (
        <Button
          size="sm"
          className="self-start"
          disabled={!chosen || busy}
          onClick={() => commit({ option_id: chosen })}
        >
          {busy ? "Committing…" : "Commit prediction"}
        </Button>
      )}
      {result && <Reveal result={result} />}
      <ErrorLine error={error} />
    </div>
  );
}

interface Param {
  name: string;
  label?: string;
  min: number;
  max: number;
  step?: number;
  default?: number;
}

export function ParamExplorer({ beat, config, submit }: { beat: Beat; config: Json; submit: Submit }) {
  const params = list<Param>(config.params);
  const [values, setValues] = useState<Record<string, number>>(() =>
    Object.fromEntries(params.map((p) => [p.name, num(p.default, num(p.min))])),
  );
  const sweep = useRef<Record<string, number>>({});
  useEffect(() => {
    const timers = sweep.current;
    return () => Object.values(timers).forEach((t) => window.clearTimeout(t));
  }, []);
  const range = list<number>(config.x_range);
  const a = num(range[0]);
  const b = num(range[1], a + 1);
  const parsed = useMemo(() => {
    try {
      return { f: parseExpression(str(config.expr), [...params.map((p) => p.name), "x"]), error: null };
    } catch (e) {
      return { f: null, error: e instanceof ExpressionError ? e.message : String(e) };
    }
    // The names are part of the config, which a beat keeps for its life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [config.expr]);
  const plot = parsed.f ? plotCurve(parsed.f, values, a, b) : null;
  const prediction = config.prediction as
    { prompt_md?: string; options?: Array<{ id: string; label: string }> } | undefined;
  const [chosen, setChosen] = useState<string | null>(null);
  const state = useCommit(submit);
  const { result } = state;
  const innerBottom = PLOT.height - PLOT.bottom;
  return (
    <div className="flex flex-col gap-3" data-component="ParamExplorer">
      {prediction && (
        <div className="flex flex-col gap-2 rounded-md border border-(--color-divider-subtle) p-3">
          <p className="type-label-md">Predict before you explore</p>
          <Prompt md={prediction.prompt_md} />
          <div role="radiogroup" aria-label="Your prediction" className="flex flex-col gap-1">
            {list<{ id: string; label: string }>(prediction.options).map((o) => (
              <button
                key={o.id}
                type="button"
                role="radio"
                aria-checked={chosen === o.id}
                disabled={!!result}
                className={optionClass(null, chosen === o.id)}
                onClick={() => setChosen(o.id)}
              >
                {o.label}
              </button>
            ))}
          </div>
          <CommitRow
            state={state}
            disabled={!chosen}
            label="Commit"
            busyLabel="Committing…"
            onCommit={() => state.commit({ option_id: chosen })}
            verdict={(result) => (result.correct ? "Correct" : "Not quite")}
          />
        </div>
      )}
      {parsed.error !== null ? (
        <p role="alert" className="type-body-sm text-(--color-red-600)">
          Bad expression: {parsed.error}
        </p>
      ) : (
        plot && (
          <svg
            viewBox={`0 0 ${PLOT.width} ${PLOT.height}`}
            role="img"
            aria-label={`Plot of ${str(config.expr)}`}
            className="w-full"
          >
            <line
              x1={PLOT.left}
              y1={innerBottom}
              x2={PLOT.width - PLOT.right}
              y2={innerBottom}
              stroke="currentColor"
              opacity={0.4}
            />
            <line x1={PLOT.left} y1={PLOT.top} x2={PLOT.left} y2={innerBottom} stroke="currentColor" opacity={0.4} />
            {plot.zeroY !== null && (
              <line
                x1={PLOT.left}
                x2={PLOT.width - PLOT.right}
                y1={plot.zeroY}
                y2={plot.zeroY}
                stroke="currentColor"
                strokeDasharray="4 4"
                opacity={0.4}
              />
            )}
            <text x={PLOT.left - 6} y={PLOT.top + 10} textAnchor="end" fontSize={11} fill="currentColor">
              {formatAxis(plot.yMax)}
            </text>
            <text x={PLOT.left - 6} y={innerBottom} textAnchor="end" fontSize={11} fill="currentColor">
              {formatAxis(plot.yMin)}
            </text>
            <text x={PLOT.left} y={innerBottom + 14} fontSize={11} fill="currentColor">
              {formatAxis(a)}
            </text>
            <text x={PLOT.width - PLOT.right} y={innerBottom + 14} textAnchor="end" fontSize={11} fill="currentColor">
              {formatAxis(b)}
            </text>
            <text
              x={(PLOT.left + PLOT.width) / 2}
              y={PLOT.height - 4}
              textAnchor="middle"
              fontSize={11}
              fill="currentColor"
            >
              {str(config.x_label).toUpperCase()}
            </text>
            <text
              x={12}
              y={PLOT.height / 2}
              fontSize={11}
              fill="currentColor"
              transform={`rotate(-90 12 ${PLOT.height / 2})`}
              textAnchor="middle"
            >
              {str(config.y_label).toUpperCase()}
            </text>
            {plot.path && (
              <path d={plot.path} fill="none" stroke="var(--color-blue-600)" strokeWidth={2} data-plot-line />
            )}
          </svg>
        )
      )}
      {params.map((p) => (
        <label key={p.name} className="flex flex-col gap-1">
          <span className="type-body-sm">
            {p.label ?? p.name} <span className="font-mono">{`${p.name} = ${values[p.name]}`}</span>
          </span>
          <input
            type="range"
            min={p.min}
            max={p.max}
            step={p.step ?? "any"}
            value={values[p.name]}
            onChange={(e) => {
              const value = Number(e.target.value);
              setValues((v) => ({ ...v, [p.name]: value }));
              window.clearTimeout(sweep.current[p.name]);
              sweep.current[p.name] = window.setTimeout(() => {
                reportWidgetEvent(beat.id, "parameter_swept", { name: p.name, value });
              }, 400);
            }}
          />
        </label>
      ))}
    </div>
  );
}

export function DragClassify({ config, submit }: { config: Json; submit: Submit }) {
  const items = list<{ id: string; label_md: string }>(config.items);
  const categories = list<{ id: string; label: string }>(config.categories);
  const [placed, setPlaced] = useState<Record<string, string>>({});
  const [picked, setPicked] = useState<string | null>(null);
  const state = useCommit(submit);
  const { result } = state;
  const key = (result?.reveal.answer_key ?? null) as Record<string, string> | null;
  const itemRight = (id: string) => (key ? key[id] === placed[id] : result?.correct === true);
  const allPlaced = items.every((i) => placed[i.id]);
  const itemButton = (i: { id: string; label_md: string }) => (
    <button
      key={i.id}
      type="button"
      aria-pressed={picked === i.id}
      disabled={!!result}
      data-verdict={result ? (itemRight(i.id) ? "right" : "wrong") : undefined}
      className={cn(
        "rounded-md border px-2 py-1",
        result
          ? itemRight(i.id)
            ? "border-(--color-green-600) bg-(--color-green-50)"
            : "border-(--color-red-600) bg-(--color-red-50)"
          : picked === i.id
            ? "border-(--color-blue-600)"
            : "border-(--color-divider-subtle)",
      )}
      onClick={() => {
        if (placed[i.id]) {
          setPlaced(({ [i.id]: _gone, ...rest }) => rest);
          return;
        }
        setPicked(picked === i.id ? null : i.id);
      }}
    >
      <Markdown variant="inline">{i.label_md}</Markdown>
    </button>
  );
  return (
    <div className="flex flex-col gap-3" data-component="DragClassify">
      <Prompt md={config.prompt_md} />
      <div className="flex flex-wrap gap-2" aria-label="Items to sort" role="group">
        {items.filter((i) => !placed[i.id]).map(itemButton)}
      </div>
      {picked && <p className="type-body-sm">Now click the pile it belongs in.</p>}
      <div className="grid gap-2 sm:grid-cols-2">
        {categories.map((c) => (
          <div
            key={c.id}
            className="flex flex-col gap-2 rounded-md border border-dashed border-(--color-divider-subtle) p-2"
          >
            <button
              type="button"
              className="type-label-md text-left"
              disabled={!picked || !!result}
              onClick={() => {
                if (!picked) return;
                setPlaced((p) => ({ ...p, [picked]: c.id }));
                setPicked(null);
              }}
            >
              {c.label}
            </button>
            <div className="flex flex-wrap gap-2">{items.filter((i) => placed[i.id] === c.id).map(itemButton)}</div>
          </div>
        ))}
      </div>
      <CommitRow
        state={state}
        disabled={!allPlaced}
        label="Check my sorting"
        busyLabel="Checking…"
        onCommit={() => state.commit({ placements: placed })}
        verdict={(result) => (result.correct ? "All sorted" : "Some landed in the wrong pile")}
      />
    </div>
  );
}

interface Edge {
  from: string;
  to: string;
  label?: string;
}
const edgeKey = (e: Edge) => `${e.from}>${e.to}`;

export function DiagramWidget({ beat, config, submit }: { beat: Beat; config: Json; submit: Submit }) {
  const nodes = list<{ id: string; label: string }>(config.nodes);
  const build = config.mode === "build";
  const notes = (config.node_notes ?? {}) as Record<string, string>;
  const [drawn, setDrawn] = useState<Edge[]>([]);
  const [source, setSource] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const state = useCommit(submit);
  const { busy, result, error, commit } = state;
  const at = new Map(nodes.map((n, i) => [n.id, nodePosition(i, nodes.length)]));
  const revealed = result ? list<Edge>(result.reveal.edges) : [];
  const revealedKeys = new Set(revealed.map(edgeKey));
  const shown: Array<Edge & { tone: string; dashed?: boolean }> = build
    ? [
        ...drawn.map((e) => ({
          ...e,
          tone: !result || revealed.length === 0 ? "accent" : revealedKeys.has(edgeKey(e)) ? "right" : "wrong",
        })),
        ...revealed
          .filter((e) => !drawn.some((d) => edgeKey(d) === edgeKey(e)))
          .map((e) => ({ ...e, tone: "right", dashed: true })),
      ]
    : list<Edge>(config.edges).map((e) => ({ ...e, tone: "accent" }));
  const colour: Record<string, string> = {
    accent: "var(--color-blue-600)",
    right: "var(--color-green-600)",
    wrong: "var(--color-red-600)",
  };
  const clickNode = (id: string) => {
    if (!build) {
      setOpen(open === id ? null : id);
      if (open !== id) reportWidgetEvent(beat.id, "node_inspected", { node_id: id });
      return;
    }
    if (result) return;
    if (source === null) return setSource(id);
    if (source === id) return setSource(null);
    const edge = { from: source, to: id };
    setDrawn((d) =>
      d.some((e) => edgeKey(e) === edgeKey(edge)) ? d.filter((e) => edgeKey(e) !== edgeKey(edge)) : [...d, edge],
    );
    setSource(null);
  };
  const openNode = nodes.find((n) => n.id === open);
  return (
    <div className="flex flex-col gap-3" data-component="DiagramWidget">
      <Prompt md={config.prompt_md} />
      {build && !result && (
        <p className="type-body-sm">
          {source ? "Now click the target node." : "Click two nodes to connect them - click the pair again to remove."}
        </p>
      )}
      <svg viewBox={`0 0 ${DIAGRAM.width} ${DIAGRAM.height}`} className="w-full" role="group" aria-label="Diagram">
        <defs>
          {Object.entries(colour).map(([tone, c]) => (
            <marker
              key={tone}
              id={`lp4-arrow-${beat.id}-${tone}`}
              viewBox="0 0 10 10"
              refX="9"
              refY="5"
              markerWidth="6"
              markerHeight="6"
              orient="auto"
            >
              <path d="M0,0 L10,5 L0,10 z" fill={c} />
            </marker>
          ))}
        </defs>
        {shown.map((e) => {
          const from = at.get(e.from);
          const to = at.get(e.to);
          const arrow = from && to ? arrowBetween(from, to) : null;
          if (!arrow) return null;
          return (
            <line
              key={`${edgeKey(e)}-${e.tone}`}
              {...arrow}
              stroke={colour[e.tone]}
              strokeWidth={2}
              strokeDasharray={e.dashed ? "6 4" : undefined}
              markerEnd={`url(#lp4-arrow-${beat.id}-${e.tone})`}
              data-edge={edgeKey(e)}
              data-tone={e.tone}
            />
          );
        })}
        {nodes.map((n) => {
          const p = at.get(n.id)!;
          return (
            <g
              key={n.id}
              role="button"
              tabIndex={0}
              aria-label={n.label}
              aria-pressed={build ? source === n.id : open === n.id}
              onClick={() => clickNode(n.id)}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  clickNode(n.id);
                }
              }}
              className="cursor-pointer"
            >
              <rect
                x={p.x - DIAGRAM.boxW / 2}
                y={p.y - DIAGRAM.boxH / 2}
                width={DIAGRAM.boxW}
                height={DIAGRAM.boxH}
                rx={6}
                fill="var(--color-background-primary)"
                stroke={source === n.id ? "var(--color-blue-600)" : "currentColor"}
              />
              <text x={p.x} y={p.y + 4} textAnchor="middle" fontSize={12} fill="currentColor">
                {nodeLabel(n.label)}
              </text>
            </g>
          );
        })}
      </svg>
      {openNode && (
        <div className="rounded-md border border-(--color-divider-subtle) p-2" role="note">
          <p className="type-label-md">{openNode.label}</p>
          <Markdown variant="article">{notes[openNode.id] ?? ""}</Markdown>
        </div>
      )}
      {build &&
        (!result ? (
          <Button
            size="sm"
            className="self-start"
            disabled={drawn.length === 0 || busy}
            onClick={() => commit({ edges: drawn.map(({ from, to }) => ({ from, to })) })}
          >
            {busy ? "Checking…" : "Submit diagram"}
          </Button>
        ) : (
          <Reveal result={result}>
            <p className="type-label-md">
              {result.correct ? "Correct structure" : "Not quite - the dashed green edges were missing"}
            </p>
          </Reveal>
        ))}
      <ErrorLine error={error} />
    </div>
  );
}

export function EstimateCommit({ config, submit }: { config: Json; submit: Submit }) {
  const min = num(config.min);
  const max = num(config.max, min + 1);
  const log = isLogScale(min, max, config.log_scale === true);
  const unit = str(config.unit);
  const [t, setT] = useState(100);
  const value = estimateValue(t, min, max, log);
  const state = useCommit(submit);
  const { result } = state;
  const withUnit = (v: number) => `${formatEstimate(v)}${unit ? ` ${unit}` : ""}`;
  return (
    <div className="flex flex-col gap-3" data-component="EstimateCommit">
      <Prompt md={config.prompt_md} />
      <label className="flex flex-col gap-1">
        <span className="type-label-md" aria-live="polite">
          {withUnit(value)}
        </span>
        <input
          type="range"
          min={0}
          max={ESTIMATE_STEPS}
          step={1}
          value={t}
          disabled={!!result}
          aria-label="Your estimate"
          aria-valuetext={withUnit(value)}
          onChange={(e) => setT(Number(e.target.value))}
        />
        <span className="type-body-sm text-(--color-text-secondary)">
          {formatEstimate(min)} – {formatEstimate(max)}
          {log ? " (log)" : ""}
        </span>
      </label>
      <CommitRow
        state={state}
        disabled={false}
        label="Lock it in"
        busyLabel="Committing…"
        onCommit={() => state.commit({ value })}
        verdict={(result) =>
          typeof result.reveal.correct_value === "number"
            ? `You said ${withUnit(value)} - it's ${withUnit(result.reveal.correct_value)}`
            : result.correct
              ? "Well calibrated"
              : "Off the mark"
        }
      />
    </div>
  );
}

export function OrderingWidget({ beat, config, submit }: { beat: Beat; config: Json; submit: Submit }) {
  const items = list<{ id: string; label_md: string }>(config.items);
  const [order, setOrder] = useState(() => seededShuffle(items, beat.id).map((i) => i.id));
  const state = useCommit(submit);
  const { result } = state;
  const byId = new Map(items.map((i) => [i.id, i]));
  const answer = result ? list<string>(result.reveal.answer_order) : [];
  const shown = answer.length ? answer : order;
  const perPosition = (result?.reveal.per_position ?? {}) as Record<string, boolean>;
  const move = (i: number, j: number) =>
    setOrder((o) => {
      const next = o.slice();
      [next[i], next[j]] = [next[j]!, next[i]!];
      return next;
    });
  return (
    <div className="flex flex-col gap-3" data-component="OrderingWidget">
      <Prompt md={config.prompt_md} />
      <ol className="flex flex-col gap-2" aria-label="Order">
        {shown.map((id, i) => (
          <li
            key={id}
            data-item-id={id}
            data-verdict={result ? (perPosition[id] ? "right" : "wrong") : undefined}
            className={cn(
              "flex items-center gap-2 rounded-md border p-2",
              result
                ? perPosition[id]
                  ? "border-(--color-green-600)"
                  : "border-(--color-red-600)"
                : "border-(--color-divider-subtle)",
            )}
          >
            <span className="flex-1">
              <Markdown variant="inline">{byId.get(id)?.label_md ?? id}</Markdown>
            </span>
            {!result && (
              <>
                <Button
                  size="xs"
                  variant="ghost"
                  aria-label={`Move up: ${byId.get(id)?.label_md ?? id}`}
                  disabled={i === 0}
                  onClick={() => move(i, i - 1)}
                >
                  ↑
                </Button>
                <Button
                  size="xs"
                  variant="ghost"
                  aria-label={`Move down: ${byId.get(id)?.label_md ?? id}`}
                  disabled={i === shown.length - 1}
                  onClick={() => move(i, i + 1)}
                >
                  ↓
                </Button>
              </>
            )}
          </li>
        ))}
      </ol>
      <CommitRow
        state={state}
        disabled={false}
        label="Commit the order"
        busyLabel="Checking…"
        onCommit={() => state.commit({ order })}
        verdict={(result) => (result.correct ? "Right order" : "Not quite - rows below show the correct order")}
      />
    </div>
  );
}
