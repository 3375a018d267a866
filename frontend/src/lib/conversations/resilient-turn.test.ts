import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { INTERRUPTED } from "./error-text";
import { RECOVERY_CHECK_TIMEOUT_MS, RECOVERY_INTERVAL_MS, runResilientTurn, type TurnOutcome } from "./resilient-turn";
import { installFakeService, settle, type FakeService, type Reply } from "./test-service";
import type { TurnEvent } from "./turn-stream";
import type { TurnState } from "./types";

let service: FakeService;
// Turns still running when a test ends are stopped, so none of them hears the next test's events.
const running: AbortController[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  service = installFakeService();
  service.addConversation({ id: "c1" });
  service.addMessage("c1", "user", "What is a monad?"); // m1
});
afterEach(() => {
  for (const controller of running.splice(0)) controller.abort();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Answer = TurnState | Reply | "hang";

/** Answers the recovery checks in order; each check is recorded with the time it was asked. */
function scriptChecks(script: Answer[]) {
  const answers = [...script];
  const asked: number[] = [];
  const started = Date.now();
  service.on("GET", "/api/pelloch/conversations/c1/turn", (request) => {
    expect(request.query).toEqual({ source_user_message_id: "m1" });
    asked.push(Date.now() - started);
    const answer = answers.shift() ?? { active: false, message_id: null };
    if (answer === "hang") return new Promise<Reply>(() => {});
    return "active" in answer ? { json: answer } : answer;
  });
  return { asked };
}

function start(controller = new AbortController()) {
  running.push(controller);
  const signal = controller.signal;
  let outcome: { ok: true; value: TurnOutcome } | { ok: false; error: unknown } | undefined;
  const seen: TurnEvent[] = [];
  void runResilientTurn({
    body: { messages: [{ role: "user", content: "What is a monad?" }] },
    conversationId: "c1",
    sourceUserMessageId: "m1",
    signal,
    onEvent: (e) => seen.push(e),
  }).then(
    (value) => (outcome = { ok: true, value }),
    (error: unknown) => (outcome = { ok: false, error }),
  );
  return { seen, outcome: () => outcome };
}

/** Runs the clock in recovery-interval steps until the turn settles (or `steps` ran out). */
async function runChecks(turn: ReturnType<typeof start>, steps = 12) {
  await settle();
  for (let i = 0; i < steps && !turn.outcome(); i += 1) {
    await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    await settle();
  }
  return turn.outcome();
}

const miss: TurnState = { active: false, message_id: null };
const busy: TurnState = { active: true, message_id: null };
const down: Reply = { status: 503, text: "unreachable" };

describe("recovery after the stream ended without done", () => {
  it.each([
    {
      name: "a reply by id after one running check settles with the stored page",
      answers: [busy, { active: false, message_id: "m2" }] as Answer[],
      checks: 2,
      settles: "recovered",
    },
    {
      name: "an empty id takes the message after the user's",
      answers: [{ active: false, message_id: "" }] as Answer[],
      checks: 1,
      settles: "recovered",
    },
    {
      name: "an answer without message_id still looks at the messages",
      answers: [{ active: false } as TurnState],
      checks: 1,
      settles: "recovered",
    },
    {
      name: "three misses in a row fail with the interruption",
      answers: [miss, miss, miss],
      checks: 3,
      settles: "failed",
    },
    {
      name: "a running reply resets the misses",
      answers: [miss, miss, busy, miss, miss, miss],
      checks: 6,
      settles: "failed",
    },
    {
      name: "a failed check resets the misses",
      answers: [miss, miss, { status: 500, text: "down" }, miss, miss, miss] as Answer[],
      checks: 6,
      settles: "failed",
    },
    {
      name: "a service out of reach is given up after five failed checks in a row",
      answers: [down, down, miss, down, down, down, down, down] as Answer[],
      checks: 8,
      settles: "failed",
    },
    {
      name: "an id the page does not hold is a miss",
      answers: [{ active: false, message_id: "elsewhere" }, miss, miss] as Answer[],
      checks: 3,
      settles: "failed",
    },
  ])("$name", async ({ answers, checks, settles }) => {
    const { asked } = scriptChecks(answers);
    const turn = start();
    const stream = await service.nextTurn();
    stream.send({ type: "text", content: "A monad is " });
    if (settles === "recovered") service.addMessage("c1", "assistant", "A monad is a way to chain computations."); // m2
    stream.close();
    const outcome = await runChecks(turn);
    expect(asked).toHaveLength(checks);
    // The first check comes at once, each next one 3 s after the previous ended.
    expect(asked).toEqual(asked.map((_, i) => i * RECOVERY_INTERVAL_MS));
    if (settles === "recovered") {
      expect(outcome).toMatchObject({ ok: true, value: { kind: "recovered", reply: { id: "m2", role: "assistant" } } });
      expect(service.requests("GET", "/api/conversations/c1/messages")[0]!.query).toEqual({ limit: "60" });
    } else {
      expect(outcome).toMatchObject({ ok: false, error: new Error(INTERRUPTED) });
      expect(service.requests("GET", "/api/conversations/c1/messages")).toHaveLength(
        answers.filter((a) => a !== "hang" && "active" in a && a.message_id !== null).length,
      );
    }
    expect(turn.seen).toEqual([{ type: "text", content: "A monad is " }]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a check that hangs is given up after 10 s and counts as failed", async () => {
    const { asked } = scriptChecks(["hang", miss, miss, miss]);
    const turn = start();
    (await service.nextTurn()).close();
    await settle();
    await vi.advanceTimersByTimeAsync(RECOVERY_CHECK_TIMEOUT_MS);
    expect(asked).toEqual([0]);
    const outcome = await runChecks(turn);
    expect(asked).toEqual([0, 13_000, 16_000, 19_000]);
    expect(outcome).toMatchObject({ ok: false, error: new Error(INTERRUPTED) });
  });

  it("a failed request is remembered as the turn's failure", async () => {
    scriptChecks([miss, miss, miss]);
    service.on("POST", "/api/pelloch/chat", () => ({ status: 502, text: '{"detail":"Bad gateway"}' }));
    const outcome = await runChecks(start());
    expect(outcome).toMatchObject({ ok: false, error: { status: 502, message: '{"detail":"Bad gateway"}' } });
  });
});

describe("a stream that settles by itself", () => {
  it.each([
    { name: "done", last: { done: true, message_id: "m2" } },
    { name: "error", last: { error: "Model overloaded", recoverable: true } },
  ])("$name settles the turn without any check", async ({ last }) => {
    const { asked } = scriptChecks([]);
    const turn = start();
    const stream = await service.nextTurn();
    stream.send({ type: "text", content: "x" });
    stream.send(last);
    await settle();
    expect(turn.outcome()).toEqual({ ok: true, value: { kind: "streamed" } });
    expect(turn.seen).toEqual([{ type: "text", content: "x" }, last]);
    stream.close();
    await vi.advanceTimersByTimeAsync(10 * RECOVERY_INTERVAL_MS);
    expect(asked).toEqual([]);
  });
});

describe("waking up during a stream", () => {
  it("checks at once while the stream runs, and a later done still settles", async () => {
    const { asked } = scriptChecks([busy]);
    const turn = start();
    const stream = await service.nextTurn();
    stream.send({ type: "text", content: "A monad " });
    await settle();
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(asked).toEqual([0]);
    expect(turn.outcome()).toBeUndefined();
    stream.send({ type: "text", content: "is a way." });
    stream.send({ done: true, message_id: "m2" });
    await settle();
    expect(turn.outcome()).toEqual({ ok: true, value: { kind: "streamed" } });
    expect(turn.seen.map((e) => e.content ?? "done")).toEqual(["A monad ", "is a way.", "done"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("waking up during recovery checks at once instead of waiting out the interval", async () => {
    const { asked } = scriptChecks([busy, busy, busy]);
    start();
    (await service.nextTurn()).close();
    await settle();
    await vi.advanceTimersByTimeAsync(1_000);
    window.dispatchEvent(new Event("online"));
    await settle();
    await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    expect(asked).toEqual([0, 1_000, 4_000]);
  });

  it("a wake-up check that finds the stored reply ends the dead stream", async () => {
    scriptChecks([{ active: false, message_id: "m2" }]);
    const turn = start();
    const stream = await service.nextTurn();
    service.addMessage("c1", "assistant", "stored answer");
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(turn.outcome()).toMatchObject({ ok: true, value: { kind: "recovered" } });
    stream.send({ type: "text", content: "too late" });
    await settle();
    expect(turn.seen).toEqual([]);
  });
});

describe("aborting", () => {
  it("ends the turn at once with the abort, during recovery too, and leaves no timer", async () => {
    scriptChecks([busy, busy]);
    const controller = new AbortController();
    const turn = start(controller);
    (await service.nextTurn()).close();
    await settle();
    await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    controller.abort();
    await settle();
    expect(turn.outcome()).toMatchObject({ ok: false, error: { name: "AbortError" } });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("a turn without a stored user message", () => {
  it("lets the stream alone decide: its end ends the turn, without checks", async () => {
    const { asked } = scriptChecks([]);
    let outcome: unknown;
    void runResilientTurn({
      body: {},
      conversationId: "c1",
      signal: new AbortController().signal,
      onEvent: () => {},
    }).then((v) => (outcome = v));
    (await service.nextTurn()).close();
    await settle();
    expect(outcome).toEqual({ kind: "streamed" });
    await vi.advanceTimersByTimeAsync(10 * RECOVERY_INTERVAL_MS);
    expect(asked).toEqual([]);
  });
});
