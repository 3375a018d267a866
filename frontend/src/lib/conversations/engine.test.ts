import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import { useSettingsChanges } from "../stores/settings-changes";
import { useUiStore } from "../stores/ui-store";
import { ConversationEngine, REMOTE_POLL_MS, type EngineOptions } from "./engine";
import { CONTINUE_PROMPT, INTERRUPTED, NEEDS_SIGN_IN, PRIVATE_CHAT_FAILED, UNANSWERED } from "./error-text";
import { usePlanDock } from "./plan-dock";
import { RECOVERY_INTERVAL_MS } from "./resilient-turn";
import * as store from "./store";
import { useConversationStore } from "./store";
import { installFakeService, settle, type FakeService } from "./test-service";
import type { TurnState } from "./types";

let service: FakeService;
const engines: ConversationEngine[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  localStorage.clear();
  localStorage.setItem("orrivale_user_id", "u1");
  resetAllStores();
  service = installFakeService();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  // A reset while the engines still listen ends their sends, so nothing reaches the next test.
  resetAllStores();
  for (const engine of engines.splice(0)) engine.detach();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function engineOn(conversationId: string | null, options: EngineOptions = {}) {
  const engine = new ConversationEngine(options);
  engines.push(engine);
  engine.attach();
  engine.setActiveConversation(conversationId);
  return engine;
}

const view = (engine: ConversationEngine) => engine.getSnapshot();
const texts = (engine: ConversationEngine) => view(engine).messages.map((m) => `${m.role}:${m.content}`);
const QUEUE_KEY = "pelloch.queued-sends";

/** A conversation c1 with one answered exchange, opened in an engine. */
async function openedConversation(options: EngineOptions = {}) {
  service.addConversation({ id: "c1", title: "Monads" });
  service.addMessage("c1", "user", "Hello"); // m1
  service.addMessage("c1", "assistant", "Hi there"); // m2
  const engine = engineOn("c1", options);
  await settle();
  return engine;
}

/** Sends and answers the turn with the given events, closing the stream. */
async function exchange(engine: ConversationEngine, text: string, events: unknown[]) {
  const sending = engine.sendMessage(text);
  const turn = await service.nextTurn();
  for (const event of events) turn.send(event);
  turn.close();
  await sending;
  await settle();
  return turn;
}

describe("sending in a new chat", () => {
  it("creates the conversation, stores the message and streams the reply into the transcript", async () => {
    const started: string[] = [];
    const engine = engineOn(null, { onConversationStarted: (id) => started.push(id) });
    const sending = engine.sendMessage("  What is a monad?  ");
    expect(texts(engine)).toEqual(["user:What is a monad?", "assistant:"]);
    expect(view(engine)).toMatchObject({ isStreaming: true, isAwaitingResponse: true, error: null });

    const turn = await service.nextTurn();
    expect(started).toEqual(["c1"]);
    expect(view(engine).activeConversationId).toBe("c1");
    expect(service.requests("POST", "/api/conversations/")[0]!.body).toEqual({ title: "What is a monad?" });
    expect(service.requests("POST", "/api/conversations/c1/messages")[0]!.body).toEqual({
      role: "user",
      content: "What is a monad?",
      attachments: [],
    });
    expect(turn.request.headers.get("Accept")).toBe("text/event-stream");
    expect(turn.request.body).toEqual({
      messages: [{ role: "user", content: "What is a monad?" }],
      max_tokens: 1600,
      conversation_id: "c1",
      source_user_message_id: "m1",
      surface: {
        kind: "chat",
        route: "/",
        appearance: {
          client_id: useUiStore.getState().appearanceClientId,
          theme: "system",
          texture: "dots",
          texture_scope: "field",
          grain: false,
          code_theme: "solarized-dark",
        },
      },
      composer: true,
      stream: true,
    });

    turn.send({ type: "activity_label", tool: "intent", label: "Looking that up" });
    await settle();
    expect(view(engine).isAwaitingResponse).toBe(false);
    expect(view(engine).messages[1]!.intent).toBe("Looking that up");
    turn.send({ type: "text", content: "A monad is " });
    await settle();
    expect(texts(engine)).toEqual(["user:What is a monad?", "assistant:A monad is "]);
    turn.send({ type: "text", content: "a way to chain computations." });
    service.addMessage("c1", "assistant", "A monad is a way to chain computations."); // m2
    turn.send({ done: true, message_id: "m2" });
    expect(await sending).toBe("c1");
    await settle();

    expect(view(engine)).toMatchObject({
      isStreaming: false,
      isAwaitingResponse: false,
      error: null,
      canResume: false,
      historyReady: true,
    });
    expect(view(engine).messages.map((m) => m.persistedId)).toEqual(["m1", "m2"]);
    expect(useConversationStore.getState().messagesById.c1).toBe(view(engine).messages);
    expect(useConversationStore.getState().items[0]!.id).toBe("c1");
    expect(service.requests("POST", "/api/conversations/c1/title/generate")[0]!.body).toEqual({
      expected_title: "What is a monad?",
    });
    // The claim went back: the next message is sent, not queued.
    void engine.sendMessage("Next");
    await settle();
    expect(view(engine).queuedMessages).toEqual([]);
    expect(service.turns).toHaveLength(2);
  });

  it("a second message sent before the chat exists makes no second chat and follows the first", async () => {
    const engine = engineOn(null);
    void engine.sendMessage("First");
    expect(await engine.sendMessage("Second")).toBeNull();
    expect(view(engine).queuedMessages.map((q) => q.text)).toEqual(["Second"]);
    const first = await service.nextTurn();
    expect(view(engine).queuedMessages.map((q) => q.text)).toEqual(["Second"]);
    first.send({ done: true });
    const second = await service.nextTurn();
    expect(second.request.body).toMatchObject({
      conversation_id: "c1",
      messages: [{ role: "user", content: "Second" }],
    });
    expect(service.requests("POST", "/api/conversations/")).toHaveLength(1);
  });

  it("with only files, the chat is named New chat and the turn lists the files", async () => {
    const engine = engineOn(null);
    const file = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 3 };
    void engine.sendMessage("", [file]);
    const turn = await service.nextTurn();
    expect(service.requests("POST", "/api/conversations/")[0]!.body).toEqual({ title: "New chat" });
    expect(turn.request.body).toMatchObject({ messages: [{ role: "user", content: "" }], file_ids: ["f1"] });
  });

  it("nothing is sent without text or files", async () => {
    const engine = engineOn(null);
    expect(await engine.sendMessage("   ")).toBeNull();
    expect(service.requests("POST")).toEqual([]);
  });

  it("a private chat that cannot be created restores the transcript and says so", async () => {
    service.on("POST", "/api/conversations/", () => ({ status: 500, text: "no" }));
    store.setPendingPrivate(true);
    const engine = engineOn(null);
    expect(await engine.sendMessage("Secret")).toBeNull();
    await settle();
    expect(service.requests("POST", "/api/conversations/")[0]!.body).toEqual({ title: "Secret", memory_private: true });
    expect(view(engine)).toMatchObject({
      messages: [],
      error: PRIVATE_CHAT_FAILED,
      isStreaming: false,
      activeConversationId: null,
    });
    expect(service.turns).toHaveLength(0);
  });

  it("an ordinary chat that cannot be created goes to the general conversation", async () => {
    service.on("POST", "/api/conversations/", () => ({ status: 500, text: "no" }));
    service.addConversation({ id: "g1", kind: "general", title: "Pelloch" });
    const engine = engineOn(null);
    void engine.sendMessage("Hello");
    const turn = await service.nextTurn();
    expect(turn.request.body).toMatchObject({ conversation_id: "g1" });
    expect(view(engine).activeConversationId).toBe("g1");
  });
});

describe("sending before the history arrived", () => {
  it("keeps the history that arrives during the send, with the send's messages after it", async () => {
    service.addConversation({ id: "c1" });
    service.addMessage("c1", "user", "Old question");
    service.addMessage("c1", "assistant", "Old answer");
    let open!: () => void;
    service.on(
      "GET",
      "/api/conversations/c1/messages",
      async () => {
        const page = [...service.messages.get("c1")!];
        await new Promise<void>((r) => (open = r));
        return { json: page };
      },
      1,
    );
    const engine = engineOn("c1");
    await settle();
    void engine.sendMessage("New question");
    const turn = await service.nextTurn();
    open();
    await settle();
    turn.send({ type: "text", content: "New answer" });
    turn.send({ done: true });
    await settle();
    expect(texts(engine)).toEqual([
      "user:Old question",
      "assistant:Old answer",
      "user:New question",
      "assistant:New answer",
    ]);
  });
});

describe("turn failures shown to the user", () => {
  it("a recoverable error event removes the empty reply and offers to continue", async () => {
    const engine = await openedConversation();
    await exchange(engine, "Question", [{ error: "Model overloaded", recoverable: true }]);
    expect(texts(engine)).toEqual(["user:Hello", "assistant:Hi there", "user:Question"]);
    expect(view(engine)).toMatchObject({ error: "Model overloaded", canResume: true, isStreaming: false });
    void engine.continueResponse();
    const turn = await service.nextTurn();
    expect(turn.request.body).toMatchObject({ messages: [{ role: "user", content: CONTINUE_PROMPT }] });
    expect(view(engine)).toMatchObject({ error: null, canResume: false });
  });

  it("an error event without recoverable offers no continue", async () => {
    const engine = await openedConversation();
    await exchange(engine, "Question", [{ type: "text", content: "Half" }, { error: "Stopped short" }]);
    expect(texts(engine)).toEqual(["user:Hello", "assistant:Hi there", "user:Question", "assistant:Half"]);
    expect(view(engine)).toMatchObject({ error: "Stopped short", canResume: false });
  });

  it("a refused turn shows the mapped text of its body", async () => {
    const engine = await openedConversation();
    service.on("POST", "/api/pelloch/chat", () => ({ status: 401, text: '{"detail":"Missing bearer token"}' }), 1);
    service.turnState = () => ({ active: false, message_id: null });
    void engine.sendMessage("Question");
    for (let i = 0; i < 4; i += 1) {
      await settle();
      await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    }
    await settle();
    expect(view(engine)).toMatchObject({ error: NEEDS_SIGN_IN, isStreaming: false });
    expect(texts(engine)).toEqual(["user:Hello", "assistant:Hi there", "user:Question"]);
  });
});

describe("recovery in the engine", () => {
  it("a stream that breaks mid-reply is replaced by the stored messages, without duplicates", async () => {
    const engine = await openedConversation();
    const answers: TurnState[] = [{ active: true, message_id: null }];
    service.turnState = (_, source) =>
      source ? (answers.shift() ?? { active: false, message_id: "m4" }) : { active: false };
    void engine.sendMessage("What is a monad?");
    const turn = await service.nextTurn();
    expect(view(engine).turnPhase).toBe("sending");
    turn.send({ type: "text", content: "A monad is " });
    await settle();
    expect(view(engine).turnPhase).toBe("streaming");
    turn.drop();
    await settle();
    expect(view(engine)).toMatchObject({ isStreaming: true, turnPhase: "recovering", error: null });
    service.addMessage("c1", "assistant", "A monad is a way to chain computations."); // m4
    await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    await settle();
    expect(view(engine)).toMatchObject({ isStreaming: false, turnPhase: "idle", error: null });
    expect(texts(engine)).toEqual([
      "user:Hello",
      "assistant:Hi there",
      "user:What is a monad?",
      "assistant:A monad is a way to chain computations.",
    ]);
    expect(view(engine).messages.map((m) => m.id)).toEqual(["m1", "m2", "m3", "m4"]);
  });

  it("three checks without a reply show the interruption and keep the partial reply", async () => {
    const engine = await openedConversation();
    void engine.sendMessage("What is a monad?");
    const turn = await service.nextTurn();
    turn.send({ type: "text", content: "A monad is " });
    turn.close();
    for (let i = 0; i < 3; i += 1) {
      await settle();
      await vi.advanceTimersByTimeAsync(RECOVERY_INTERVAL_MS);
    }
    await settle();
    expect(view(engine)).toMatchObject({ error: INTERRUPTED, canResume: false, isStreaming: false });
    expect(texts(engine).at(-1)).toBe("assistant:A monad is ");
    expect(
      service
        .requests("GET", "/api/pelloch/conversations/c1/turn")
        .filter((r) => r.query.source_user_message_id === "m3"),
    ).toHaveLength(3);
  });
});

describe("the send queue across engines of one page", () => {
  it("a second send while a reply runs waits, shows in both views, and goes after the first", async () => {
    service.addConversation({ id: "c1", title: "Monads" });
    const screen = engineOn("c1");
    const dock = engineOn("c1");
    await settle();
    void screen.sendMessage("First");
    const first = await service.nextTurn();
    expect(await dock.sendMessage("Second")).toBe("c1");
    expect(await screen.sendMessage("Third")).toBe("c1");
    const queued = view(dock).queuedMessages;
    expect(queued.map((q) => q.text)).toEqual(["Second", "Third"]);
    expect(view(screen).queuedMessages).toBe(queued);
    expect(JSON.parse(localStorage.getItem(QUEUE_KEY)!)).toEqual({ c1: queued });
    expect(service.turns).toHaveLength(1);

    first.send({ type: "text", content: "One" });
    first.send({ done: true });
    const second = await service.nextTurn();
    expect(second.request.body).toMatchObject({ messages: [{ role: "user", content: "Second" }] });
    expect(view(dock).queuedMessages.map((q) => q.text)).toEqual(["Third"]);
    second.send({ done: true });
    const third = await service.nextTurn();
    expect(third.request.body).toMatchObject({ messages: [{ role: "user", content: "Third" }] });
    third.send({ type: "text", content: "Three" });
    third.send({ done: true });
    await settle();
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
    expect(
      service.requests("POST", "/api/conversations/c1/messages").map((r) => (r.body as { content: string }).content),
    ).toEqual(["First", "Second", "Third"]);
    // The dock shows what the screen's sends wrote back.
    expect(texts(dock)).toEqual(["user:First", "assistant:One", "user:Second", "user:Third", "assistant:Three"]);
  });

  it("queued messages survive a reload and are sent once when the conversation is idle", async () => {
    service.addConversation({ id: "c1", title: "Monads" });
    localStorage.setItem(
      QUEUE_KEY,
      JSON.stringify({ c1: [{ id: "q1", text: "Queued before reload", attachments: [] }] }),
    );
    vi.resetModules();
    const reloaded = await import("./engine");
    const fresh = await import("./send-queue");
    expect(fresh.queued("c1").map((q) => q.text)).toEqual(["Queued before reload"]);
    const states: TurnState[] = [{ active: true }, { active: true }];
    service.turnState = (_, source) =>
      source ? { active: false, message_id: null } : (states.shift() ?? { active: false });
    const engine = new reloaded.ConversationEngine();
    engines.push(engine as unknown as ConversationEngine);
    engine.attach();
    engine.setActiveConversation("c1");
    await settle();
    // A reply still runs on the service: the message waits.
    expect(service.turns).toHaveLength(0);
    expect(engine.getSnapshot()).toMatchObject({ isAwaitingResponse: true });
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    await settle();
    expect(service.turns).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    const turn = await service.nextTurn();
    expect(turn.request.body).toMatchObject({ messages: [{ role: "user", content: "Queued before reload" }] });
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
    turn.send({ done: true });
    await settle();
    await vi.advanceTimersByTimeAsync(3 * REMOTE_POLL_MS);
    expect(service.turns).toHaveLength(1);
    expect(service.requests("POST", "/api/conversations/c1/messages")).toHaveLength(1);
  });

  it("a change of user drops the queue and its key", async () => {
    service.addConversation({ id: "c1" });
    const engine = engineOn("c1");
    await settle();
    void engine.sendMessage("First");
    await service.nextTurn();
    await engine.sendMessage("Second");
    expect(localStorage.getItem(QUEUE_KEY)).not.toBeNull();
    resetAllStores();
    await settle();
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
    expect(view(engine).queuedMessages).toEqual([]);
  });
});

describe("opening a conversation", () => {
  it("an unanswered last message offers to continue", async () => {
    service.turnState = () => ({ active: false, unanswered: true });
    const engine = await openedConversation();
    expect(view(engine)).toMatchObject({ canResume: true, error: UNANSWERED, historyReady: true });
  });

  it("a reply running elsewhere shows its progress, holds the claim and polls until it ends", async () => {
    const states: TurnState[] = [
      { active: true, job_id: "job1", progress: { content: "Working on it", tools: [], intent: "Reading" } },
      { active: true, job_id: "job1", progress: { content: "Working on it, more", tools: [] } },
    ];
    service.turnState = () => states.shift() ?? { active: false };
    const engine = await openedConversation();
    expect(view(engine)).toMatchObject({ isAwaitingResponse: true, isStreaming: false });
    expect(texts(engine).at(-1)).toBe("assistant:Working on it");
    await engine.sendMessage("While it runs");
    expect(view(engine).queuedMessages.map((q) => q.text)).toEqual(["While it runs"]);
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    await settle();
    expect(texts(engine).at(-1)).toBe("assistant:Working on it, more");
    expect(texts(engine).filter((t) => t.startsWith("assistant:Working"))).toHaveLength(1);
    service.addMessage("c1", "assistant", "Finished elsewhere");
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    await settle();
    // The reload shows the stored reply and sends what waited.
    expect(texts(engine)).toEqual([
      "user:Hello",
      "assistant:Hi there",
      "assistant:Finished elsewhere",
      "user:While it runs",
      "assistant:",
    ]);
    expect(service.turns).toHaveLength(1);
  });

  it.each([401, 403, 404])("a %i on the turn state stops watching the conversation", async (status) => {
    service.turnState = () => ({ status, json: { detail: "no" } });
    const engine = await openedConversation();
    await vi.advanceTimersByTimeAsync(4 * REMOTE_POLL_MS);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new CustomEvent("sse:connected", { detail: { changed: null } }));
    await settle();
    expect(service.requests("GET", "/api/pelloch/conversations/c1/turn")).toHaveLength(1);
    expect(view(engine).isAwaitingResponse).toBe(false);
    // Opening it again asks again.
    engine.setActiveConversation(null);
    engine.setActiveConversation("c1");
    await settle();
    expect(service.requests("GET", "/api/pelloch/conversations/c1/turn")).toHaveLength(2);
  });

  it("another failure of the turn state starts polling", async () => {
    const states: Array<TurnState | { status: number; text: string }> = [
      { status: 500, text: "down" },
      { active: true },
    ];
    service.turnState = () => states.shift() ?? { active: false };
    const engine = await openedConversation();
    expect(service.requests("GET", "/api/pelloch/conversations/c1/turn")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    await settle();
    expect(view(engine).isAwaitingResponse).toBe(true);
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    await settle();
    expect(service.requests("GET", "/api/pelloch/conversations/c1/turn")).toHaveLength(3);
    expect(view(engine).isAwaitingResponse).toBe(false);
  });

  it("polling pauses while the page is hidden and during a voice call of the conversation", async () => {
    service.turnState = () => ({ active: true });
    const engine = await openedConversation();
    const asked = () => service.requests("GET", "/api/pelloch/conversations/c1/turn").length;
    window.dispatchEvent(
      new CustomEvent("pelloch:voice-call", { detail: { conversation_id: "c1", status: "started" } }),
    );
    await vi.advanceTimersByTimeAsync(3 * REMOTE_POLL_MS);
    expect(asked()).toBe(1);
    window.dispatchEvent(
      new CustomEvent("pelloch:voice-call", { detail: { conversation_id: "c1", status: "ended", continuation: true } }),
    );
    expect(view(engine).isAwaitingResponse).toBe(true);
    await vi.advanceTimersByTimeAsync(REMOTE_POLL_MS);
    expect(asked()).toBe(2);
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await vi.advanceTimersByTimeAsync(3 * REMOTE_POLL_MS);
    expect(asked()).toBe(2);
    visibility.mockReturnValue("visible");
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(asked()).toBe(3);
  });

  it("a turn started elsewhere shows the wait; its end reloads the transcript", async () => {
    const engine = await openedConversation();
    service.turnState = () => ({ active: true });
    window.dispatchEvent(new CustomEvent("pelloch:turn", { detail: { conversation_id: "c1", status: "started" } }));
    await settle();
    expect(view(engine).isAwaitingResponse).toBe(true);
    service.addMessage("c1", "user", "From the phone");
    service.addMessage("c1", "assistant", "Answered there");
    service.turnState = () => ({ active: false });
    window.dispatchEvent(new CustomEvent("pelloch:turn", { detail: { conversation_id: "c1", status: "completed" } }));
    await settle();
    expect(texts(engine).slice(-2)).toEqual(["user:From the phone", "assistant:Answered there"]);
    expect(view(engine)).toMatchObject({ isAwaitingResponse: false, error: null });
  });
});

describe("stop, edit, retry and delete", () => {
  it("stop asks the service to stop, ends the stream and shows no error", async () => {
    const engine = await openedConversation();
    void engine.sendMessage("Long question");
    const turn = await service.nextTurn();
    turn.send({ type: "text", content: "Partial" });
    await settle();
    engine.stopResponse();
    await settle();
    expect(service.requests("POST", "/api/pelloch/conversations/c1/stop")).toHaveLength(1);
    expect(view(engine)).toMatchObject({ isStreaming: false, error: null, canResume: false });
    expect(texts(engine).at(-1)).toBe("assistant:Partial");
  });

  it("a failed rewind keeps the transcript and shows the failure", async () => {
    const engine = await openedConversation();
    const before = view(engine).messages;
    service.on("POST", "/api/pelloch/conversations/c1/rewind", () => ({
      status: 409,
      json: { detail: "A reply is still running" },
    }));
    await engine.editMessage("m1", "Hello again");
    expect(view(engine).messages).toBe(before);
    expect(view(engine).error).toBe("A reply is still running");
    expect(service.turns).toHaveLength(0);
    // The claim was given back.
    void engine.sendMessage("Next");
    await settle();
    expect(service.turns).toHaveLength(1);
  });

  it("an edit rewinds to before the message and sends the new text with its files", async () => {
    service.addConversation({ id: "c1" });
    const file = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 3 };
    service.addMessage("c1", "user", "Hello", { attachments: [file] });
    service.addMessage("c1", "assistant", "Hi there");
    const engine = engineOn("c1");
    await settle();
    void engine.editMessage("m1", "Hello, edited");
    const turn = await service.nextTurn();
    expect(service.requests("POST", "/api/pelloch/conversations/c1/rewind")[0]!.body).toEqual({ message_id: "m1" });
    expect(turn.request.body).toMatchObject({
      messages: [{ role: "user", content: "Hello, edited" }],
      file_ids: ["f1"],
    });
    expect(texts(engine)).toEqual(["user:Hello, edited", "assistant:"]);
  });

  it.each([
    { name: "an assistant message", target: "m2" },
    { name: "a later user message", target: "m3" },
  ])("retry on $name resends the user message before it", async ({ target }) => {
    const engine = await openedConversation();
    service.addMessage("c1", "user", "Follow-up"); // m3
    await store.refreshMessages("c1");
    void engine.retryMessage(target);
    const turn = await service.nextTurn();
    expect(service.requests("POST", "/api/pelloch/conversations/c1/rewind")[0]!.body).toEqual({ message_id: "m1" });
    expect(turn.request.body).toMatchObject({ messages: [{ role: "user", content: "Hello" }] });
  });

  it("no edit while a send of the conversation runs, nor of a message never stored", async () => {
    const engine = await openedConversation();
    void engine.sendMessage("Running");
    await service.nextTurn();
    await engine.editMessage("m1", "Changed");
    expect(service.requests("POST", "/api/pelloch/conversations/c1/rewind")).toEqual([]);
  });

  it("delete aborts the send, deletes, clears the queue and empties the transcript", async () => {
    const engine = await openedConversation();
    await store.ensureLoaded();
    void engine.sendMessage("First");
    await service.nextTurn();
    await engine.sendMessage("Queued");
    expect(await engine.deleteConversation("c1")).toBe(true);
    await settle();
    expect(service.requests("DELETE", "/api/conversations/c1")).toHaveLength(1);
    expect(view(engine)).toMatchObject({ messages: [], isStreaming: false, queuedMessages: [] });
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
    expect(useConversationStore.getState().messagesById.c1).toBeUndefined();
    expect(service.turns).toHaveLength(1);
  });

  it("a send whose conversation left the list is aborted", async () => {
    const engine = await openedConversation();
    await store.ensureLoaded();
    void engine.sendMessage("Question");
    await service.nextTurn();
    service.conversations.delete("c1");
    await store.refresh();
    await settle();
    expect(view(engine).isStreaming).toBe(false);
  });
});

describe("what completed tools do", () => {
  it("a learning path docks its plan once, refreshes the list once, and settings changes count once", async () => {
    const engine = await openedConversation();
    await store.ensureLoaded();
    const listReads = () => service.requests("GET", "/api/conversations/").length;
    const readsBefore = listReads();
    const path = { tool: "create_learning_path", status: "completed", label: "Path", data: { path_id: "p1" } };
    await exchange(engine, "Make me a path", [
      { type: "tool_status", ...path },
      {
        type: "snapshot",
        content: "",
        tools: [path, { tool: "update_profile_settings", status: "completed", data: { settings_change_id: "s1" } }],
      },
      { type: "tool_status", tool: "update_profile_settings", status: "completed", data: { settings_change_id: "s1" } },
      { done: true },
    ]);
    expect(usePlanDock.getState()).toMatchObject({ pathId: "p1", conversationId: "c1" });
    expect(listReads()).toBe(readsBefore + 1);
    expect(useSettingsChanges.getState().sections.profile).toBe(1);
    expect(useConversationStore.getState().items.find((c) => c.id === "c1")!.features).toEqual(["path"]);
  });

  it("a host with its own surface keeps the dock closed, and the turn carries the host's surface", async () => {
    const engine = await openedConversation({ surface: { kind: "lesson_v4", session_id: "s9" } });
    const turn = await exchange(engine, "In the lesson", [
      { type: "tool_status", tool: "create_learning_path", status: "completed", data: { path_id: "p1" } },
      { done: true },
    ]);
    expect(usePlanDock.getState().pathId).toBeNull();
    expect(turn.request.body).toMatchObject({ surface: { kind: "lesson_v4", session_id: "s9" } });
    expect(service.requests("POST", "/api/conversations/c1/messages").at(-1)!.body).toMatchObject({ path_id: "s9" });
  });

  it("quick replies attach to the named message in the transcript and the store", async () => {
    const engine = await openedConversation();
    window.dispatchEvent(
      new CustomEvent("pelloch:replies", {
        detail: { conversation_id: "c1", message_id: "m2", options: ["Yes", "No"] },
      }),
    );
    expect(view(engine).messages[1]!.tools).toEqual([
      { tool: "offer_replies", status: "completed", data: { options: ["Yes", "No"] } },
    ]);
  });
});

describe("background updates", () => {
  it("asks at open and on its event; a new set refreshes the messages keeping history", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const engine = await openedConversation();
    expect(service.requests("GET", "/api/pelloch/conversations/c1/background")).toHaveLength(1);
    expect(service.requests("POST", "/api/pelloch/conversations/c1/background/seen")[0]!.body).toMatchObject({
      message_ids: [],
    });
    const added = service.addMessage("c1", "assistant", "While you were away");
    service.on("GET", "/api/pelloch/conversations/c1/background", () => ({
      json: { updates: [{ id: "b1", message_id: added.id }] },
    }));
    window.dispatchEvent(new CustomEvent("sse:pelloch:background", { detail: { conversation_id: "c1" } }));
    await settle();
    expect(texts(engine).at(-1)).toBe("assistant:While you were away");
    expect(view(engine).backgroundMessageIds).toEqual([added.id]);
    engine.markBackgroundSeen(added.id);
    engine.markBackgroundSeen(added.id);
    const seen = service
      .requests("POST", "/api/pelloch/conversations/c1/background/seen")
      .map((r) => (r.body as { message_ids: string[] }).message_ids);
    expect(seen).toEqual([[], [], [added.id]]);
  });
});
