import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../core/api";
import { installFakeService } from "./test-service";
import { MAX_EVENT_CHARS, NO_STREAM, streamTurn, TurnStreamReader, type TurnEvent } from "./turn-stream";

afterEach(() => vi.unstubAllGlobals());

const encoder = new TextEncoder();

/** Feeds the byte chunks to a reader and answers the events it produced. */
function read(chunks: Uint8Array[], end = true): TurnEvent[] {
  const events: TurnEvent[] = [];
  const reader = new TurnStreamReader((e) => events.push(e));
  for (const chunk of chunks) reader.push(chunk);
  if (end) reader.end();
  return events;
}

function splitAt(bytes: Uint8Array, cuts: number[]): Uint8Array[] {
  const out: Uint8Array[] = [];
  let from = 0;
  for (const cut of cuts) {
    out.push(bytes.slice(from, cut));
    from = cut;
  }
  out.push(bytes.slice(from));
  return out;
}

const events = [
  { type: "activity_label", tool: "intent", label: "Looking that up" },
  { type: "text", content: "Café – ünïcode ✓ 🎉 " },
  { type: "text", content: "second" },
  { done: true, message_id: "m2" },
];
const canonical = events.map((e) => `data: ${JSON.stringify(e)}\n\n`).join("");

describe("turn stream chunking", () => {
  it("gives the same events wherever the body is cut in two, even inside a character", () => {
    const bytes = encoder.encode(canonical);
    for (let cut = 0; cut <= bytes.length; cut += 1) {
      expect(read(splitAt(bytes, [cut])), `cut at byte ${cut}`).toEqual(events);
    }
  });

  it("gives the same events when every byte arrives alone", () => {
    const bytes = encoder.encode(canonical);
    expect(read(Array.from(bytes, (b) => Uint8Array.of(b)))).toEqual(events);
  });

  it("delivers an event as soon as its blank line arrives, not before", () => {
    const seen: TurnEvent[] = [];
    const reader = new TurnStreamReader((e) => seen.push(e));
    reader.push(encoder.encode('data: {"type":"text","content":"a"}\n'));
    expect(seen).toEqual([]);
    reader.push(encoder.encode("\n"));
    expect(seen).toEqual([{ type: "text", content: "a" }]);
  });

  it.each([
    {
      name: "a last event without the closing blank line",
      body: 'data: {"type":"text","content":"a"}\n\ndata: {"done":true}',
      expected: [{ type: "text", content: "a" }, { done: true }],
    },
    {
      name: "data spread over several lines, joined with newlines",
      body: 'data: {"type":"text",\ndata:   "content":"a\\nb"}\n\n',
      expected: [{ type: "text", content: "a\nb" }],
    },
    {
      name: "CRLF line ends",
      body: 'data: {"type":"text","content":"a"}\r\n\r\ndata:{"done":true}\r\n\r\n',
      expected: [{ type: "text", content: "a" }, { done: true }],
    },
    {
      name: "comments, other fields and empty data are passed over",
      body: ': ping\n\nevent: message\nid: 7\ndata: {"type":"text","content":"a"}\n\ndata:\n\n\n\n',
      expected: [{ type: "text", content: "a" }],
    },
    {
      name: "an event that is not a JSON object is skipped and the next still counts",
      body: 'data: {"type":"te\n\ndata: [1,2]\n\ndata: "text"\n\ndata: {"type":"text","content":"b"}\n\n',
      expected: [{ type: "text", content: "b" }],
    },
    {
      name: "a body cut inside its last event reads as much as parses",
      body: 'data: {"type":"text","content":"a"}\n\ndata: {"type":"text","con',
      expected: [{ type: "text", content: "a" }],
    },
  ])("$name", ({ body, expected }) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(read([encoder.encode(body)])).toEqual(expected);
  });

  it("refuses an event that grows past the limit instead of holding it", () => {
    const reader = new TurnStreamReader(() => {});
    reader.push(`data: {"type":"text","content":"`);
    const piece = "x".repeat(1024 * 1024);
    expect(() => {
      for (let n = 0; n * piece.length <= MAX_EVENT_CHARS; n += 1) reader.push(piece);
    }).toThrow("Pelloch's reply could not be read.");
  });
});

describe("stream client", () => {
  it("posts the turn as an event-stream request and calls back per event, in order", async () => {
    const service = installFakeService();
    const seen: TurnEvent[] = [];
    const done = streamTurn({ messages: [], stream: false }, { onEvent: (e) => seen.push(e) });
    const turn = await service.nextTurn();
    expect(turn.request.headers.get("Accept")).toBe("text/event-stream");
    expect(turn.request.body).toEqual({ messages: [], stream: true });
    turn.send({ type: "text", content: "one" });
    turn.raw('data: {"type":"text",');
    turn.raw('"content":"two"}\n\ndata: {"done":true}');
    turn.close();
    await done;
    expect(seen).toEqual([{ type: "text", content: "one" }, { type: "text", content: "two" }, { done: true }]);
  });

  it.each([
    {
      name: "a non-2xx answer fails with its body text",
      answer: { status: 422, text: '{"detail":"bad"}' },
      message: '{"detail":"bad"}',
      status: 422,
    },
    {
      name: "an answer without a body fails with the stream text",
      answer: new Response(null, { status: 200 }),
      message: NO_STREAM,
    },
  ])("$name", async ({ answer, message, status }) => {
    const service = installFakeService();
    service.on("POST", "/api/pelloch/chat", () => answer);
    const failure = await streamTurn({}, { onEvent: () => {} }).catch((e: unknown) => e);
    expect((failure as Error).message).toBe(message);
    if (status) expect(failure).toBeInstanceOf(ApiError);
    if (status) expect((failure as ApiError).status).toBe(status);
  });

  it("delivers nothing more once the caller aborted, even from the chunk being read", async () => {
    const service = installFakeService();
    const controller = new AbortController();
    const seen: TurnEvent[] = [];
    const done = streamTurn(
      {},
      {
        signal: controller.signal,
        onEvent: (e) => {
          seen.push(e);
          controller.abort();
        },
      },
    ).catch((e: unknown) => e);
    const turn = await service.nextTurn();
    turn.raw('data: {"type":"text","content":"a"}\n\ndata: {"type":"text","content":"b"}\n\n');
    const failure = await done;
    expect(seen).toEqual([{ type: "text", content: "a" }]);
    expect((failure as Error).name).toBe("AbortError");
  });
});
