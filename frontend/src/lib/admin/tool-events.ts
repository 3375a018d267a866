/**
 * Tool calls and their results out of a model call's recorded request and response, whatever
 * shape the provider answered in: chat-completion `tool_calls`, content blocks of the tool-use
 * kinds, `functionCall` / `functionResponse` parts, response items of the "…_call" kinds, and the
 * agent's own event log. Any JSON is accepted (nulls, scalars, odd nesting); the walk is bounded
 * in depth and in nodes, so a huge or deeply nested payload costs a fixed amount.
 */
import { isRecord } from "../shared/json-record";

export type ToolSource = "provider_response" | "agent_event" | "request_history";

export interface ToolEvent {
  callId: string | null;
  name: string;
  arguments: unknown;
  result: unknown;
  hasResult: boolean;
  failed: boolean;
  source: ToolSource;
}

const MAX_DEPTH = 40;
const MAX_NODES = 50_000;

const CALL_BLOCKS = new Set(["tool_use", "server_tool_use", "mcp_tool_use"]);
const RESULT_TYPES = new Set(["tool_result", "mcp_tool_result", "function_call_output", "function_response"]);
const BUILT_IN: Record<string, string> = {
  code_interpreter_call: "code_interpreter",
  computer_call: "computer",
  file_search_call: "file_search",
  image_generation_call: "image_generation",
  local_shell_call: "local_shell",
  web_search_call: "web_search",
};

const nonEmpty = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

/** JSON text becomes its value; anything else stays as it is. */
function parsedArguments(value: unknown): unknown {
  if (typeof value !== "string") return value;
  const t = value.trim();
  if (!t.startsWith("{") && !t.startsWith("[")) return value;
  try {
    return JSON.parse(t) as unknown;
  } catch {
    return value;
  }
}

function callName(node: Record<string, unknown>): string | null {
  const fn = isRecord(node.function) ? node.function : null;
  const fc = isRecord(node.functionCall) ? node.functionCall : null;
  return (
    nonEmpty(node.name) ??
    nonEmpty(node.tool_name) ??
    nonEmpty(node.tool) ??
    nonEmpty(fn?.name) ??
    nonEmpty(fc?.name) ??
    (typeof node.type === "string" ? (BUILT_IN[node.type] ?? null) : null)
  );
}

function callArguments(node: Record<string, unknown>): unknown {
  const fn = isRecord(node.function) ? node.function : null;
  const fc = isRecord(node.functionCall) ? node.functionCall : null;
  for (const [holder, key] of [
    [node, "arguments"],
    [node, "input"],
    [node, "parameters"],
    [node, "args"],
    [fn, "arguments"],
    [fc, "args"],
    [node, "action"],
  ] as const)
    if (holder && key in holder && holder[key] !== undefined) return parsedArguments(holder[key]);
  return null;
}

function idOf(node: Record<string, unknown> | null): string | null {
  if (!node) return null;
  for (const key of ["call_id", "tool_call_id", "tool_use_id", "id"]) {
    const v = node[key];
    if (typeof v === "string" && v) return v;
    if (typeof v === "number") return String(v);
  }
  return null;
}

const isFailure = (node: Record<string, unknown>): boolean =>
  node.status === "error" ||
  node.status === "failed" ||
  (node.error !== undefined && node.error !== null && node.error !== false);

interface Found {
  calls: ToolEvent[];
  results: Array<{ callId: string | null; name: string | null; value: unknown; failed: boolean }>;
}

function isCall(node: Record<string, unknown>): boolean {
  const type = typeof node.type === "string" ? node.type : "";
  if (CALL_BLOCKS.has(type)) return true;
  if (type === "function_call" || type === "custom_tool_call") return true;
  if (type.endsWith("_call") && type !== "function_call_output") return true;
  return isRecord(node.functionCall);
}

function isResult(node: Record<string, unknown>): boolean {
  const type = typeof node.type === "string" ? node.type : "";
  return RESULT_TYPES.has(type) || isRecord(node.functionResponse) || node.role === "tool";
}

function walk(root: unknown, found: Found): void {
  let nodes = 0;
  const visit = (value: unknown, depth: number): void => {
    if (depth > MAX_DEPTH || ++nodes > MAX_NODES) return;
    if (Array.isArray(value)) {
      for (const item of value) visit(item, depth + 1);
      return;
    }
    if (!isRecord(value)) return;
    if (isResult(value)) {
      const fr = isRecord(value.functionResponse) ? value.functionResponse : null;
      found.results.push({
        callId: idOf(fr) ?? idOf(value),
        name: nonEmpty(fr?.name) ?? nonEmpty(value.name) ?? nonEmpty(value.tool_name),
        value: fr ? (fr.response ?? null) : (value.output ?? value.content ?? value.result ?? null),
        failed: isFailure(value) || (fr ? isFailure(fr) : false),
      });
      return;
    }
    if (Array.isArray(value.tool_calls)) {
      for (const call of value.tool_calls) if (isRecord(call)) pushCall(call, found, "provider_response");
    }
    if (isCall(value)) {
      const fc = isRecord(value.functionCall) ? value.functionCall : null;
      pushCall(value, found, "provider_response", fc ? idOf(fc) : undefined);
      return;
    }
    for (const [key, child] of Object.entries(value)) if (key !== "tool_calls") visit(child, depth + 1);
  };
  visit(root, 0);
}

function pushCall(node: Record<string, unknown>, found: Found, source: ToolSource, id?: string | null): void {
  found.calls.push({
    callId: id ?? idOf(node),
    name: callName(node) ?? "tool",
    arguments: callArguments(node),
    result: null,
    hasResult: false,
    failed: false,
    source,
  });
}

/** A JSON text of a value with every object's keys sorted, at any depth. */
export function sortedJson(value: unknown): string {
  const seen = new WeakSet<object>();
  const norm = (v: unknown, depth: number): unknown => {
    if (depth > MAX_DEPTH || v === null || typeof v !== "object") return v;
    if (seen.has(v)) return null;
    seen.add(v);
    const out = Array.isArray(v)
      ? v.map((item) => norm(item, depth + 1))
      : Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, norm((v as Record<string, unknown>)[k], depth + 1)]),
        );
    seen.delete(v);
    return out;
  };
  return JSON.stringify(norm(value, 0)) ?? "null";
}

function agentEvents(response: unknown): ToolEvent[] {
  const events = isRecord(response) && Array.isArray(response.events) ? response.events : [];
  return events.flatMap((e) => {
    if (!isRecord(e) || typeof e.role !== "string" || !e.role.startsWith("tool:")) return [];
    const name = e.role.slice("tool:".length) || "tool";
    const hasResult = "result" in e || "output" in e;
    return [
      {
        callId: idOf(e),
        name,
        arguments: callArguments(e) ?? parsedArguments(e.content ?? null),
        result: e.result ?? e.output ?? null,
        hasResult,
        failed: isFailure(e),
        source: "agent_event" as const,
      },
    ];
  });
}

/**
 * The tool events of one model call. Results go to the call with their id, else to the latest
 * call of their name, else to the last call; a result marked as failed fails its call. Calls with
 * the same name and the same arguments (keys sorted at any depth) are kept once.
 */
export function extractToolEvents(span: { request?: unknown; response?: unknown }): ToolEvent[] {
  return keptOnce([...matchedCalls(span.response), ...agentEvents(span.response)]);
}

/**
 * The tool calls that a model call's request replays from earlier turns (its history), matched
 * with their results the same way, less any the call's own response holds.
 */
export function requestHistoryEvents(span: { request?: unknown; response?: unknown }): ToolEvent[] {
  const own = new Set(extractToolEvents(span).map(sameCallKey));
  return keptOnce(matchedCalls(span.request, "request_history")).filter((e) => !own.has(sameCallKey(e)));
}

function matchedCalls(payload: unknown, source?: ToolSource): ToolEvent[] {
  const found: Found = { calls: [], results: [] };
  walk(payload, found);
  for (const result of found.results) {
    const calls = found.calls;
    const target =
      (result.callId ? calls.find((c) => c.callId === result.callId) : undefined) ??
      (result.name ? [...calls].reverse().find((c) => c.name === result.name) : undefined) ??
      calls.at(-1);
    if (!target) continue;
    target.result = result.value;
    target.hasResult = true;
    target.failed = target.failed || result.failed;
  }
  return source ? found.calls.map((c) => ({ ...c, source })) : found.calls;
}

/** Calls with the same name and arguments are one call. */
const sameCallKey = (event: ToolEvent) => `${event.name}\u0000${sortedJson(event.arguments)}`;

function keptOnce(all: ToolEvent[]): ToolEvent[] {
  const kept = new Map<string, ToolEvent>();
  for (const event of all) {
    const key = sameCallKey(event);
    const first = kept.get(key);
    if (!first) kept.set(key, event);
    else if (!first.hasResult && event.hasResult)
      Object.assign(first, { result: event.result, hasResult: true, failed: event.failed });
  }
  return [...kept.values()];
}
