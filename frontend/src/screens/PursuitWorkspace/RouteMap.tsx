import { useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  BROKEN_CONNECTIONS,
  layoutMap,
  NODE_HEIGHT,
  NODE_STATE_LABEL,
  needsSentence,
  nodeStates,
  routeLevels,
} from "../../lib/pursuits/needs";
import type { Waypoint } from "../../lib/pursuits/records";
import { ProgressBar } from "../../ui/ProgressBar";

/** The canvas's width before it is measured. */
const UNMEASURED_WIDTH = 500;

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(UNMEASURED_WIDTH);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setWidth(Math.round(element.clientWidth) || UNMEASURED_WIDTH);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

/** A cubic curve through the points with vertical tangents at each. */
function curve(points: { x: number; y: number }[]): string {
  let d = `M ${points[0]!.x} ${points[0]!.y}`;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1]!;
    const b = points[i]!;
    const mid = (a.y + b.y) / 2;
    d += ` C ${a.x} ${mid} ${b.x} ${mid} ${b.x} ${b.y}`;
  }
  return d;
}

const STATE_STYLE: Record<string, string> = {
  reached: "border-(--color-green-500)",
  in_motion: "border-(--color-button-primary-bg) border-2",
  ready: "border-(--color-divider-strong)",
  waiting: "border-dashed border-(--color-divider-subtle)",
};

/** The route as a map of steps, each below the steps it needs. */
export function RouteMap({
  waypoints,
  selected,
  onSelect,
}: {
  waypoints: readonly Waypoint[];
  selected: string | null;
  onSelect: (id: string | null) => void;
}) {
  const { ref, width } = useWidth();
  const graph = useMemo(() => routeLevels(waypoints), [waypoints]);
  const layout = useMemo(() => layoutMap(waypoints, graph, width), [waypoints, graph, width]);
  const states = nodeStates(waypoints, graph);
  const complete = waypoints.filter((w) => w.state === "reached").length;
  const selectedIndex = waypoints.findIndex((w) => w.id === selected);

  return (
    <section data-component="PursuitGraph" aria-labelledby="pursuit-graph-title" className="flex flex-col gap-2">
      <div className="flex items-center gap-3">
        <h3 id="pursuit-graph-title" className="type-heading-xs">
          Explore the steps
        </h3>
        <ProgressBar
          value={waypoints.length ? (complete / waypoints.length) * 100 : 0}
          tone="success"
          label="Steps complete"
          className="w-24"
        />
        <span data-part="count" className="type-body-xs text-(--color-text-secondary)">
          {complete}/{waypoints.length}
        </span>
      </div>
      {!graph.valid && (
        <p role="status" data-part="graph-notice" className="type-body-sm text-(--color-text-secondary)">
          {BROKEN_CONNECTIONS}
        </p>
      )}
      <div ref={ref} className="relative w-full overflow-x-auto">
        <div className="relative" style={{ width: layout.width, height: layout.height }}>
          <svg aria-hidden width={layout.width} height={layout.height} className="absolute inset-0">
            <defs>
              <marker id="pursuit-arrow" viewBox="0 0 8 8" refX="4" refY="7" markerWidth="8" markerHeight="8" orient="auto-start-reverse">
                <path d="M0 0 L8 0 L4 8 z" fill="currentColor" />
              </marker>
            </defs>
            {layout.edges.map((edge) => {
              const touched = edge.from === selectedIndex || edge.to === selectedIndex;
              const reached = waypoints[edge.from]?.state === "reached";
              return (
                <path
                  key={`${edge.from}-${edge.to}`}
                  data-edge={`${waypoints[edge.from]!.id}->${waypoints[edge.to]!.id}`}
                  d={curve(edge.points)}
                  fill="none"
                  strokeWidth={touched ? 2.5 : 1.5}
                  className={reached ? "text-(--color-green-500)" : "text-(--color-divider-strong)"}
                  stroke="currentColor"
                  markerEnd="url(#pursuit-arrow)"
                />
              );
            })}
          </svg>
          <ol className="contents">
            {layout.nodes
              .filter((n) => n.index >= 0)
              .map((node) => {
                const waypoint = waypoints[node.index]!;
                const state = states[node.index]!;
                const isSelected = waypoint.id === selected;
                return (
                  <li key={waypoint.id} className="absolute" style={{ left: node.x, top: node.y, width: node.width, height: NODE_HEIGHT }}>
                    <button
                      type="button"
                      data-component="RouteNode"
                      data-waypoint-id={waypoint.id}
                      data-state={state}
                      data-level={node.level}
                      data-affordance-id={`pursuit-step-${waypoint.id}`}
                      data-affordance-action="toggle"
                      aria-expanded={isSelected}
                      onClick={() => onSelect(isSelected ? null : waypoint.id)}
                      className={`flex h-full w-full flex-col items-start justify-center rounded-xl border bg-(--color-surface-base) px-3 text-left ${STATE_STYLE[state]} ${isSelected ? "ring-2 ring-(--color-button-primary-bg)" : ""}`}
                    >
                      <span className="type-body-sm line-clamp-2 font-medium">{waypoint.title}</span>
                      <span className="type-body-xs text-(--color-text-secondary)">{NODE_STATE_LABEL[state]}</span>
                      <span className="sr-only">{needsSentence(waypoints, graph.needs[node.index]!)}</span>
                    </button>
                  </li>
                );
              })}
          </ol>
        </div>
      </div>
    </section>
  );
}
