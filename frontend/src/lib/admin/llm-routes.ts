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
  return { kinds, prices, capability };
}

export interface Usage {
  calls_24h: number;
  calls_7d: number;
  calls_30d: number;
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
