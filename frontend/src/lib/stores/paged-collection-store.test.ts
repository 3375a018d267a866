import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "./factory";
import { readCached, writeCached } from "./local-cache";
import { createPagedCollectionStore, type Page } from "./paged-collection-store";

interface Message {
  id: string;
  /** Position in the conversation: newest first, so higher comes first. */
  at: number;
  text: string;
}
const msg = (id: string, at: number, text = id): Message => ({ id, at, text });
const newestFirst = (a: Message, b: Message) => b.at - a.at;

interface Call {
  listKey: string;
  cursor: string | null;
  signal: AbortSignal;
  resolve(page: Page<Message>): void;
  reject(error: unknown): void;
}

/** A store whose page reads the test answers one by one. */
function scripted(
  options: { maxLists?: number; cache?: boolean; merge?: (b: Message, l: Message, s: Message) => Message } = {},
) {
  const calls: Call[] = [];
  const fetchPage = vi.fn(
    (listKey: string, cursor: string | null, signal: AbortSignal) =>
      new Promise<Page<Message>>((resolve, reject) => calls.push({ listKey, cursor, signal, resolve, reject })),
  );
  const store = createPagedCollectionStore<Message>(fetchPage, "Could not load messages", {
    getKey: (m) => m.id,
    compare: newestFirst,
    maxLists: options.maxLists,
    mergeConcurrentItem: options.merge,
    cache: options.cache ? { kind: "messages", keep: 5, maxChars: 10_000 } : undefined,
  });
  const ids = (key = "c1") => store.list(key).items.map((m) => m.id);
  return { store, calls, fetchPage, ids };
}

/** A store with c1 loaded: a first page [m5, m4] and then an older page [m3, m2], more beyond. */
async function withTwoPages(options: Parameters<typeof scripted>[0] = {}) {
  const s = scripted(options);
  const first = s.store.ensureLoaded("c1");
  s.calls[0]!.resolve({ items: [msg("m5", 5), msg("m4", 4)], nextCursor: "p2" });
  await first;
  const more = s.store.loadMore("c1");
  s.calls[1]!.resolve({ items: [msg("m3", 3), msg("m2", 2)], nextCursor: "p3" });
  await more;
  return s;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());

describe("paged collection store: pages", () => {
  it("reads the next page from the cursor and keeps the list in order", async () => {
    const s = await withTwoPages();
    expect(s.calls.map((c) => [c.listKey, c.cursor])).toEqual([
      ["c1", null],
      ["c1", "p2"],
    ]);
    expect(s.ids()).toEqual(["m5", "m4", "m3", "m2"]);
    expect(s.store.list("c1")).toMatchObject({
      nextCursor: "p3",
      hasLoaded: true,
      isLoading: false,
      isLoadingMore: false,
    });
  });

  it("after the last page nothing more is read", async () => {
    const s = scripted();
    const first = s.store.ensureLoaded("c1");
    s.calls[0]!.resolve({ items: [msg("m1", 1)], nextCursor: null });
    await first;
    await s.store.loadMore("c1");
    await s.store.ensureLoaded("c1");
    expect(s.fetchPage).toHaveBeenCalledTimes(1);
  });

  it.each([
    {
      name: "replaces what it covers and keeps the older pages and their cursor when more follows",
      answer: { items: [msg("m6", 6), msg("m4", 4)], nextCursor: "p2b" },
      ids: ["m6", "m4", "m3", "m2"],
      cursor: "p3",
    },
    {
      name: "drops what the service no longer has when the first page covers everything",
      answer: { items: [msg("m5", 5), msg("m2", 2)], nextCursor: null },
      ids: ["m5", "m2"],
      cursor: null,
    },
  ])("a refresh of the first page $name", async ({ answer, ids, cursor }) => {
    const s = await withTwoPages();
    const refreshing = s.store.refresh("c1");
    expect(s.calls[2]?.cursor).toBeNull();
    s.calls[2]!.resolve(answer);
    await refreshing;
    expect(s.ids()).toEqual(ids);
    expect(s.store.list("c1").nextCursor).toBe(cursor);
  });

  it("lists of different keys load apart", async () => {
    const s = scripted();
    const a = s.store.ensureLoaded("c1");
    const b = s.store.ensureLoaded("c2");
    expect(s.calls.map((c) => c.listKey)).toEqual(["c1", "c2"]);
    s.calls[1]!.resolve({ items: [msg("x", 1)], nextCursor: null });
    await b;
    expect(s.store.list("c1").isLoading).toBe(true);
    expect(s.ids("c2")).toEqual(["x"]);
    s.calls[0]!.resolve({ items: [], nextCursor: null });
    await a;
  });
});

describe("paged collection store: edits while a page loads", () => {
  it.each([
    {
      name: "a message deleted during the refresh stays deleted",
      edit: (s: ReturnType<typeof scripted>) => s.store.remove("c1", (m) => m.id === "m4"),
      answer: [msg("m5", 5), msg("m4", 4)],
      ids: ["m5", "m3", "m2"],
    },
    {
      name: "a message that arrived over the socket during the refresh takes its ordered place",
      edit: (s: ReturnType<typeof scripted>) => s.store.upsert("c1", msg("m6", 6, "from the socket")),
      answer: [msg("m5", 5), msg("m4", 4)],
      ids: ["m6", "m5", "m4", "m3", "m2"],
    },
    {
      name: "a message that arrived and was deleted during the refresh stays out",
      edit: (s: ReturnType<typeof scripted>) => {
        s.store.upsert("c1", msg("m6", 6));
        s.store.remove("c1", (m) => m.id === "m6");
      },
      answer: [msg("m6", 6), msg("m5", 5), msg("m4", 4)],
      ids: ["m5", "m4", "m3", "m2"],
    },
    {
      name: "a local edit survives the service's copy",
      edit: (s: ReturnType<typeof scripted>) =>
        s.store.patch(
          "c1",
          (m) => m.id === "m5",
          (m) => ({ ...m, text: "mine" }),
        ),
      answer: [msg("m5", 5, "server"), msg("m4", 4)],
      ids: ["m5", "m4", "m3", "m2"],
      texts: ["mine", "m4", "m3", "m2"],
    },
  ])("$name", async ({ edit, answer, ids, texts }) => {
    const s = await withTwoPages();
    const refreshing = s.store.refresh("c1");
    edit(s);
    s.calls[2]!.resolve({ items: answer, nextCursor: "p2" });
    await refreshing;
    expect(s.ids()).toEqual(ids);
    if (texts) expect(s.store.list("c1").items.map((m) => m.text)).toEqual(texts);
  });

  it("a page of older messages never drops a message, and a deletion during it stays", async () => {
    const s = scripted();
    const first = s.store.ensureLoaded("c1");
    s.calls[0]!.resolve({ items: [msg("m5", 5), msg("m4", 4)], nextCursor: "p2" });
    await first;
    const more = s.store.loadMore("c1");
    s.store.remove("c1", () => false, "m3");
    s.calls[1]!.resolve({ items: [msg("m3", 3), msg("m2", 2)], nextCursor: null });
    await more;
    expect(s.ids()).toEqual(["m5", "m4", "m2"]);
  });

  it("two refreshes during one load read the first page exactly once more; loadMore joins the running read", async () => {
    const s = scripted();
    const load = s.store.ensureLoaded("c1");
    expect(s.store.refresh("c1")).toBe(load);
    expect(s.store.refresh("c1")).toBe(load);
    expect(s.store.loadMore("c1")).toBe(load);
    s.calls[0]!.resolve({ items: [msg("old", 1)], nextCursor: "p2" });
    await flush();
    expect(s.fetchPage).toHaveBeenCalledTimes(2);
    s.calls[1]!.resolve({ items: [msg("new", 2)], nextCursor: null });
    await load;
    expect(s.fetchPage).toHaveBeenCalledTimes(2);
    expect(s.ids()).toEqual(["new"]);
  });

  it("an upsert of a known message moves it to its new place; one for a list nobody opened is ignored", async () => {
    const s = await withTwoPages();
    s.store.upsert("c1", msg("m2", 9, "bumped"));
    expect(s.ids()).toEqual(["m2", "m5", "m4", "m3"]);
    s.store.upsert("c1", msg("m3b", 3.5));
    expect(s.ids()).toEqual(["m2", "m5", "m4", "m3b", "m3"]);
    s.store.upsert("elsewhere", msg("x", 1));
    expect(s.store.list("elsewhere").items).toEqual([]);
    expect(s.store.useStore.getState().lists.has("elsewhere")).toBe(false);
  });
});

describe("paged collection store: a change of user", () => {
  it("aborts the running read, drops its answer and leaves the list at its start", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = scripted();
    const load = s.store.ensureLoaded("c1");
    const { signal } = s.calls[0]!;
    resetAllStores();
    expect(signal.aborted).toBe(true);
    s.calls[0]!.resolve({ items: [msg("someone else's", 1)], nextCursor: null });
    await load;
    expect(s.store.useStore.getState().lists.size).toBe(0);
    // The new user's first use reads afresh, with a live signal.
    void s.store.ensureLoaded("c1");
    expect(s.calls).toHaveLength(2);
    expect(s.calls[1]!.signal.aborted).toBe(false);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("a read the reset aborted with an error is not reported", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = scripted();
    const load = s.store.ensureLoaded("c1");
    resetAllStores();
    s.calls[0]!.reject(new DOMException("aborted", "AbortError"));
    await load;
    expect(errors).not.toHaveBeenCalled();
    expect(s.store.useStore.getState().lists.size).toBe(0);
    errors.mockRestore();
  });
});

describe("paged collection store: failures, cache and memory", () => {
  it("a failed first read shows the store's error text, counts as loaded and is not retried by ensureLoaded", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = scripted();
    const load = s.store.ensureLoaded("c1");
    s.calls[0]!.reject(new Error("offline"));
    await load;
    expect(s.store.list("c1")).toMatchObject({ error: "Could not load messages", hasLoaded: true, isLoading: false });
    expect(errors).toHaveBeenCalledWith("Could not load messages:", expect.any(Error));
    await s.store.ensureLoaded("c1");
    expect(s.fetchPage).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it("paints the cached first page, then replaces it entirely with the service's answer", async () => {
    localStorage.setItem("orrivale_user_id", "u1");
    writeCached("u1", "messages", "c1", [msg("gone", 1), msg("m5", 5, "cached")], 5, 10_000);
    const s = scripted({ cache: true });
    const load = s.store.ensureLoaded("c1");
    expect(s.store.list("c1")).toMatchObject({ hasLoaded: true, isLoading: true });
    expect(s.ids()).toEqual(["m5", "gone"]);
    // The cached copy is not an older page: what the answer lacks goes even though more follows.
    s.calls[0]!.resolve({ items: [msg("m6", 6), msg("m5", 5)], nextCursor: "p2" });
    await load;
    expect(s.ids()).toEqual(["m6", "m5"]);
    expect(s.store.list("c1").nextCursor).toBe("p2");
    expect(readCached("u1", "messages", "c1")).toEqual([msg("m6", 6), msg("m5", 5)]);
  });

  it("keeps at most maxLists lists, dropping the least recently used first", async () => {
    const s = scripted({ maxLists: 2 });
    for (const key of ["a", "b"]) {
      const load = s.store.ensureLoaded(key);
      s.calls.at(-1)!.resolve({ items: [msg(key, 1)], nextCursor: null });
      await load;
    }
    await s.store.ensureLoaded("a");
    const c = s.store.ensureLoaded("c");
    s.calls.at(-1)!.resolve({ items: [msg("c", 1)], nextCursor: null });
    await c;
    expect([...s.store.useStore.getState().lists.keys()].sort()).toEqual(["a", "c"]);
  });
});
