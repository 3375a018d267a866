/** Cost against capability for a task's candidate models, with the Pareto front joined. */
import { paretoFront, type ModelPoint } from "../../lib/admin/llm-routes";

const W = 320;
const H = 180;
const PAD = 24;

export function ParetoChart({
  points,
  selected,
  note,
  onPick,
}: {
  points: ModelPoint[];
  selected: string;
  /** The selected model's output scale at the chosen effort, when it is worth saying. */
  note: string | null;
  onPick: (model: string) => void;
}) {
  const front = paretoFront(points);
  const onFront = new Set(front.map((p) => p.model));
  const maxCost = Math.max(...points.map((p) => p.cost), 1e-9);
  const caps = points.map((p) => p.capability);
  const minCap = Math.min(...caps);
  const span = Math.max(...caps) - minCap || 1;
  const x = (p: ModelPoint) => PAD + (p.cost / maxCost) * (W - 2 * PAD);
  const y = (p: ModelPoint) => H - PAD - ((p.capability - minCap) / span) * (H - 2 * PAD);
  return (
    <figure data-part="pareto" className="flex flex-col gap-2">
      <figcaption className="type-label-md">Compare cost and capability</figcaption>
      <svg viewBox={`0 0 ${W} ${H}`} className="w-full max-w-md" aria-hidden="true">
        <line x1={PAD} y1={H - PAD} x2={W - PAD} y2={H - PAD} stroke="currentColor" strokeOpacity={0.3} />
        <line x1={PAD} y1={PAD} x2={PAD} y2={H - PAD} stroke="currentColor" strokeOpacity={0.3} />
        <polyline
          data-part="front"
          points={front.map((p) => `${x(p)},${y(p)}`).join(" ")}
          fill="none"
          stroke="var(--color-text-link)"
          strokeWidth={1.5}
        />
        {points.map((p) => (
          <circle
            key={p.model}
            cx={x(p)}
            cy={y(p)}
            r={p.model === selected ? 5 : 3.5}
            fill={onFront.has(p.model) ? "var(--color-text-link)" : "var(--color-text-secondary)"}
          />
        ))}
      </svg>
      {note && (
        <p data-part="output-scale" className="type-body-sm text-(--color-text-secondary)">
          {note}
        </p>
      )}
      <ul className="type-body-sm flex flex-col gap-1">
        {points.map((p) => (
          <li key={p.model}>
            <button
              type="button"
              data-model={p.model}
              aria-pressed={p.model === selected}
              onClick={() => onPick(p.model)}
              className="text-left text-(--color-text-link) underline-offset-2 hover:underline"
            >
              {p.model}: ${p.cost.toFixed(2)} per million tokens, capability {p.capability} ·{" "}
              {onFront.has(p.model) ? "On the Pareto front" : "Dominated"}
            </button>
          </li>
        ))}
      </ul>
    </figure>
  );
}
