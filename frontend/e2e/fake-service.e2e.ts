// The harness itself: the fake's streams, sockets, failures and https listener behave as the
// page-level tests rely on, seen from a real page.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { launchBrowser, newContext, openFixture, startFake, waitFor, type FakeService } from "./harness";

let browser: Browser;
let context: BrowserContext;
let blocked: string[];

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  ({ context, blocked } = await newContext(browser));
});
afterEach(async () => {
  await context.close();
  expect(blocked).toEqual([]);
});

describe("over http", () => {
  let fake: FakeService;
  let page: Page;
  beforeAll(async () => {
    fake = await startFake();
  });
  afterAll(async () => fake?.close());
  beforeEach(async () => {
    fake.reset();
    page = await context.newPage();
    await openFixture(page, fake);
  });

  it("fills the runtime configuration with the fake's own origin", async () => {
    const base = await page.evaluate(
      () => (window.__orr.config as typeof import("../src/lib/core/config")).backendBase,
    );
    expect(base).toBe(fake.origin);
  });

  it("streams events to an event-stream read, then ends the stream", async () => {
    const stream = fake.eventStream("/api/events");
    await page.evaluate(() => {
      const w = window as unknown as { chunks: string[]; ended: boolean };
      w.chunks = [];
      w.ended = false;
      const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
      void apiFetch("/api/events", { headers: { Accept: "text/event-stream" } }).then(async (response) => {
        const reader = response.body!.pipeThrough(new TextDecoderStream()).getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          w.chunks.push(value);
        }
        w.ended = true;
      });
    });
    await waitFor(() => stream.streams.length === 1);
    stream.push({ type: "hello" });
    stream.ping();
    await page.waitForFunction(() => (window as unknown as { chunks: string[] }).chunks.join("").includes(": ping"));
    stream.end();
    await page.waitForFunction(() => (window as unknown as { ended: boolean }).ended);
    const text = await page.evaluate(() => (window as unknown as { chunks: string[] }).chunks.join(""));
    expect(text).toBe('data: {"type":"hello"}\n\n: ping\n\n');
  });

  it("refuses the next connections of a stream on request", async () => {
    const stream = fake.eventStream("/api/events");
    stream.refuse(1);
    const status = await page.evaluate(async () => {
      const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
      return (await apiFetch("/api/events", { headers: { Accept: "text/event-stream" } })).status;
    });
    expect(status).toBe(500);
  });

  it("talks over a WebSocket both ways", async () => {
    const received: string[] = [];
    fake.webSocket("/api/dms/ws", (conn) => {
      conn.on("message", (m) => {
        received.push(m);
        conn.send({ echo: m });
      });
    });
    const echoed = await page.evaluate(
      (origin) =>
        new Promise<string>((resolve) => {
          const socket = new WebSocket(`${origin.replace("http", "ws")}/api/dms/ws?token=x`);
          socket.onopen = () => socket.send("ping-1");
          socket.onmessage = (e) => resolve(String(e.data));
        }),
      fake.origin,
    );
    expect(received).toEqual(["ping-1"]);
    expect(JSON.parse(echoed)).toEqual({ echo: "ping-1" });
  });

  it("reads multipart bodies byte for byte, and the direct-message model stores what a later read and the log see", async () => {
    const dms = installDms(fake, {
      accounts: [
        { token: "tok-a", user: { id: "u1", display_name: "Ana" } },
        { token: "tok-b", user: { id: "u2", display_name: "Bo" } },
      ],
    }) as { conversation(a: string, b: string): { id: string } };
    const c = dms.conversation("u1", "u2");
    const answer = await page.evaluate(async (id) => {
      const form = new FormData();
      form.append("body", "a picture — ü");
      form.append("client_message_id", "k1");
      const bytes = new Uint8Array([0, 255, 13, 10, 45, 45, 128, 7]);
      form.append("files", new Blob([bytes], { type: "image/png" }), "dot.png");
      form.append("files", new Blob(["%PDF-1.4"], { type: "application/pdf" }), "doc.pdf");
      const post = (token: string) =>
        fetch(`/api/dms/conversations/${id}/messages/media`, {
          method: "POST",
          headers: { Authorization: `Bearer ${token}` },
          body: form,
        });
      const first = await (await post("tok-a")).json();
      // The same client id again: the service keeps one message.
      await post("tok-a");
      const outsider = (await post("tok-x")).status;
      const read = await (
        await fetch(`/api/dms/conversations/${id}/messages`, { headers: { Authorization: "Bearer tok-b" } })
      ).json();
      return { first, outsider, read };
    }, c.id);
    expect(answer.outsider).toBe(401);
    expect(answer.first).toMatchObject({
      body: "a picture — ü",
      client_message_id: "k1",
      sender_id: "u1",
      attachments: [
        { filename: "dot.png", media_type: "image", size_bytes: 8 },
        { filename: "doc.pdf", media_type: "file", size_bytes: 8 },
      ],
    });
    expect(answer.read).toEqual([answer.first]);
    const logged = fake.requests("POST", `/api/dms/conversations/${c.id}/messages/media`)[0] as unknown as {
      form: Array<{ name: string; filename?: string; data: Buffer }>;
    };
    expect(logged.form.map((p) => [p.name, p.filename ?? null])).toEqual([
      ["body", null],
      ["client_message_id", null],
      ["files", "dot.png"],
      ["files", "doc.pdf"],
    ]);
    expect([...logged.form[2]!.data]).toEqual([0, 255, 13, 10, 45, 45, 128, 7]);
  });

  it("drops a connection, delays an answer and fails an asset on request", async () => {
    fake.on("GET", "/api/dropped", { drop: true }).on("GET", "/api/slow", { json: { ok: 1 }, delayMs: 300 });
    fake.failAsset(/^\/assets\/.*\.js$/);
    const outcome = await page.evaluate(async () => {
      const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
      const dropped = await apiFetch("/api/dropped").then(
        () => "answered",
        (e: unknown) => (e as Error).name,
      );
      const started = performance.now();
      await apiFetch("/api/slow");
      const asset = await fetch("/assets/anything.js").then((r) => r.status);
      return { dropped, slowMs: performance.now() - started, asset };
    });
    expect(outcome.dropped).toBe("TypeError");
    expect(outcome.slowMs).toBeGreaterThanOrEqual(250);
    expect(outcome.asset).toBe(500);
  });

  it("answers uploads with progress through XMLHttpRequest", async () => {
    fake.on("POST", "/api/upload", (req) => ({
      status: 201,
      json: { size: req.body.length },
      headers: { "X-Upload-Id": " up-1 " },
    }));
    const outcome = await page.evaluate(async () => {
      const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
      const fractions: number[] = [];
      const response = await apiFetch("/api/upload", {
        method: "POST",
        body: "x".repeat(200_000),
        onUploadProgress: (f) => fractions.push(f),
      });
      return {
        status: response.status,
        id: response.headers.get("X-Upload-Id"),
        body: await response.json(),
        last: fractions.at(-1),
      };
    });
    expect(outcome).toEqual({ status: 201, id: "up-1", body: { size: 200_000 }, last: 1 });
  });

  it.each([
    {
      name: "stopped by the caller mid-way",
      abortAfterMs: 50,
      expected: { name: "AbortError", message: "The upload was stopped" },
    },
    {
      name: "stopped before it started",
      abortAfterMs: -1,
      expected: { name: "AbortError", message: "The upload was stopped" },
    },
    { name: "a dropped connection", abortAfterMs: null, expected: { name: "TypeError", message: "Failed to fetch" } },
  ])("an upload $name rejects as fetch would", async ({ abortAfterMs, expected }) => {
    fake.on("POST", "/api/upload", abortAfterMs === null ? { drop: true } : { json: {}, delayMs: 2_000 });
    const outcome = await page.evaluate(async (after) => {
      const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
      const controller = new AbortController();
      if (after === -1) controller.abort();
      else if (after !== null) setTimeout(() => controller.abort(), after);
      try {
        await apiFetch("/api/upload", {
          method: "POST",
          body: "x",
          signal: controller.signal,
          onUploadProgress: () => {},
        });
        return { name: "resolved", message: "" };
      } catch (error) {
        return { name: (error as Error).name, message: (error as Error).message };
      }
    }, abortAfterMs);
    expect(outcome).toEqual(expected);
  });
});

describe("over https", () => {
  let fake: FakeService;
  beforeAll(async () => {
    fake = await startFake({ https: true });
  });
  afterAll(async () => fake?.close());

  it("serves the pages with a certificate made at start", async () => {
    expect(fake.origin).toMatch(/^https:\/\/127\.0\.0\.1:\d+$/);
    fake.on("GET", "/api/hello", { json: { secure: true } });
    const page = await context.newPage();
    await openFixture(page, fake);
    const body = await page.evaluate(async () => {
      const { apiJson } = window.__orr.api as typeof import("../src/lib/core/api");
      return apiJson("/api/hello");
    });
    expect(body).toEqual({ secure: true });
  });
});
