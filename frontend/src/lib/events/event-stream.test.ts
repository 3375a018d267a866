import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openEventStream, reconnectDelayMs, type StreamEvent } from "./event-stream";

const mocks = vi.hoisted(() => ({ apiFetch: vi.fn() }));
vi.mock("../core/api", async (original) => ({
  ...(await original<typeof import("../core/api")>()),
  apiFetch: mocks.apiFetch,
}));

function streamOf(text: string, status = 200): Response {
  return new Response(
    new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode(text));
        controller.close();
      },
    }),
    { status, headers: { "Content-Type": "text/event-stream" } },
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  mocks.apiFetch.mockReset();
});
afterEach(() => vi.useRealTimers());

describe("a record's event stream", () => {
  it("announces the opening and passes on only this record's events and connected", async () => {
    mocks.apiFetch.mockResolvedValueOnce(
      streamOf(
        [
          'data: {"type":"connected"}',
          'data: {"type":"lp4:calibration","path_id":"other","done":true}',
          "data: {not json",
          'data: {"type":"lp4:calibration","path_id":"p1","done":true}',
          "",
        ].join("\n\n"),
      ),
    );
    mocks.apiFetch.mockResolvedValue(streamOf("", 404));
    const heard: StreamEvent[] = [];
    const stop = openEventStream("/api/lp4/paths/p1/events", "path_id", "p1", "lp4:stream_open", (e) => heard.push(e));
    await vi.advanceTimersByTimeAsync(0);
    expect(heard).toEqual([
      { type: "lp4:stream_open", path_id: "p1" },
      { type: "connected" },
      { type: "lp4:calibration", path_id: "p1", done: true },
    ]);
    expect(mocks.apiFetch.mock.calls[0]![1].headers).toEqual({ Accept: "text/event-stream" });
    stop();
  });

  it("reads each data line of a block as its own event and matches numeric ids as text", async () => {
    mocks.apiFetch.mockResolvedValueOnce(
      streamOf(
        [
          'data: {"type":"lp4:title","path_id":42,"title":"A"}\ndata: {"type":"lp4:cover","path_id":"42"}',
          'data: {"type":"lp4:title","path_id":420}\ndata: nope\ndata: {"type":"lp4:status","path_id":42}',
          'data: {"type":"lp4:batch"}',
          "",
        ].join("\n\n"),
      ),
    );
    mocks.apiFetch.mockResolvedValue(streamOf("", 404));
    const heard: StreamEvent[] = [];
    const stop = openEventStream("/s", "path_id", "42", "open", (e) => heard.push(e));
    await vi.advanceTimersByTimeAsync(0);
    expect(heard.map((e) => e.type)).toEqual(["open", "lp4:title", "lp4:cover", "lp4:status"]);
    stop();
  });

  it.each([401, 403, 404])("stops for good on %i", async (status) => {
    mocks.apiFetch.mockImplementation(() => Promise.resolve(streamOf("", status)));
    openEventStream("/s", "path_id", "p1", "open", () => undefined);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(mocks.apiFetch).toHaveBeenCalledTimes(1);
  });

  it("reconnects after 2, 4, 8 and then 15 seconds, and not at all once stopped", async () => {
    mocks.apiFetch.mockImplementation(() => Promise.resolve(streamOf("", 500)));
    const stop = openEventStream("/s", "path_id", "p1", "open", () => undefined);
    await vi.advanceTimersByTimeAsync(0);
    const calls = () => mocks.apiFetch.mock.calls.length;
    for (const [wait, expected] of [
      [1999, 1],
      [1, 2],
      [3999, 2],
      [1, 3],
      [8000, 4],
      [15000, 5],
      [15000, 6],
    ] as const) {
      await vi.advanceTimersByTimeAsync(wait);
      expect(calls()).toBe(expected);
    }
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls()).toBe(6);
    expect([1, 2, 3, 4, 5, 9].map(reconnectDelayMs)).toEqual([2000, 4000, 8000, 15000, 15000, 15000]);
  });
});
