/**
 * The trace explorer's data: spans and conversations read at the edge, request groups built from
 * spans, the merged timeline of messages, calls and tool events, the query of each list call,
 * and the trace-sync health's records and times.
 */
import { apiJson, apiPath } from "../core/api";
import { isRecord } from "../shared/json-record";
import { listUnder } from "./records";
import { extractToolEvents, requestHistoryEvents, type ToolEvent } from "./tool-events";

export interface Span {
  id: string;
  trace_id: string;
  pipeline: string;
  provider: string;
  model: string;
  operation: string;
  status: string;
  error_message: string;
  input_tokens: number;
  output_tokens: number;
  cost_usd: number;
  latency_ms: number;
  created_at: string;
  user_id: string | null;
  request: unknown;
  response: unknown;
  metadata: Record<string, unknown>;
}

export interface TraceMessage {
  id: string;
  role: string;
  content: string;
  created_at: string;
  tool_calls: Array<{ name: string; arguments: unknown }>;
}

export interface Conversation {
  id: string;
  title: string;
  kind: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function readSpan(v: unknown): Span | null {
  if (!isRecord(v)) return null;
  const id = str(v.id) || str(v.span_id);
  if (!id) return null;
  return {
    id,
    trace_id: str(v.trace_id) || id,
    pipeline: str(v.pipeline),
    provider: str(v.provider),
    model: str(v.model),
    operation: str(v.operation),
    status: str(v.status) || "ok",
    error_message: str(v.error_message),
    input_tokens: num(v.input_tokens),
    output_tokens: num(v.output_tokens),
    cost_usd: num(v.cost_usd),
    latency_ms: num(v.latency_ms),
    created_at: str(v.created_at),
    user_id: str(v.user_id) || null,
    request: v.request ?? null,
    response: v.response ?? null,
    metadata: isRecord(v.metadata) ? v.metadata : {},
  };
}

const readSpans = (list: unknown[]): Span[] => list.map(readSpan).filter((s): s is Span => s !== null);

function readMessage(v: unknown): TraceMessage | null {
  if (!isRecord(v)) return null;
  const id = str(v.id);
  if (!id) return null;
  const calls = Array.isArray(v.tool_calls) ? v.tool_calls : [];
  return {
    id,
    role: str(v.role),
    content: typeof v.content === "string" ? v.content : v.content == null ? "" : JSON.stringify(v.content),
    created_at: str(v.created_at),
    tool_calls: calls.flatMap((c) => {
      if (!isRecord(c)) return [];
      const fn = isRecord(c.function) ? c.function : {};
      const name = str(c.name) || str(fn.name);
      return name ? [{ name, arguments: c.arguments ?? fn.arguments ?? null }] : [];
    }),
  };
}

const readMessages = (v: unknown): TraceMessage[] =>
  (Array.isArray(v) ? v : []).map(readMessage).filter((m): m is TraceMessage => m !== null);

export const KIND_NAMES: Record<string, string> = {
  path: "Learning path",
  pursuit: "Pursuit",
  general: "General chat",
  chat: "Chat (legacy)",
};
export const kindName = (kind: string): string => KIND_NAMES[kind] ?? kind;

export const WINDOWS: ReadonlyArray<[number, string]> = [
  [1, "Last hour"],
  [24, "Last 24 hours"],
  [168, "Last 7 days"],
  [720, "Last 30 days"],
];

export interface TraceFilters {
  hours: number;
  user_id: string;
  kind: string;
  search: string;
  pipeline: string;
  provider: string;
  model: string;
  status: string;
}

/** A query string of the non-empty values. */
export function query(values: Record<string, string | number | undefined>): string {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(values)) if (v !== undefined && v !== "") params.set(k, String(v));
  const text = params.toString();
  return text ? `?${text}` : "";
}

export async function listTraceSpans(f: TraceFilters, signal?: AbortSignal): Promise<Span[]> {
  const { hours, pipeline, provider, model, status, user_id, search, kind } = f;
  const q = query({ hours, pipeline, provider, model, status, user_id, search, kind, limit: 500 });
  return readSpans(listUnder(await apiJson(`/api/admin/traces${q}`, { signal }), "traces"));
}

export interface TraceTotals {
  calls: number;
  errors: number;
  tokens: number;
  cost: number;
}

/** Totals of the filters; a failed read shows none. */
export async function traceTotals(f: TraceFilters, grouping: "requests" | "conversations", signal?: AbortSignal) {
  const values =
    grouping === "requests"
      ? {
          hours: f.hours,
          pipeline: f.pipeline,
          provider: f.provider,
          model: f.model,
          status: f.status,
          user_id: f.user_id,
          search: f.search,
          kind: f.kind,
        }
      : { hours: f.hours, user_id: f.user_id, search: f.search, kind: f.kind };
  try {
    const answer = await apiJson(`/api/admin/traces/stats${query(values)}`, { signal });
    const t = isRecord(answer) && isRecord(answer.totals) ? answer.totals : null;
    if (!t) return null;
    return {
      calls: num(t.calls),
      errors: num(t.errors),
      tokens: num(t.tokens) || num(t.input_tokens) + num(t.output_tokens),
      cost: num(t.cost) || num(t.cost_usd),
    } satisfies TraceTotals;
  } catch {
    return null;
  }
}

export interface Facets {
  users: Array<{ id: string; name: string }>;
  kinds: string[];
  pipelines: string[];
  providers: string[];
  models: string[];
}

export async function traceFacets(hours: number, signal?: AbortSignal): Promise<Facets> {
  const empty: Facets = { users: [], kinds: [], pipelines: [], providers: [], models: [] };
  try {
    const a = await apiJson(`/api/admin/traces/facets${query({ hours })}`, { signal });
    if (!isRecord(a)) return empty;
    const texts = (v: unknown) => (Array.isArray(v) ? v.map(str).filter(Boolean) : []);
    return {
      users: (Array.isArray(a.users) ? a.users : []).flatMap((u) =>
        isRecord(u) && str(u.user_id ?? u.id)
          ? [{ id: str(u.user_id ?? u.id), name: str(u.name) || str(u.user_id ?? u.id) }]
          : [],
      ),
      kinds: texts(a.kinds),
      pipelines: texts(a.pipelines),
      providers: texts(a.providers),
      models: texts(a.models),
    };
  } catch {
    return empty;
  }
}

export async function listTraceConversations(f: TraceFilters, signal?: AbortSignal): Promise<Conversation[]> {
  const q = query({ hours: f.hours, user_id: f.user_id, search: f.search, kind: f.kind });
  return listUnder(await apiJson(`/api/admin/traces/conversations${q}`, { signal }), "conversations").flatMap((c) =>
    isRecord(c) && str(c.id)
      ? [{ id: str(c.id), title: str(c.title) || "Untitled conversation", kind: str(c.kind) }]
      : [],
  );
}

export interface TraceDetail {
  messages: TraceMessage[];
  spans: Span[];
  /** Where the next page of calls starts; null when there is none. */
  next: number | null;
  scope: string | null;
  entityId: string | null;
  /** A learning path's author jobs (none for other entities). */
  jobs: AuthorJob[];
}

export interface AuthorJob {
  id: string;
  title: string;
  status: string;
  runId: string | null;
  updatedAt: string | null;
}

const JOB_STATUS: Record<string, string> = {
  not_started: "Not started",
  authoring: "Running",
  complete: "Complete",
  interrupted: "Interrupted",
  stopped: "Stopped",
};
export const jobStatusName = (status: string) => JOB_STATUS[status] ?? status;

export function readAuthorJob(v: unknown): AuthorJob | null {
  if (!isRecord(v) || !str(v.id)) return null;
  return {
    id: str(v.id),
    title: str(v.title) || str(v.id),
    status: str(v.authoring_status),
    runId: str(v.authoring_run_id) || null,
    updatedAt: str(v.updated_at) || null,
  };
}

/** Stops the run that is authoring the job; the run id says which, so a newer run is left alone. */
export async function stopAuthorJob(job: AuthorJob): Promise<AuthorJob> {
  const answer = await apiJson(apiPath`/api/admin/traces/lp4-jobs/${job.id}/stop`, {
    method: "POST",
    json: { run_id: job.runId },
  });
  const next = readAuthorJob(isRecord(answer) ? answer.job : null);
  if (!next) throw new Error("Author job action failed");
  return next;
}

export async function resumeAuthorJob(job: AuthorJob): Promise<AuthorJob> {
  const answer = await apiJson(apiPath`/api/admin/traces/lp4-jobs/${job.id}/resume`, { method: "POST" });
  const next = readAuthorJob(isRecord(answer) ? answer.job : null);
  if (!next) throw new Error("Author job action failed");
  return next;
}

const nextOffset = (a: Record<string, unknown>) =>
  typeof a.next_span_offset === "number" && Number.isFinite(a.next_span_offset) ? a.next_span_offset : null;

export async function loadRequest(traceId: string, signal?: AbortSignal): Promise<TraceDetail> {
  const answer = await apiJson(apiPath`/api/admin/traces/${traceId}`, { signal });
  return {
    messages: [],
    spans: readSpans(listUnder(answer, "spans")),
    next: null,
    scope: null,
    entityId: null,
    jobs: [],
  };
}

export async function loadEntity(type: string, id: string, signal?: AbortSignal): Promise<TraceDetail> {
  const answer = await apiJson(apiPath`/api/admin/traces/entities/${type}/${id}`, { signal });
  const a = isRecord(answer) ? answer : {};
  return {
    messages: readMessages(a.messages),
    spans: readSpans(listUnder(answer, "spans")),
    next: nextOffset(a),
    scope: type,
    entityId: id,
    jobs: (Array.isArray(a.author_jobs) ? a.author_jobs : [])
      .map(readAuthorJob)
      .filter((j): j is AuthorJob => j !== null),
  };
}

export async function loadMoreSpans(scope: string, entityId: string, offset: number, signal?: AbortSignal) {
  const answer = await apiJson(`/api/admin/traces/spans${query({ scope, entity_id: entityId, offset })}`, { signal });
  return { spans: readSpans(listUnder(answer, "spans")), next: nextOffset(isRecord(answer) ? answer : {}) };
}

/** Spans added to a list without the ones it already holds. */
export function addNewSpans(held: readonly Span[], more: readonly Span[]): Span[] {
  const seen = new Set(held.map((s) => s.id));
  const out = [...held];
  for (const s of more)
    if (!seen.has(s.id)) {
      seen.add(s.id);
      out.push(s);
    }
  return out;
}

export interface RequestGroup {
  trace_id: string;
  pipeline: string;
  models: string[];
  providers: string[];
  spans: number;
  cost: number;
  tokens: number;
  latency: number;
  errors: number;
  started_at: string;
}

/** The "Requests" list: one group a trace id, newest first. */
export function requestGroups(spans: readonly Span[]): RequestGroup[] {
  const groups = new Map<string, RequestGroup>();
  for (const s of spans) {
    const g = groups.get(s.trace_id) ?? {
      trace_id: s.trace_id,
      pipeline: s.pipeline,
      models: [],
      providers: [],
      spans: 0,
      cost: 0,
      tokens: 0,
      latency: 0,
      errors: 0,
      started_at: s.created_at,
    };
    if (s.model && !g.models.includes(s.model)) g.models.push(s.model);
    if (s.provider && !g.providers.includes(s.provider)) g.providers.push(s.provider);
    g.spans++;
    g.cost += s.cost_usd;
    g.tokens += s.input_tokens + s.output_tokens;
    g.latency += s.latency_ms;
    if (s.status === "error") g.errors++;
    if (s.created_at && (!g.started_at || s.created_at < g.started_at)) g.started_at = s.created_at;
    groups.set(s.trace_id, g);
  }
  return [...groups.values()].sort((a, b) => Date.parse(b.started_at) - Date.parse(a.started_at));
}

const compactFormat = new Intl.NumberFormat(undefined, { notation: "compact", maximumFractionDigits: 1 });
export const compact = (n: number): string => compactFormat.format(n);

export type Category =
  | "provider_response"
  | "agent_event"
  | "tool_execution"
  | "request_history"
  | "conversation_message"
  | "trace_metadata";

export const CATEGORY_NAMES: Record<Category, string> = {
  provider_response: "Provider response",
  agent_event: "Agent event",
  tool_execution: "Tool execution",
  request_history: "Request history",
  conversation_message: "Conversation record",
  trace_metadata: "Trace metadata",
};

export type TimelineEvent =
  | { kind: "message"; key: string; at: number; category: Category; message: TraceMessage }
  | { kind: "call"; key: string; at: number; category: Category; span: Span }
  | { kind: "tool"; key: string; at: number; category: Category; tool: ToolEvent; fromRecord: boolean }
  | { kind: "metadata"; key: string; at: number; category: Category; span: Span };

/**
 * Messages and calls merged by time. A message's own tool calls follow it 1 ms apart; a call's
 * tool events follow the call the same way.
 */
export function buildTimeline(messages: readonly TraceMessage[], spans: readonly Span[]): TimelineEvent[] {
  const out: TimelineEvent[] = [];
  const time = (iso: string) => Date.parse(iso) || 0;
  for (const m of messages) {
    const at = time(m.created_at);
    out.push({ kind: "message", key: `m:${m.id}`, at, category: "conversation_message", message: m });
    m.tool_calls.forEach((c, i) =>
      out.push({
        kind: "tool",
        key: `m:${m.id}:${i}`,
        at: at + i + 1,
        category: "conversation_message",
        fromRecord: true,
        tool: {
          callId: null,
          name: c.name,
          arguments: c.arguments,
          result: null,
          hasResult: false,
          failed: false,
          source: "provider_response",
        },
      }),
    );
  }
  for (const s of spans) {
    const at = time(s.created_at);
    out.push({ kind: "call", key: `s:${s.id}`, at, category: "provider_response", span: s });
    // After the call: the calls its request replays from earlier turns, its own tool events, and
    // what the trace recorded about it.
    const tools = [...requestHistoryEvents(s), ...extractToolEvents(s)];
    tools.forEach((tool, i) =>
      out.push({
        kind: "tool",
        key: `s:${s.id}:${i}`,
        at: at + i + 1,
        category:
          tool.source === "agent_event"
            ? "agent_event"
            : tool.source === "request_history"
              ? "request_history"
              : "tool_execution",
        fromRecord: false,
        tool,
      }),
    );
    if (Object.keys(s.metadata).length > 0)
      out.push({
        kind: "metadata",
        key: `s:${s.id}:meta`,
        at: at + tools.length + 1,
        category: "trace_metadata",
        span: s,
      });
  }
  return out.sort((a, b) => a.at - b.at);
}

// Trace-sync health.

export interface SyncHealth {
  totals: Record<string, unknown>;
  devices: Array<Record<string, unknown>>;
  failure_reasons: Array<Record<string, unknown>>;
  index_errors: Array<Record<string, unknown>>;
}

export async function loadSyncHealth(signal?: AbortSignal): Promise<SyncHealth> {
  const a = await apiJson("/api/admin/trace-sync/health", { signal });
  if (!isRecord(a) || !isRecord(a.totals)) throw new Error("The service's answer holds no totals");
  const rows = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);
  return {
    totals: a.totals,
    devices: rows(a.devices),
    failure_reasons: rows(a.failure_reasons),
    index_errors: rows(a.index_errors),
  };
}

/** "never", "just now" (under a minute), "n min ago", "n h ago", "n d ago". */
export function ago(iso: unknown, now: number): string {
  const t = typeof iso === "string" ? Date.parse(iso) : NaN;
  if (!Number.isFinite(t)) return "never";
  const s = (now - t) / 1000;
  if (s < 60) return "just now";
  if (s < 3600) return `${Math.round(s / 60)} min ago`;
  if (s < 86_400) return `${Math.floor(s / 3600)} h ago`;
  return `${Math.floor(s / 86_400)} d ago`;
}

export function deviceLabel(d: Record<string, unknown>): string {
  const name = str(d.name) || "unknown device";
  const platform = str(d.platform);
  return `${name}${platform ? ` (${platform})` : ""}${d.revoked_at ? ", signed out" : ""}`;
}
