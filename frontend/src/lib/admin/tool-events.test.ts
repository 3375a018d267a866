import { describe, expect, it } from "vitest";
import { buildTimeline, readSpan } from "./traces";
import { extractToolEvents, requestHistoryEvents, sortedJson } from "./tool-events";

const brief = (response: unknown) =>
  extractToolEvents({ response }).map((e) => ({
    id: e.callId,
    name: e.name,
    args: e.arguments,
    ...(e.hasResult ? { result: e.result } : {}),
    ...(e.failed ? { failed: true } : {}),
  }));

describe("tool events from each provider's shape", () => {
  it.each([
    [
      "chat completions: tool_calls with JSON-text arguments, a tool message answering by id",
      {
        choices: [
          {
            message: {
              tool_calls: [
                { id: "c1", type: "function", function: { name: "search", arguments: '{"q":"owls"}' } },
                { id: "c2", type: "function", function: { name: "open", arguments: "not json" } },
              ],
            },
          },
        ],
        messages: [{ role: "tool", tool_call_id: "c1", content: "3 hits" }],
      },
      [
        { id: "c1", name: "search", args: { q: "owls" }, result: "3 hits" },
        { id: "c2", name: "open", args: "not json" },
      ],
    ],
    [
      "content blocks: tool_use, server_tool_use and mcp_tool_use, a failed tool_result",
      {
        content: [
          { type: "text", text: "Let me look" },
          { type: "tool_use", id: "t1", name: "read_file", input: { path: "a.md" } },
          { type: "server_tool_use", id: "t2", name: "web_search", input: { query: "x" } },
          { type: "mcp_tool_use", id: "t3", name: "calendar", input: {} },
          { type: "tool_result", tool_use_id: "t1", content: "denied", status: "error" },
        ],
      },
      [
        { id: "t1", name: "read_file", args: { path: "a.md" }, result: "denied", failed: true },
        { id: "t2", name: "web_search", args: { query: "x" } },
        { id: "t3", name: "calendar", args: {} },
      ],
    ],
    [
      "parts: a functionCall and a later functionResponse make one event",
      {
        candidates: [
          {
            content: {
              parts: [
                { functionCall: { name: "lookup", args: { term: "kiwi" } } },
                { text: "…" },
                { functionResponse: { name: "lookup", response: { found: true } } },
              ],
            },
          },
        ],
      },
      [{ id: null, name: "lookup", args: { term: "kiwi" }, result: { found: true } }],
    ],
    [
      "response items: function_call, custom_tool_call and built-in calls by their type",
      {
        output: [
          { type: "function_call", id: "fc_9", call_id: "call_1", name: "sum", arguments: "[1,2]" },
          { type: "custom_tool_call", call_id: "call_2", name: "patch", input: "*** diff" },
          { type: "web_search_call", id: "ws_1", action: { query: "tides" } },
          { type: "function_call_output", call_id: "call_1", output: "3" },
        ],
      },
      [
        { id: "call_1", name: "sum", args: [1, 2], result: "3" },
        { id: "call_2", name: "patch", args: "*** diff" },
        { id: "ws_1", name: "web_search", args: { query: "tides" } },
      ],
    ],
  ])("%s", (_, response, expected) => {
    expect(brief(response)).toEqual(expected);
  });

  it("results without ids go to the latest call of their name, else to the last call", () => {
    const events = brief({
      content: [
        { type: "tool_use", name: "a", input: { n: 1 } },
        { type: "tool_use", name: "b", input: { n: 2 } },
        { type: "tool_use", name: "a", input: { n: 3 } },
        { type: "tool_result", name: "a", content: "for the second a" },
        { type: "tool_result", name: "b", content: "for b" },
        { type: "tool_result", content: "no name", error: "boom" },
      ],
    });
    expect(events).toEqual([
      { id: null, name: "a", args: { n: 1 } },
      { id: null, name: "b", args: { n: 2 }, result: "for b" },
      { id: null, name: "a", args: { n: 3 }, result: "no name", failed: true },
    ]);
  });

  it("the agent's event log adds its tool events; identical calls with keys in another order are kept once", () => {
    const events = brief({
      content: [
        { type: "tool_use", id: "x1", name: "grep", input: { pattern: "a", opts: { i: true, n: 2 } } },
        { type: "tool_use", id: "x2", name: "grep", input: { opts: { n: 2, i: true }, pattern: "a" } },
      ],
      events: [
        { role: "tool:shell", arguments: '{"cmd":"ls"}', output: "a.md" },
        { role: "assistant", content: "done" },
      ],
    });
    expect(events).toEqual([
      { id: "x1", name: "grep", args: { pattern: "a", opts: { i: true, n: 2 } } },
      { id: null, name: "shell", args: { cmd: "ls" }, result: "a.md" },
    ]);
  });

  it.each([[null], [42], ["text"], [[null, [], {}]], [{ choices: "no" }], [{ candidates: [{ content: null }] }]])(
    "any JSON is read without throwing: %j",
    (response) => {
      expect(extractToolEvents({ response })).toEqual([]);
    },
  );

  it("a very deep payload is walked within a bound", () => {
    let deep: unknown = { type: "tool_use", name: "deep", input: {} };
    for (let i = 0; i < 10_000; i++) deep = { next: deep };
    expect(() => extractToolEvents({ response: deep })).not.toThrow();
  });

  it("sorts keys at every depth", () => {
    expect(sortedJson({ b: 1, a: { d: [{ z: 1, y: 2 }], c: null } })).toBe(
      '{"a":{"c":null,"d":[{"y":2,"z":1}]},"b":1}',
    );
  });
});

describe("tool calls a request replays from earlier turns", () => {
  const call = (id: string, name: string, args: Record<string, unknown>) => ({
    id,
    type: "function",
    function: { name, arguments: JSON.stringify(args) },
  });
  const request = {
    messages: [
      { role: "user", content: "find espresso notes" },
      { role: "assistant", tool_calls: [call("h1", "search", { q: "grind" }), call("h2", "open", { id: 7 })] },
      { role: "tool", tool_call_id: "h1", content: "3 notes" },
      { role: "tool", tool_call_id: "h2", content: "note 7" },
    ],
  };
  const response = { choices: [{ message: { tool_calls: [call("r1", "search", { q: "tamp" })] } }] };

  it("are read with their results, apart from the call's own", () => {
    expect(requestHistoryEvents({ request, response }).map((e) => [e.name, e.arguments, e.result, e.source])).toEqual([
      ["search", { q: "grind" }, "3 notes", "request_history"],
      ["open", { id: 7 }, "note 7", "request_history"],
    ]);
  });

  it("leave out a call the response makes again", () => {
    const again = { choices: [{ message: { tool_calls: [call("r2", "open", { id: 7 })] } }] };
    expect(requestHistoryEvents({ request, response: again }).map((e) => e.name)).toEqual(["search"]);
  });

  it("fill the timeline's categories in order after their call, with the call's recorded metadata last", () => {
    const span = readSpan({
      id: "s1",
      created_at: "2026-03-02T10:00:00Z",
      request,
      response,
      metadata: { conversation_id: "c9" },
    })!;
    expect(buildTimeline([], [span]).map((e) => e.category)).toEqual([
      "provider_response",
      "request_history",
      "request_history",
      "tool_execution",
      "trace_metadata",
    ]);
    const bare = readSpan({ id: "s2", created_at: "2026-03-02T10:00:00Z", response: {} })!;
    expect(buildTimeline([], [bare]).map((e) => e.category)).toEqual(["provider_response"]);
  });
});
