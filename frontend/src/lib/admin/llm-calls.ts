/**
 * Single model calls of the cost explorer: the calls of a breakdown row in a range, one call with
 * its payloads, and the prompt-cache check that explains why a call did or did not read the cache.
 */
import { apiJson } from "../core/api";
import { apiPath } from "../core/api-path";
import { isRecord } from "../shared/json-record";
import type { CostFilter } from "./costs";
import { listUnder } from "./records";

export interface LlmCall {
  id: string;
  at: string;
  task: string;
  model: string;
  provider: string;
  cost: number;
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
  traceId: string | null;
  request?: unknown;
  response?: unknown;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function readCall(v: unknown): LlmCall | null {
  if (!isRecord(v) || (typeof v.id !== "string" && typeof v.id !== "number")) return null;
  return {
    id: String(v.id),
    at: str(v.created_at) || str(v.at),
    task: str(v.task),
    model: str(v.model),
    provider: str(v.provider),
    cost: num(v.cost_usd),
    inputTokens: num(v.input_tokens),
    outputTokens: num(v.output_tokens),
    cacheReadTokens: num(v.cache_read_tokens),
    traceId: str(v.trace_id) || null,
    ...("request" in v ? { request: v.request } : {}),
    ...("response" in v ? { response: v.response } : {}),
  };
}

/**
 * Which calls a list shows: the range, the view's filters, and the row's own value, or for the
 * "Other" row every value but the rows shown on their own.
 */
export interface CallScope {
  since: string;
  until: string;
  filters: readonly CostFilter[];
  row?: { dimension: string; key: string; shownKeys: readonly string[] };
}

export function callsQuery(scope: CallScope): URLSearchParams {
  const q = new URLSearchParams({ since: scope.since, until: scope.until });
  for (const f of scope.filters) q.append(f.dimension, f.value);
  const row = scope.row;
  if (row && row.dimension) {
    if (row.key === "__other__") {
      q.set("exclude_dimension", row.dimension);
      for (const key of row.shownKeys) if (key !== "__other__") q.append("exclude", key);
    } else q.append(row.dimension, row.key);
  }
  q.set("tz", Intl.DateTimeFormat().resolvedOptions().timeZone);
  return q;
}

export async function loadCalls(scope: CallScope, signal?: AbortSignal): Promise<LlmCall[]> {
  const answer = await apiJson(`/api/admin/cost-explorer/calls?${callsQuery(scope)}`, { signal });
  return listUnder(answer, "calls")
    .map(readCall)
    .filter((c): c is LlmCall => c !== null);
}

export async function loadCall(id: string, signal?: AbortSignal): Promise<LlmCall> {
  const answer = await apiJson(apiPath`/api/admin/cost-explorer/calls/${id}`, { signal });
  const call = readCall(isRecord(answer) ? answer.call : null);
  if (!call) throw new Error("The call couldn't be read");
  return call;
}

/** The prompt parts a cache check may name, in the order it names them. */
const PARTS: ReadonlyArray<[string, string]> = [
  ["tools", "the tool list"],
  ["system", "the system text"],
  ["first_message", "the first message"],
  ["brief", "the brief"],
  ["pursuit", "the pursuit"],
  ["file_map", "the file map"],
  ["email_access", "the email access"],
  ["email_status", "the email status"],
  ["transcript_note", "the transcript note"],
  ["preferences", "the saved preferences"],
  ["connected_apps", "the connected apps"],
  ["history", "the earlier messages"],
  ["model", "the model"],
  ["effort", "the effort"],
];

export interface CacheVerdict {
  title: string;
  lines: string[];
}

const joinNames = (names: string[]) =>
  names.length <= 1 ? (names[0] ?? "") : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;

/** What a cache check answer means, in words. */
export function cacheVerdict(answer: unknown): CacheVerdict {
  const a = isRecord(answer) ? answer : {};
  switch (a.verdict) {
    case "read":
      return { title: "Cache read", lines: ["Nothing changed, so the cache was read."] };
    case "prompt_changed": {
      const changed = new Set(Array.isArray(a.changed) ? a.changed.filter((c) => typeof c === "string") : []);
      const names = PARTS.filter(([key]) => changed.has(key)).map(([, name]) => name);
      const lines = names.length ? [`Changed: ${joinNames(names)}.`] : [];
      if (changed.has("history"))
        lines.push("The earlier messages changed, or more than five were added, so the cache could not reach them.");
      return { title: "Prompt changed", lines };
    }
    case "expired":
      return { title: "Cache expired", lines: ["Nothing in the prompt changed. The cache ran out before this call."] };
    case "unexplained":
      return { title: "Unexplained miss", lines: ["Nothing logged here changed, but the cache still missed."] };
    case "first":
      return {
        title: "First call",
        lines: ["The first logged call in this conversation, so there is nothing to compare."],
      };
    default:
      return {
        title: "No fingerprints",
        lines: ["No fingerprints for this call. Only a turn's first call logs them, on newer calls."],
      };
  }
}

export async function loadCacheCheck(id: string, signal?: AbortSignal): Promise<CacheVerdict> {
  return cacheVerdict(await apiJson(apiPath`/api/admin/cost-explorer/calls/${id}/cache`, { signal }));
}
