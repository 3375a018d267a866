/**
 * Model routing: the task records, the calls that pin and reset a task's route (each naming the
 * route's version, so a route changed meanwhile by another admin fails on the service), and the
 * cost and capability comparison with its Pareto front.
 */
import { apiJson, apiPath } from "../core/api";
import { isRecord } from "../shared/json-record";
import { listUnder } from "./records";

export interface Route {
  model: string;
  effort: string;
  note: string | null;
  version: number;
}

export interface LlmTask {
  task: string;
  kind: string;
  description: string;
  providers: string[];
  effective_model: string;
  effective_effort: string;
  source: string;
  default_model: string;
  route: Route | null;
  model_routable: boolean;
  effort_routable: boolean;
  priced: boolean;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");

export function readTask(v: unknown): LlmTask | null {
  if (!isRecord(v) || !str(v.task)) return null;
  const r = isRecord(v.route) ? v.route : null;
  return {
    task: str(v.task),
    kind: str(v.kind) || "chat",
    description: str(v.description),
    providers: Array.isArray(v.providers) ? v.providers.map(str).filter(Boolean) : [],
    effective_model: str(v.effective_model),
    effective_effort: str(v.effective_effort),
    source: str(v.source) || "default",
    default_model: str(v.default_model),
    route: r
      ? {
          model: str(r.model),
          effort: str(r.effort),
          note: str(r.note) || null,
          version: typeof r.version === "number" ? r.version : 0,
        }
      : null,
    model_routable: v.model_routable !== false,
    effort_routable: v.effort_routable !== false,
    priced: v.priced !== false,
  };
}

export async function listTasks(signal?: AbortSignal): Promise<LlmTask[]> {
  return listUnder(await apiJson("/api/admin/llm-routes", { signal }), "tasks")
    .map(readTask)
    .filter((t): t is LlmTask => t !== null);
}

export interface ModelCatalogue {
  /** kind → provider → model ids */
  kinds: Record<string, Record<string, string[]>>;
  prices: Record<string, { input: number; output: number }>;
  capability: Record<string, number>;
  /**
   * model → effort → how many times its output tokens at that effort the capability index was
   * measured with (from `capability_output_tokens`; other shapes are left out).
   */
  outputScale: Record<string, Record<string, number>>;
}

export async function loadModels(signal?: AbortSignal): Promise<ModelCatalogue> {
  const a = await apiJson("/api/admin/llm-routes/models", { signal });
  const r = isRecord(a) ? a : {};
  const kinds: ModelCatalogue["kinds"] = {};
  const readProviders = (v: unknown) =>
    Object.fromEntries(
      Object.entries(isRecord(v) ? v : {}).map(([p, ids]) => [
        p,
        Array.isArray(ids) ? ids.map(str).filter(Boolean) : [],
      ]),
    );
  if (isRecord(r.kinds))
    for (const [kind, providers] of Object.entries(r.kinds)) kinds[kind] = readProviders(providers);
  else if (isRecord(r.providers)) kinds.chat = readProviders(r.providers);
  const prices: ModelCatalogue["prices"] = {};
  if (isRecord(r.prices))
    for (const [model, p] of Object.entries(r.prices))
      if (isRecord(p) && typeof p.input === "number" && typeof p.output === "number")
        prices[model] = { input: p.input, output: p.output };
  const capability: Record<string, number> = {};
  if (isRecord(r.capability))
    for (const [model, c] of Object.entries(r.capability)) if (typeof c === "number") capability[model] = c;
  const outputScale: ModelCatalogue["outputScale"] = {};
  if (isRecord(r.capability_output_tokens))
    for (const [model, byEffort] of Object.entries(r.capability_output_tokens)) {
      if (!isRecord(byEffort)) continue;
      for (const [effort, scale] of Object.entries(byEffort))
        if (typeof scale === "number" && Number.isFinite(scale) && scale > 0)
          (outputScale[model] ??= {})[effort] = scale;
    }
  return { kinds, prices, capability, outputScale };
}

/** A scale this close to 1 is not worth a word. */
export const OUTPUT_SCALE_NOTED = 0.05;

/** The note under the comparison when the chosen model's output scale at the chosen effort is off 1. */
export function outputScaleNote(models: ModelCatalogue, model: string, effort: string): string | null {
  const scale = models.outputScale[model]?.[effort];
  if (scale === undefined || Math.abs(scale - 1) < OUTPUT_SCALE_NOTED - 1e-9) return null;
  return `Output scale at ${effort} effort: ×${scale.toFixed(2)}`;
}

export interface Usage {
  calls_24h: number;
  calls_7d: number;
  calls_30d: number;
  cost_24h: number;
  cost_30d: number;
}

export async function loadUsage(signal?: AbortSignal): Promise<{ byTask: Map<string, Usage>; as_of: string } | null> {
  try {
    const a = await apiJson("/api/admin/llm-routes/usage", { signal });
    const r = isRecord(a) ? a : {};
    const byTask = new Map<string, Usage>();
    const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
    const tasks = isRecord(r.tasks) ? Object.entries(r.tasks) : [];
    for (const [task, u] of tasks)
      if (isRecord(u))
        byTask.set(task, {
          calls_24h: n(u.calls_24h),
          calls_7d: n(u.calls_7d),
          calls_30d: n(u.calls_30d),
          cost_24h: n(u.cost_24h),
          cost_30d: n(u.cost_30d),
        });
    return { byTask, as_of: str(r.as_of) };
  } catch {
    return null;
  }
}

export const saveRoute = async (task: string, model: string, effort: string, version: number) =>
  readTask(
    await apiJson(apiPath`/api/admin/llm-routes/${task}`, {
      method: "PUT",
      json: { model, effort, note: null, version },
    }),
  );

export const resetRoute = async (task: string, version: number) =>
  readTask(await apiJson(apiPath`/api/admin/llm-routes/${task}`, { method: "DELETE", json: { version } }));

/** A list price per million tokens with input and output weighted 3 : 1. */
export const blendedPrice = (p: { input: number; output: number }): number => (3 * p.input + p.output) / 4;

export interface ModelPoint {
  model: string;
  cost: number;
  capability: number;
}

/**
 * The points no other point beats on both counts (cheaper or as cheap, and more or as capable,
 * better on at least one), cheapest first.
 */
export function paretoFront(points: readonly ModelPoint[]): ModelPoint[] {
  const dominated = (p: ModelPoint) =>
    points.some(
      (q) =>
        q !== p && q.cost <= p.cost && q.capability >= p.capability && (q.cost < p.cost || q.capability > p.capability),
    );
  return points.filter((p) => !dominated(p)).sort((a, b) => a.cost - b.cost || b.capability - a.capability);
}

/** The candidate models of a task: the chat models of its providers that have a price and a capability index. */
export function candidatePoints(task: LlmTask, models: ModelCatalogue): ModelPoint[] {
  const providers = models.kinds[task.kind] ?? {};
  const ids = Object.entries(providers)
    .filter(([p]) => task.providers.length === 0 || task.providers.includes(p))
    .flatMap(([, list]) => list);
  return [...new Set(ids)].flatMap((model) => {
    const price = models.prices[model];
    const capability = models.capability[model];
    return price && capability !== undefined ? [{ model, cost: blendedPrice(price), capability }] : [];
  });
}

export type TaskOrder = "cost" | "area";

/** A task's area: its name up to the first dot. */
export const areaOf = (task: string) => task.split(".")[0] || task;

/**
 * The rows in the chosen order: "By cost" is one list, the dearest over 30 days first (ties by
 * name); "By area" groups the tasks by area, areas by name and tasks by name within each.
 */
export function orderTasks(
  tasks: readonly LlmTask[],
  usage: ReadonlyMap<string, Usage> | null,
  order: TaskOrder,
): Array<{ area: string | null; tasks: LlmTask[] }> {
  const byName = (a: LlmTask, b: LlmTask) => (a.task < b.task ? -1 : a.task > b.task ? 1 : 0);
  if (order === "cost") {
    const cost = (t: LlmTask) => usage?.get(t.task)?.cost_30d ?? 0;
    return [{ area: null, tasks: [...tasks].sort((a, b) => cost(b) - cost(a) || byName(a, b)) }];
  }
  const areas = new Map<string, LlmTask[]>();
  for (const t of tasks) areas.set(areaOf(t.task), [...(areas.get(areaOf(t.task)) ?? []), t]);
  return [...areas.keys()].sort().map((area) => ({ area, tasks: areas.get(area)!.sort(byName) }));
}

/** The header's totals over every task. */
export function usageTotals(usage: ReadonlyMap<string, Usage>) {
  const total = { calls_24h: 0, cost_24h: 0, calls_30d: 0, cost_30d: 0 };
  for (const u of usage.values()) {
    total.calls_24h += u.calls_24h;
    total.cost_24h += u.cost_24h;
    total.calls_30d += u.calls_30d;
    total.cost_30d += u.cost_30d;
  }
  return total;
}

export interface DayFigure {
  date: string;
  calls: number;
  cost: number;
}

export interface RouteChange {
  at: string;
  model: string;
  effort: string;
  by: string;
  action: string;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The `days` calendar days up to `today` (yyyy-mm-dd), each with its figures or zeros. */
export function dailySeries(figures: readonly DayFigure[], days: number, today: string): DayFigure[] {
  const held = new Map(figures.map((f) => [f.date, f]));
  const end = Date.parse(`${today}T00:00:00Z`);
  return Array.from({ length: days }, (_, i) => {
    const date = new Date(end - (days - 1 - i) * 86_400_000).toISOString().slice(0, 10);
    return held.get(date) ?? { date, calls: 0, cost: 0 };
  });
}

export async function loadTaskHistory(task: string, days = 30, signal?: AbortSignal) {
  const a = await apiJson(`${apiPath`/api/admin/llm-routes/${task}`}/history?days=${days}`, { signal });
  const r = isRecord(a) ? a : {};
  return {
    days: (Array.isArray(r.days) ? r.days : []).filter(isRecord).map((d) => ({
      date: str(d.date).slice(0, 10),
      calls: num(d.calls),
      cost: num(d.cost_usd),
    })),
    changes: (Array.isArray(r.changes) ? r.changes : []).filter(isRecord).map((c) => ({
      at: str(c.at),
      model: str(c.model),
      effort: str(c.effort),
      by: str(c.by),
      action: str(c.action) || "pinned",
    })),
  };
}

/** What the task's last `days` days would have cost on each other model. */
export async function loadProjection(task: string, days = 30, signal?: AbortSignal) {
  const a = await apiJson(`${apiPath`/api/admin/llm-routes/${task}`}/projection?days=${days}`, { signal });
  const list = isRecord(a) && Array.isArray(a.models) ? a.models : [];
  return list
    .filter(isRecord)
    .map((m) => ({ model: str(m.model), cost: num(m.cost_usd) }))
    .filter((m) => m.model)
    .sort((x, y) => x.cost - y.cost);
}

export interface RecentCall {
  id: string;
  at: string;
  model: string;
  cost: number;
}

export async function loadRecentCalls(task: string, limit = 5, signal?: AbortSignal): Promise<RecentCall[]> {
  const a = await apiJson(`${apiPath`/api/admin/llm-routes/${task}`}/calls?limit=${limit}`, { signal });
  return listUnder(a, "calls")
    .filter(isRecord)
    .map((c) => ({ id: str(c.id), at: str(c.created_at), model: str(c.model), cost: num(c.cost_usd) }))
    .filter((c) => c.id);
}
