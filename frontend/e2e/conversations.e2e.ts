// The conversation engine in a real page against the fake service over HTTP: a streamed reply
// arriving event by event, a connection that breaks in the middle of an event, and a queued
// message that outlives a reload.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installConversations } from "../../tests/fake-service/conversations.mjs";
import type { EngineSnapshot } from "../src/lib/conversations";
import { context, fake, openFixture, useBrowserSuite, waitFor, type FakeRequest } from "./harness";

useBrowserSuite();

// Token-shaped strings are put together here so no literal token sits in the sources.
const TOKEN = ["tok", "conv", "0123456789abcdef"].join("_");
const QUEUE_KEY = "pelloch.queued-sends";

interface Turn {
  request: FakeRequest & { json: Record<string, unknown> };
  send(event: unknown): void;
  hold(): void;
  release(): void;
  storeReply(content?: string): { id: string };
  dropMidEvent(event?: unknown): void;
  done(): void;
  running: boolean;
}
interface Service {
  addConversation(fields: Record<string, unknown>): unknown;
  addMessage(conversationId: string, role: string, content: string): { id: string };
  nextTurn(): Promise<Turn>;
  turns: Turn[];
}

let service: Service;
let page: Page;

beforeEach(async () => {
  service = installConversations(fake);
  await context.addInitScript((token) => {
    localStorage.setItem("orrivale_user_id", "u1");
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
});

/** Opens the fixture and starts one engine on the conversation, recording each reply text it showed. */
async function startEngine(conversationId: string | null) {
  await openFixture(page, fake);
  await page.evaluate((id) => {
    const { ConversationEngine } = window.__orr.conversations as typeof import("../src/lib/conversations");
    const engine = new ConversationEngine();
    const w = window as unknown as { engine: typeof engine; replies: string[] };
    w.engine = engine;
    w.replies = [];
    engine.subscribe(() => {
      const last = engine.getSnapshot().messages.at(-1);
      if (last?.role === "assistant" && w.replies.at(-1) !== last.content) w.replies.push(last.content);
    });
    engine.attach();
    engine.setActiveConversation(id);
  }, conversationId);
}

const snapshot = () =>
  page.evaluate(() => (window as unknown as { engine: { getSnapshot(): EngineSnapshot } }).engine.getSnapshot());
const replies = () => page.evaluate(() => (window as unknown as { replies: string[] }).replies);
const send = (text: string) =>
  page.evaluate((t) => {
    void (window as unknown as { engine: { sendMessage(text: string): Promise<unknown> } }).engine.sendMessage(t);
  }, text);

async function until(check: (s: EngineSnapshot) => boolean, timeoutMs = 8_000): Promise<EngineSnapshot> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const s = await snapshot();
    if (check(s)) return s;
    if (Date.now() > deadline)
      throw new Error(`the engine never reached the state; last: ${JSON.stringify(s.messages)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const apiCalls = () =>
  fake
    .apiRequests()
    .map((r) => `${r.method} ${r.rawPath}${Object.keys(r.query).length ? `?${new URLSearchParams(r.query)}` : ""}`);

describe("a turn in a real page", () => {
  it("a streamed reply arrives event by event", async () => {
    await startEngine(null);
    await send("What is a monad?");
    const turn = await service.nextTurn();
    expect(turn.request.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(turn.request.headers.accept).toBe("text/event-stream");
    expect(turn.request.json).toMatchObject({
      messages: [{ role: "user", content: "What is a monad?" }],
      max_tokens: 1600,
      conversation_id: "c1",
      source_user_message_id: "m1",
      surface: { kind: "chat", route: "/__e2e/index.html" },
      composer: true,
      stream: true,
    });

    const steps: Array<[unknown, (s: EngineSnapshot) => boolean]> = [
      [
        { type: "activity_label", tool: "intent", label: "Looking that up" },
        (s) => s.messages[1]?.intent === "Looking that up" && !s.isAwaitingResponse,
      ],
      [
        { type: "tool_status", tool: "web_research", status: "running", label: "Searching the web", data: {} },
        (s) => s.messages[1]?.tools?.[0]?.status === "running",
      ],
      [{ type: "text", content: "A monad is " }, (s) => s.messages[1]?.content === "A monad is "],
      [
        { type: "text", content: "a way to chain computations." },
        (s) => s.messages[1]?.content === "A monad is a way to chain computations.",
      ],
      [
        { type: "tool_status", tool: "web_research", status: "completed", label: "Searched", data: {} },
        (s) => s.messages[1]?.tools?.[0]?.status === "completed",
      ],
    ];
    // Each event shows before the next one is sent.
    for (const [event, shown] of steps) {
      turn.send(event);
      await until(shown);
    }
    // Held writes arrive together once released.
    turn.hold();
    turn.send({ type: "text", content: " Held" });
    turn.send({ type: "text", content: " back." });
    await new Promise((r) => setTimeout(r, 200));
    expect((await snapshot()).messages[1]!.content).toBe("A monad is a way to chain computations.");
    turn.release();
    await until((s) => s.messages[1]?.content === "A monad is a way to chain computations. Held back.");
    turn.storeReply();
    turn.done();
    const settled = await until((s) => !s.isStreaming);
    expect(settled.messages.map((m) => [m.role, m.content, m.persistedId])).toEqual([
      ["user", "What is a monad?", "m1"],
      ["assistant", "A monad is a way to chain computations. Held back.", "m2"],
    ]);
    expect(settled.error).toBeNull();
    expect(await replies()).toEqual([
      "",
      "A monad is ",
      "A monad is a way to chain computations.",
      "A monad is a way to chain computations. Held",
      "A monad is a way to chain computations. Held back.",
    ]);

    const calls = apiCalls();
    const order = ["POST /api/conversations/", "POST /api/conversations/c1/messages", "POST /api/pelloch/chat"].map(
      (c) => calls.indexOf(c),
    );
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1]!))).toBe(true);
    expect(calls).toContain("GET /api/pelloch/conversations/c1/turn");
    await waitFor(() => fake.requests("POST", "/api/conversations/c1/title/generate").length === 1);
    expect(JSON.parse(fake.requests("POST", "/api/conversations/c1/title/generate")[0]!.body)).toEqual({
      expected_title: "What is a monad?",
    });
  });

  it("a connection dropped in the middle of an event recovers without a duplicate or a lost part", async () => {
    service.addConversation({ id: "c1", title: "Monads" });
    await startEngine("c1");
    await until((s) => s.historyReady);
    await send("What is a monad?");
    const turn = await service.nextTurn();
    turn.send({ type: "text", content: "A monad is " });
    await until((s) => s.messages[1]?.content === "A monad is ");
    // The service is still writing when the connection breaks halfway through the next event.
    turn.dropMidEvent({ type: "text", content: "a way to chain computations." });
    await waitFor(() =>
      fake.requests("GET", "/api/pelloch/conversations/c1/turn").some((r) => r.query.source_user_message_id === "m1"),
    );
    turn.storeReply("A monad is a way to chain computations.");
    const settled = await until((s) => !s.isStreaming, 10_000);
    expect(settled.messages.map((m) => [m.id, m.role, m.content])).toEqual([
      ["m1", "user", "What is a monad?"],
      ["m2", "assistant", "A monad is a way to chain computations."],
    ]);
    expect(settled.error).toBeNull();
    expect(await replies()).toEqual(["", "A monad is ", "A monad is a way to chain computations."]);
    const checks = fake
      .requests("GET", "/api/pelloch/conversations/c1/turn")
      .filter((r) => r.query.source_user_message_id === "m1");
    expect(checks.length).toBeGreaterThanOrEqual(2);
    expect(checks[1]!.at - checks[0]!.at).toBeGreaterThanOrEqual(2_900);
    expect(service.turns).toHaveLength(1);
    expect(fake.requests("POST", "/api/conversations/c1/messages")).toHaveLength(1);
  });

  it("a reload during a queued send drains the queue once", async () => {
    await page.clock.install();
    await startEngine(null);
    await send("First");
    const first = await service.nextTurn();
    first.send({ type: "text", content: "One" });
    await until((s) => s.activeConversationId === "c1" && s.messages[1]?.content === "One");
    await send("Second");
    const queued = await until((s) => s.queuedMessages.length === 1);
    expect(queued.queuedMessages.map((q) => q.text)).toEqual(["Second"]);
    const stored = await page.evaluate((key) => localStorage.getItem(key), QUEUE_KEY);
    expect(JSON.parse(stored!)).toEqual({
      c1: [{ id: queued.queuedMessages[0]!.id, text: "Second", attachments: [] }],
    });

    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    await startEngine("c1");
    // The first reply still runs on the service: the queued message waits, shown as queued.
    const waitingState = await until((s) => s.isAwaitingResponse && s.queuedMessages.length === 1);
    expect(waitingState.queuedMessages[0]!.text).toBe("Second");
    expect(service.turns).toHaveLength(1);

    first.storeReply("One, finished.");
    await page.clock.fastForward(5_000);
    const second = await service.nextTurn();
    expect(second.request.json).toMatchObject({
      messages: [{ role: "user", content: "Second" }],
      conversation_id: "c1",
    });
    second.send({ type: "text", content: "Two" });
    second.storeReply();
    second.done();
    const settled = await until(
      (s) => !s.isStreaming && s.queuedMessages.length === 0 && s.messages.at(-1)?.content === "Two",
    );
    expect(settled.messages.map((m) => `${m.role}:${m.content}`)).toEqual([
      "user:First",
      "assistant:One, finished.",
      "user:Second",
      "assistant:Two",
    ]);
    expect(await page.evaluate((key) => localStorage.getItem(key), QUEUE_KEY)).toBeNull();
    await page.clock.fastForward(15_000);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect(service.turns).toHaveLength(2);
    const sent = fake.requests("POST", "/api/conversations/c1/messages").map((r) => JSON.parse(r.body).content);
    expect(sent).toEqual(["First", "Second"]);
  });
});

describe("two tabs on one conversation", () => {
  const on = (tab: Page) => ({
    send: (text: string) =>
      tab.evaluate((t) => {
        void (window as unknown as { engine: { sendMessage(text: string): Promise<unknown> } }).engine.sendMessage(t);
      }, text),
    until: async (check: (s: EngineSnapshot) => boolean) => {
      const deadline = Date.now() + 15_000;
      for (;;) {
        const s = await tab.evaluate(() =>
          (window as unknown as { engine: { getSnapshot(): EngineSnapshot } }).engine.getSnapshot(),
        );
        if (check(s)) return s;
        if (Date.now() > deadline) throw new Error(`the tab never reached the state; last: ${JSON.stringify(s)}`);
        await new Promise((r) => setTimeout(r, 25));
      }
    },
  });

  it("share one queue and one sender: each queued message goes out exactly once", async () => {
    await startEngine(null);
    const a = on(page);
    await a.send("First");
    const first = await service.nextTurn();
    first.send({ type: "text", content: "One" });
    await a.until((s) => s.activeConversationId === "c1" && s.messages[1]?.content === "One");
    await a.send("From A two (queued)");
    await a.until((s) => s.queuedMessages.length === 1);

    // A second tab opens the conversation while the first reply runs, and queues its own message.
    const other = await context.newPage();
    const main = page;
    page = other;
    await startEngine("c1");
    page = main;
    const b = on(other);
    await b.until((s) => s.isAwaitingResponse);
    await b.send("From B");
    // Both tabs see one queue holding both messages, in order: neither overwrote the other.
    const both = (s: EngineSnapshot) => s.queuedMessages.map((q) => q.text).join("|") === "From A two (queued)|From B";
    await b.until(both);
    await a.until(both);
    const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), QUEUE_KEY))!);
    expect(stored.c1.map((q: { text: string }) => q.text)).toEqual(["From A two (queued)", "From B"]);

    first.storeReply("One, finished.");
    first.done();
    for (const text of ["From A two (queued)", "From B"]) {
      const turn = await service.nextTurn();
      expect(turn.request.json).toMatchObject({ messages: [{ role: "user", content: text }] });
      turn.send({ type: "text", content: `Re: ${text}` });
      turn.storeReply();
      turn.done();
    }
    // The second tab catches up with what the first sent, and sends nothing itself.
    await b.until((s) => s.queuedMessages.length === 0 && s.messages.at(-1)?.content === "Re: From B");
    await a.until((s) => !s.isStreaming && s.queuedMessages.length === 0);
    expect(await page.evaluate((key) => localStorage.getItem(key), QUEUE_KEY)).toBeNull();
    const sent = fake.requests("POST", "/api/conversations/c1/messages").map((r) => JSON.parse(r.body).content);
    expect(sent).toEqual(["First", "From A two (queued)", "From B"]);
    expect(service.turns).toHaveLength(3);
    await other.close();
  });

  it("a send in a tab while another tab's reply runs waits for that tab, which sends it", async () => {
    service.addConversation({ id: "c9", kind: "general", title: "Pelloch" });
    await startEngine("c9");
    const other = await context.newPage();
    const main = page;
    page = other;
    await startEngine("c9");
    page = main;
    const a = on(page);
    const b = on(other);
    await a.until((s) => s.historyReady);
    await b.until((s) => s.historyReady);
    await a.send("From A");
    const first = await service.nextTurn();
    first.send({ type: "text", content: "Hello" });
    // The other tab's own claim is free (it has not heard of the running turn), so only the
    // lock across tabs keeps it from running a second turn at once.
    await b.send("From B");
    await b.until((s) => s.queuedMessages.map((q) => q.text).join() === "From B");
    expect(service.turns).toHaveLength(1);
    first.storeReply();
    first.done();
    const second = await service.nextTurn();
    expect(second.request.json).toMatchObject({ messages: [{ role: "user", content: "From B" }] });
    second.storeReply("Hi B");
    second.done();
    await b.until((s) => s.queuedMessages.length === 0 && s.messages.at(-1)?.content === "Hi B");
    const sent = fake.requests("POST", "/api/conversations/c9/messages").map((r) => JSON.parse(r.body).content);
    expect(sent).toEqual(["From A", "From B"]);
    await other.close();
  });
});

describe("seen on screen", () => {
  it("reports an element once half of it is on screen, not before", async () => {
    await openFixture(page, fake);
    const seen = await page.evaluate(async () => {
      const { watchHalfVisible } = window.__orr.conversations as typeof import("../src/lib/conversations");
      const frame = (n = 2) =>
        new Promise((r) => {
          const tick = () => (n-- <= 0 ? r(null) : requestAnimationFrame(tick));
          tick();
        });
      const spacer = document.createElement("div");
      spacer.style.height = `${window.innerHeight * 3}px`;
      const item = document.createElement("div");
      item.style.height = "200px";
      document.body.append(spacer, item);
      const log: string[] = [];
      watchHalfVisible(item, () => log.push(`seen at ${Math.round(window.scrollY)}`));
      await frame(4);
      const before = log.length;
      // A quarter of it shows: not yet.
      window.scrollTo(0, spacer.offsetHeight - window.innerHeight + 50);
      await frame(4);
      const quarter = log.length;
      item.scrollIntoView();
      await frame(4);
      return { before, quarter, after: log.length };
    });
    expect(seen).toEqual({ before: 0, quarter: 0, after: 1 });
  });
});
