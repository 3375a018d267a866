import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import * as store from "./store";
import { useConversationStore } from "./store";
import { installFakeService, settle, type FakeService } from "./test-service";
import { readTitlesAsked } from "./titles";

let service: FakeService;
const state = () => useConversationStore.getState();

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("orrivale_user_id", "u1");
  resetAllStores();
  service = installFakeService();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** `n` conversations with titles that do not look automatic, the newest last. */
function addConversations(n: number) {
  for (let i = 0; i < n; i += 1) service.addConversation({ id: `c${i}`, title: `Garden notes ${i}` });
}

describe("conversation list paging", () => {
  it.each([
    { rows: 50, hasMore: true },
    { rows: 49, hasMore: false },
  ])("a first page of $rows rows sets hasMore to $hasMore", async ({ rows, hasMore }) => {
    addConversations(rows);
    await store.ensureLoaded();
    expect(state()).toMatchObject({ hasMore, fetchedCount: rows, hasLoaded: true, isLoading: false, error: null });
    expect(state().items[0]!.id).toBe(`c${rows - 1}`);
    expect(service.requests("GET", "/api/conversations/")[0]!.query).toEqual({
      pelloch: "true",
      limit: "50",
      offset: "0",
    });
  });

  it("loads more from the number fetched, merges by id with fresh rows winning, newest first", async () => {
    addConversations(60);
    await store.ensureLoaded();
    // A chat made elsewhere moves every row one place down: the second page repeats c10.
    service.addConversation({ id: "c60", title: "Made elsewhere" });
    service.conversations.get("c10")!.title = "Renamed elsewhere";
    await store.loadMore();
    expect(service.requests("GET", "/api/conversations/").map((r) => r.query.offset)).toEqual(["0", "50"]);
    expect(state().items).toHaveLength(60);
    expect(state().items.find((c) => c.id === "c10")!.title).toBe("Renamed elsewhere");
    expect(
      state()
        .items.map((c) => c.id)
        .slice(-2),
    ).toEqual(["c1", "c0"]);
    expect(state()).toMatchObject({ fetchedCount: 61, hasMore: false });
    await store.loadMore();
    expect(service.requests("GET", "/api/conversations/")).toHaveLength(2);
  });

  it("ensureLoaded loads once; refresh joins a running load", async () => {
    addConversations(3);
    const first = store.ensureLoaded();
    expect(store.refresh()).toBe(first);
    await first;
    await store.ensureLoaded();
    expect(service.requests("GET", "/api/conversations/")).toHaveLength(1);
    await store.refresh();
    expect(service.requests("GET", "/api/conversations/")).toHaveLength(2);
  });

  it("a failed refresh keeps the rows shown and sets the error", async () => {
    addConversations(50);
    await store.ensureLoaded();
    service.on("GET", "/api/conversations/", () => ({ status: 503, text: "down" }), 1);
    await store.refresh();
    expect(state()).toMatchObject({ error: "Failed to load conversations", hasMore: true, isLoading: false });
    expect(state().items).toHaveLength(50);
    await store.refresh();
    expect(state().error).toBeNull();
  });

  it("a row created while the first page was on its way stays, and a removed one stays removed", async () => {
    addConversations(2);
    let answer!: () => void;
    service.on(
      "GET",
      "/api/conversations/",
      async () => {
        // The page as it was when asked, answered only later.
        const list = [...service.conversations.values()].reverse();
        await new Promise<void>((r) => (answer = r));
        return { json: list };
      },
      1,
    );
    const loading = store.ensureLoaded();
    await settle();
    await store.create("Brand new chat");
    await store.remove("c0");
    answer();
    await loading;
    expect(state().items.map((c) => c.id)).toEqual(["c3", "c1"]);
  });

  it("a change of user cancels the request and drops its answer", async () => {
    addConversations(2);
    const loading = store.ensureLoaded();
    resetAllStores();
    await loading;
    expect(service.requests("GET", "/api/conversations/")[0]!.signal?.aborted).toBe(true);
    expect(state().items).toEqual([]);
    expect(state().hasLoaded).toBe(false);
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe("title upkeep", () => {
  it("asks the service about an automatic title once; an answer without retry is remembered", async () => {
    service.addConversation({ id: "q1", title: "What is a monad?" });
    service.addConversation({ id: "k1", title: "Garden notes" });
    service.addConversation({ id: "g1", title: "What now?", kind: "general" });
    service.on("POST", /\/title\/generate$/, () => ({
      json: { updated: true, title: "Monads explained", retry: false },
    }));
    await store.ensureLoaded();
    await settle();
    const asked = service.requests("POST", /\/title\/generate$/);
    expect(asked.map((r) => [r.path, r.body])).toEqual([
      ["/api/conversations/q1/title/generate", { expected_title: "What is a monad?" }],
    ]);
    expect(state().items.find((c) => c.id === "q1")!.title).toBe("Monads explained");
    expect(readTitlesAsked()).toEqual(["q1"]);
    service.conversations.get("q1")!.title = "What is a monad?";
    await store.refresh();
    await settle();
    expect(service.requests("POST", /\/title\/generate$/)).toHaveLength(1);
  });

  it("an answer with retry leaves the conversation to be asked again", async () => {
    service.addConversation({ id: "q1", title: "How do tides work?" });
    service.on("POST", /\/title\/generate$/, () => ({ json: { updated: false, retry: true } }));
    await store.ensureLoaded();
    await settle();
    expect(readTitlesAsked()).toEqual([]);
    await store.refresh();
    await settle();
    expect(service.requests("POST", /\/title\/generate$/)).toHaveLength(2);
  });

  it("asks about at most 12 of a page, four at a time", async () => {
    for (let i = 0; i < 20; i += 1) service.addConversation({ id: `q${i}`, title: `Question ${i}?` });
    const gates: Array<() => void> = [];
    let running = 0;
    let most = 0;
    service.on("POST", /\/title\/generate$/, async () => {
      running += 1;
      most = Math.max(most, running);
      await new Promise<void>((r) => gates.push(r));
      running -= 1;
      return { json: { updated: false, retry: false } };
    });
    await store.ensureLoaded();
    for (let round = 0; round < 10; round += 1) {
      await settle();
      gates.splice(0).forEach((open) => open());
    }
    await settle();
    expect(service.requests("POST", /\/title\/generate$/)).toHaveLength(12);
    expect(most).toBe(4);
  });
});

describe("general conversation", () => {
  it("paints the cached id, then confirms it once and puts it first", async () => {
    localStorage.setItem("orrivale.general_pelloch_conversation:u1", "old-general");
    addConversations(2);
    await store.ensureLoaded();
    let open!: () => void;
    service.on(
      "GET",
      "/api/conversations/general",
      async () => {
        await new Promise<void>((r) => (open = r));
        return { json: { id: "g1", kind: "general", title: "Pelloch" } };
      },
      1,
    );
    const lookup = store.ensureGeneral();
    expect(store.ensureGeneral()).toBe(lookup);
    expect(state()).toMatchObject({ generalId: "old-general", generalConfirmed: false });
    await settle();
    open();
    expect(await lookup).toBe("g1");
    expect(state()).toMatchObject({ generalId: "g1", generalConfirmed: true });
    expect(state().items[0]!.id).toBe("g1");
    expect(localStorage.getItem("orrivale.general_pelloch_conversation:u1")).toBe("g1");
    expect(await store.ensureGeneral()).toBe("g1");
    expect(service.requests("GET", "/api/conversations/general")).toHaveLength(1);
  });
});

describe("creating and changing conversations", () => {
  it.each([
    {
      name: "a private chat says so, and clears the pending choice",
      text: "Secret plans",
      memoryPrivate: true,
      body: { title: "Secret plans", memory_private: true },
    },
    {
      name: "an ordinary chat does not mention privacy",
      text: "x".repeat(60),
      memoryPrivate: false,
      body: { title: `${"x".repeat(47)}...` },
    },
    { name: "a chat with only an attachment", text: "", memoryPrivate: false, body: { title: "(Attachment)" } },
  ])("$name", async ({ text, memoryPrivate, body }) => {
    store.setPendingPrivate(memoryPrivate);
    const created = await store.create(text, { memoryPrivate });
    expect(service.requests("POST", "/api/conversations/")[0]!.body).toEqual(body);
    expect(state().items[0]).toEqual(created);
    expect(state().pendingPrivate).toBe(false);
  });

  it("a failed create answers null and changes nothing", async () => {
    service.on("POST", "/api/conversations/", () => ({ status: 500, text: "no" }));
    store.setPendingPrivate(true);
    expect(await store.create("x", { memoryPrivate: true })).toBeNull();
    expect(state()).toMatchObject({ items: [], pendingPrivate: true });
  });

  it("rename refuses an empty title and trims the new one", async () => {
    service.addConversation({ id: "c1", title: "Old" });
    await store.ensureLoaded();
    expect(await store.rename("c1", "   ")).toBe(false);
    expect(await store.rename("c1", "  New name ")).toBe(true);
    expect(service.requests("PUT")[0]!.query).toEqual({ title: "New name" });
    expect(state().items[0]!.title).toBe("New name");
  });

  it("privacy follows the service's answer in the row and the unlisted copy", async () => {
    service.addConversation({ id: "c1", title: "Old" });
    await store.ensureLoaded();
    await store.loadUnlisted("c1");
    service.on("PUT", "/api/conversations/c1/memory-private", () => ({ json: { memory_private: true } }));
    expect(await store.setMemoryPrivate("c1", true)).toBe(true);
    expect(state().items[0]!.memory_private).toBe(true);
    expect(state().unlistedById.c1!.memory_private).toBe(true);
  });

  it("removing drops the row, its messages, its cached page and the last-opened key", async () => {
    service.addConversation({ id: "c1" });
    service.addMessage("c1", "user", "hi");
    await store.ensureLoaded();
    await store.ensureMessages("c1");
    localStorage.setItem("orrivale.last_pelloch_conversation_id", "c1");
    expect(localStorage.getItem("channel-cache.u1.conversation.c1")).not.toBeNull();
    expect(await store.remove("c1")).toBe(true);
    expect(state().items).toEqual([]);
    expect(state().messagesById.c1).toBeUndefined();
    expect(localStorage.getItem("channel-cache.u1.conversation.c1")).toBeNull();
    expect(localStorage.getItem("orrivale.last_pelloch_conversation_id")).toBeNull();
  });

  it("bumping moves a row first with a new update time", async () => {
    addConversations(3);
    await store.ensureLoaded();
    store.bumpToTop("c0");
    expect(state().items.map((c) => c.id)).toEqual(["c0", "c2", "c1"]);
    expect(Date.parse(state().items[0]!.updated_at!)).toBeGreaterThan(Date.parse(state().items[1]!.updated_at!));
  });
});

describe("message pages", () => {
  function fill(id: string, n: number) {
    service.addConversation({ id });
    for (let i = 0; i < n; i += 1) service.addMessage(id, i % 2 ? "assistant" : "user", `message ${i}`);
  }

  it("shows the cached first page at once, then the service's page replaces it and is cached", async () => {
    fill("c1", 3);
    localStorage.setItem(
      "channel-cache.u1.conversation.c1",
      JSON.stringify([
        {
          id: "old",
          conversation_id: "c1",
          role: "user",
          content: "cached",
          created_at: "2024-01-01T00:00:00Z",
          tool_calls: null,
          attachments: null,
        },
      ]),
    );
    const loading = store.ensureMessages("c1");
    expect(state().messagesById.c1!.map((m) => m.content)).toEqual(["cached"]);
    await loading;
    expect(state().messagesById.c1!.map((m) => m.content)).toEqual(["message 0", "message 1", "message 2"]);
    expect(JSON.parse(localStorage.getItem("channel-cache.u1.conversation.c1")!)).toHaveLength(3);
    expect(service.requests("GET", "/api/conversations/c1/messages")[0]!.query).toEqual({ limit: "60" });
  });

  it("a page of 60 has older messages, which load before the oldest; 59 has none", async () => {
    fill("c1", 70);
    fill("c2", 59);
    await store.ensureMessages("c1");
    await store.ensureMessages("c2");
    expect(state().messagesHasOlderById).toEqual({ c1: true, c2: false });
    expect(state().messagesById.c1![0]!.content).toBe("message 10");
    await store.loadOlderMessages("c1");
    const older = service.requests("GET", "/api/conversations/c1/messages")[1]!;
    expect(older.query).toEqual({ limit: "60", before: "m11" });
    expect(state().messagesById.c1).toHaveLength(70);
    expect(state().messagesById.c1![0]!.content).toBe("message 0");
    expect(state().messagesHasOlderById.c1).toBe(false);
    await store.loadOlderMessages("c1");
    await store.loadOlderMessages("c2");
    expect(service.requests("GET", /\/messages$/)).toHaveLength(3);
  });

  it("concurrent ensures share one fetch", async () => {
    fill("c1", 2);
    await Promise.all([store.ensureMessages("c1"), store.ensureMessages("c1")]);
    expect(service.requests("GET", "/api/conversations/c1/messages")).toHaveLength(1);
  });

  it("a refresh that keeps history merges by id in time order and leaves the cache alone", async () => {
    fill("c1", 2);
    await store.ensureMessages("c1");
    const cached = localStorage.getItem("channel-cache.u1.conversation.c1");
    store.setMessages("c1", [
      { id: "local-older", role: "user", content: "kept", createdAt: "2000-01-01T00:00:00Z" },
      ...state().messagesById.c1!,
    ]);
    service.addMessage("c1", "assistant", "added by the service");
    await store.refreshMessages("c1", { preserveHistory: true });
    expect(state().messagesById.c1!.map((m) => m.content)).toEqual([
      "kept",
      "message 0",
      "message 1",
      "added by the service",
    ]);
    expect(localStorage.getItem("channel-cache.u1.conversation.c1")).toBe(cached);
  });

  it("completed tool calls in a page give the conversation its features", async () => {
    service.addConversation({ id: "c1" });
    service.addMessage("c1", "assistant", "made a path", {
      tool_calls: [
        { tool: "create_learning_path", status: "completed", label: "", data: {} },
        { tool: "narrate", status: "running", label: "", data: {} },
      ],
    });
    await store.ensureLoaded();
    await store.ensureMessages("c1");
    expect(state().items[0]!.features).toEqual(["path"]);
  });

  it("a failed first fetch leaves an empty list, a failed later one the previous list", async () => {
    service.addConversation({ id: "c1" });
    service.on("GET", "/api/conversations/c1/messages", () => ({ status: 500, text: "oops" }), 1);
    expect(await store.ensureMessages("c1")).toBeNull();
    expect(state().messagesById.c1).toEqual([]);
    service.addMessage("c1", "user", "hi");
    await store.ensureMessages("c1");
    service.on("GET", "/api/conversations/c1/messages", () => ({ status: 500, text: "oops" }), 1);
    await store.refreshMessages("c1");
    expect(state().messagesById.c1!.map((m) => m.content)).toEqual(["hi"]);
    expect(console.error).toHaveBeenCalledWith(
      "[Pelloch] Loading messages failed:",
      new Error("Failed to fetch messages (500): oops"),
    );
  });
});
