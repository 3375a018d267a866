import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultStreamOptions, UserEventStream, type UserEvent } from "./user-event-stream";

/** A stream answer whose body the test writes to. */
function controlledBody() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
  });
  const encoder = new TextEncoder();
  return {
    response: new Response(body, { status: 200 }),
    write: (text: string) => controller.enqueue(encoder.encode(text)),
    end: () => controller.close(),
  };
}

interface Harness {
  stream: UserEventStream;
  events: UserEvent[];
  opens: number;
  answers: Array<() => Response | Promise<Response>>;
  setHidden(hidden: boolean): void;
}

function makeStream(backend = "http://127.0.0.1:1"): Harness {
  let hidden = false;
  const doc = document;
  vi.spyOn(doc, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
  const h: Harness = {
    events: [],
    opens: 0,
    answers: [],
    stream: undefined as unknown as UserEventStream,
    setHidden(next) {
      hidden = next;
      doc.dispatchEvent(new Event("visibilitychange"));
    },
  };
  h.stream = new UserEventStream(
    {
      open: async (signal) => {
        h.opens += 1;
        const next = h.answers.shift();
        if (!next)
          return new Promise<Response>((_, reject) =>
            signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
          );
        return next();
      },
      onEvent: (e) => h.events.push(e),
      page: { window, document: doc },
    },
    defaultStreamOptions(backend),
  );
  return h;
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("reading the stream", () => {
  it("passes each data block on, keeps an unfinished block for the next chunk and skips comments", async () => {
    const h = makeStream();
    const body = controlledBody();
    h.answers.push(() => body.response);
    h.stream.connect();
    await flush();
    expect(h.stream.state).toBe("connected");
    body.write(': ping\n\ndata: {"type":"a"}\n\nevent: x\ndata: {"type":"b","n"');
    await flush();
    expect(h.events.map((e) => e.type)).toEqual(["a"]);
    body.write(':1}\r\n\r\ndata: not json\n\ndata: {"type":"c"}\n\n');
    await flush();
    expect(h.events).toEqual([{ type: "a" }, { type: "b", n: 1 }, { type: "c" }]);
    expect(console.error).toHaveBeenCalledWith("[SSE] Failed to parse event:", expect.anything(), "not json");
    h.stream.destroy();
  });

  it("counts a heartbeat comment as data for the staleness check", async () => {
    const h = makeStream();
    const body = controlledBody();
    h.answers.push(() => body.response);
    h.stream.connect();
    await flush();
    await vi.advanceTimersByTimeAsync(80_000);
    body.write(": ping\n\n");
    await flush();
    await vi.advanceTimersByTimeAsync(20_000);
    h.setHidden(true); // http backend: closes at once
    h.setHidden(false);
    expect(h.opens).toBe(2);
    h.stream.destroy();
  });
});

describe("reconnecting", () => {
  it("waits 1, 2, 4, ... 30 s between failed attempts and stops after the tenth until the network is back", async () => {
    const h = makeStream();
    const refuse = () => new Response("no", { status: 500 });
    for (let i = 0; i < 20; i++) h.answers.push(refuse);
    h.stream.connect();
    await flush();
    expect(h.opens).toBe(1);
    const waits: number[] = [];
    for (let attempt = 0; attempt < 10; attempt++) {
      const before = h.opens;
      let waited = 0;
      while (h.opens === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
        if (waited > 60_000) throw new Error("no reconnect");
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000]);
    await flush();
    expect(h.stream.state).toBe("disconnected");
    expect(console.warn).toHaveBeenCalledWith("[SSE] Max reconnect attempts reached");
    await vi.advanceTimersByTimeAsync(600_000);
    expect(h.opens).toBe(11);
    window.dispatchEvent(new Event("online"));
    await flush();
    expect(h.opens).toBe(12);
    // The attempts start from zero again: the next wait is one second.
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.opens).toBe(13);
    h.stream.destroy();
  });

  it("reconnects after the body ends, and not after disconnect()", async () => {
    const h = makeStream();
    const first = controlledBody();
    h.answers.push(() => first.response);
    h.stream.connect();
    await flush();
    first.end();
    await flush();
    expect(h.stream.state).toBe("error");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.opens).toBe(2);
    h.stream.disconnect();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.opens).toBe(2);
    expect(h.stream.state).toBe("disconnected");
    h.stream.destroy();
  });

  it("a replaced attempt ends silently: its late answer neither connects nor schedules", async () => {
    const h = makeStream();
    let release!: (r: Response) => void;
    h.answers.push(() => new Promise<Response>((r) => (release = r)));
    const second = controlledBody();
    h.answers.push(() => second.response);
    h.stream.connect();
    await flush();
    h.stream.reconnect();
    await flush();
    expect(h.stream.state).toBe("connected");
    const late = controlledBody();
    release(late.response);
    late.write('data: {"type":"stale"}\n\n');
    await flush();
    second.write('data: {"type":"fresh"}\n\n');
    await flush();
    expect(h.events.map((e) => e.type)).toEqual(["fresh"]);
    expect(h.opens).toBe(2);
    h.stream.destroy();
  });
});

describe("hidden pages", () => {
  it.each([
    { backend: "https://api.example", hiddenMs: 200_000, reopened: false },
    { backend: "https://api.example", hiddenMs: 301_000, reopened: true },
    { backend: "http://127.0.0.1:1", hiddenMs: 1, reopened: true },
  ])("$backend hidden for $hiddenMs ms: closed and reopened = $reopened", async ({ backend, hiddenMs, reopened }) => {
    const h = makeStream(backend);
    const first = controlledBody();
    h.answers.push(() => first.response);
    h.answers.push(() => controlledBody().response);
    h.stream.connect();
    await flush();
    h.setHidden(true);
    await vi.advanceTimersByTimeAsync(hiddenMs);
    expect(h.stream.state).toBe(reopened ? "disconnected" : "connected");
    first.write(": ping\n\n"); // fresh data, so showing the page again does not count as stale
    await flush();
    h.setHidden(false);
    await flush();
    expect(h.opens).toBe(reopened ? 2 : 1);
    expect(h.stream.state).toBe("connected");
    h.stream.destroy();
  });

  it.each([
    { silentMs: 95_000, reconnects: true },
    { silentMs: 30_000, reconnects: false },
  ])(
    "a visible page whose stream was silent $silentMs ms reconnects: $reconnects",
    async ({ silentMs, reconnects }) => {
      const h = makeStream("https://api.example");
      h.answers.push(() => controlledBody().response);
      h.answers.push(() => controlledBody().response);
      h.stream.connect();
      await flush();
      await vi.advanceTimersByTimeAsync(silentMs);
      h.setHidden(true);
      h.setHidden(false);
      await flush();
      expect(h.opens).toBe(reconnects ? 2 : 1);
      h.stream.destroy();
    },
  );

  it("a page shown again after the attempts ran out connects again", async () => {
    const h = makeStream();
    for (let i = 0; i < 11; i++) h.answers.push(() => new Response("", { status: 401 }));
    h.answers.push(() => controlledBody().response);
    h.stream.connect();
    await vi.advanceTimersByTimeAsync(400_000);
    expect(h.opens).toBe(11);
    expect(h.stream.state).toBe("disconnected");
    h.setHidden(true);
    h.setHidden(false);
    await flush();
    expect(h.opens).toBe(12);
    expect(h.stream.state).toBe("connected");
    h.stream.destroy();
  });

  it("destroy removes the page listeners", async () => {
    const h = makeStream();
    h.answers.push(() => new Response("", { status: 500 }));
    h.stream.connect();
    await flush();
    h.stream.destroy();
    window.dispatchEvent(new Event("online"));
    h.setHidden(false);
    await flush();
    expect(h.opens).toBe(1);
  });
});
