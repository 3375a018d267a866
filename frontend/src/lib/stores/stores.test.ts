import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCollectionStore } from "./collection-store";
import { createStore, isStale, resetAllStores } from "./factory";
import { QUEUED_SENDS_KEY } from "../keys/storage-keys";
import { keptList, readCached, writeCached } from "./local-cache";
import { createReadCoordinator } from "./read-coordinator";
import { noteSettingsChange, useSettingsChanges } from "./settings-changes";
import { useUiStore } from "./ui-store";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

interface Item {
  id: string;
  title: string;
  note?: string;
}
const item = (id: string, title = id, note?: string): Item =>
  note === undefined ? { id, title } : { id, title, note };

/** A collection whose fetches the test answers one by one. */
function scriptedCollection(options: { merge?: (b: Item, l: Item, s: Item) => Item } = {}) {
  const answers: Array<ReturnType<typeof deferred<Item[]>>> = [];
  const fetch = vi.fn((_signal: AbortSignal) => {
    const d = deferred<Item[]>();
    answers.push(d);
    return d.promise;
  });
  const store = createCollectionStore<Item>(fetch, "Could not load items", {
    getKey: (i) => i.id,
    mergeConcurrentItem: options.merge,
  });
  return { store, fetch, answers, items: () => store.useStore.getState().items };
}

beforeEach(() => localStorage.clear());

describe("collection store merges local edits made during a load", () => {
  async function loaded(initial: Item[], options?: { merge?: (b: Item, l: Item, s: Item) => Item }) {
    const c = scriptedCollection(options);
    const first = c.store.ensureLoaded();
    c.answers[0]!.resolve(initial);
    await first;
    return c;
  }

  it.each([
    {
      name: "an item deleted during a refresh stays deleted",
      edit: (c: ReturnType<typeof scriptedCollection>) => c.store.remove((i) => i.id === "b"),
      answer: [item("a"), item("b")],
      expected: [item("a")],
    },
    {
      name: "a key deleted by id only (not on screen yet) stays out",
      edit: (c: ReturnType<typeof scriptedCollection>) => c.store.remove(() => false, "c"),
      answer: [item("a"), item("b"), item("c")],
      expected: [item("a"), item("b")],
    },
    {
      name: "a local edit survives the server's copy",
      edit: (c: ReturnType<typeof scriptedCollection>) =>
        c.store.patch(
          (i) => i.id === "a",
          (i) => ({ ...i, title: "mine" }),
        ),
      answer: [item("a", "server"), item("b")],
      expected: [item("a", "mine"), item("b")],
    },
    {
      name: "a local edit of an item the answer lacks stays",
      edit: (c: ReturnType<typeof scriptedCollection>) =>
        c.store.patch(
          (i) => i.id === "b",
          (i) => ({ ...i, title: "mine" }),
        ),
      answer: [item("a")],
      expected: [item("b", "mine"), item("a")],
    },
    {
      name: "an item added locally stays first and is not doubled by the answer",
      edit: (c: ReturnType<typeof scriptedCollection>) => c.store.upsert(item("n", "new"), (i) => i.id === "n"),
      answer: [item("a"), item("b"), item("n", "server")],
      expected: [item("n", "new"), item("a"), item("b")],
    },
    {
      name: "an item deleted then upserted again comes back as the local copy",
      edit: (c: ReturnType<typeof scriptedCollection>) => {
        c.store.remove((i) => i.id === "b");
        c.store.upsert(item("b", "again"), (i) => i.id === "b");
      },
      answer: [item("a"), item("b")],
      expected: [item("a"), item("b", "again")],
    },
    {
      name: "without edits the answer replaces the list",
      edit: () => {},
      answer: [item("c"), item("a")],
      expected: [item("c"), item("a")],
    },
  ])("$name", async ({ edit, answer, expected }) => {
    const c = await loaded([item("a"), item("b")]);
    const refreshing = c.store.refresh();
    edit(c);
    c.answers[1]!.resolve(answer);
    await refreshing;
    expect(c.items()).toEqual(expected);
    expect(c.store.useStore.getState()).toMatchObject({
      isLoading: false,
      hasLoaded: true,
      error: null,
      inflight: null,
    });
  });

  it("a local edit is merged with the server's copy when the store merges", async () => {
    const merge = vi.fn((_before: Item, local: Item, server: Item) => ({ ...server, note: local.note }));
    const c = await loaded([item("a")], { merge });
    const refreshing = c.store.refresh();
    c.store.patch(
      (i) => i.id === "a",
      (i) => ({ ...i, note: "local note" }),
    );
    c.answers[1]!.resolve([item("a", "renamed on server")]);
    await refreshing;
    expect(c.items()).toEqual([item("a", "renamed on server", "local note")]);
    expect(merge).toHaveBeenCalledWith(item("a"), item("a", "a", "local note"), item("a", "renamed on server"));
  });

  it("two refreshes during one load cause exactly one more fetch", async () => {
    const c = scriptedCollection();
    const load = c.store.ensureLoaded();
    expect(c.store.refresh()).toBe(load);
    expect(c.store.refresh()).toBe(load);
    expect(c.store.ensureLoaded()).toBe(load);
    c.answers[0]!.resolve([item("old")]);
    await flush();
    expect(c.fetch).toHaveBeenCalledTimes(2);
    c.answers[1]!.resolve([item("new")]);
    await load;
    expect(c.fetch).toHaveBeenCalledTimes(2);
    expect(c.items()).toEqual([item("new")]);
  });

  it.each([
    { name: "its answer", settle: (d: ReturnType<typeof deferred<Item[]>>) => d.resolve([item("someone else's")]) },
    {
      name: "its abort",
      settle: (d: ReturnType<typeof deferred<Item[]>>) => d.reject(new DOMException("aborted", "AbortError")),
    },
  ])("a user switch mid-load aborts the request, drops $name and leaves the initial state", async ({ settle }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const c = scriptedCollection();
    const load = c.store.ensureLoaded();
    const signal = c.fetch.mock.calls[0]![0] as AbortSignal;
    expect(signal.aborted).toBe(false);
    resetAllStores();
    expect(signal.aborted).toBe(true);
    settle(c.answers[0]!);
    await load;
    expect(c.store.useStore.getState()).toEqual({
      items: [],
      isLoading: false,
      hasLoaded: false,
      error: null,
      inflight: null,
    });
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("a failed fetch shows the store's error text and counts as loaded", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const c = scriptedCollection();
    const load = c.store.ensureLoaded();
    c.answers[0]!.reject(new Error("offline"));
    await load;
    expect(c.store.useStore.getState()).toMatchObject({
      error: "Could not load items",
      hasLoaded: true,
      isLoading: false,
    });
    expect(errors).toHaveBeenCalledWith("Could not load items:", expect.any(Error));
    errors.mockRestore();
  });

  it("paints the kept list before the network answers, then keeps the answer", async () => {
    localStorage.setItem("orrivale_user_id", "u1");
    const kept = keptList<Item>("paths", 300_000);
    kept.write([item("cached")]);
    const answer = deferred<Item[]>();
    const store = createCollectionStore<Item>(() => answer.promise, "x", { getKey: (i) => i.id, kept });
    const load = store.ensureLoaded();
    expect(store.useStore.getState()).toMatchObject({ items: [item("cached")], hasLoaded: true, isLoading: true });
    answer.resolve([item("fresh")]);
    await load;
    expect(kept.read()).toEqual([item("fresh")]);
  });
});

describe("read coordinator", () => {
  it("ensure joins the running read; refresh re-reads once and answers with the last read", async () => {
    const coordinator = createReadCoordinator<string>(isStale);
    const first = deferred<string>();
    const second = deferred<string>();
    const a = coordinator.ensure("k", () => first.promise);
    expect(coordinator.ensure("k", () => Promise.resolve("never"))).toBe(a);
    const secondRead = vi.fn(() => second.promise);
    expect(coordinator.refresh("k", secondRead)).toBe(a);
    expect(coordinator.refresh("k", secondRead)).toBe(a);
    first.resolve("stale answer");
    await flush();
    second.resolve("fresh answer");
    expect(await a).toBe("fresh answer");
    expect(secondRead).toHaveBeenCalledTimes(1);
    expect(coordinator.current("k")).toBeUndefined();
  });

  it("a read that fails with a refresh pending is read again; the last outcome counts", async () => {
    const coordinator = createReadCoordinator<string>(isStale);
    const first = deferred<string>();
    const run = coordinator.ensure("k", () => first.promise);
    coordinator.refresh("k", () => Promise.resolve("recovered"));
    first.reject(new Error("boom"));
    expect(await run).toBe("recovered");
  });

  it("a reset starts a new read instead of joining the old user's", async () => {
    const coordinator = createReadCoordinator<string>(isStale);
    const old = coordinator.ensure("k", () => new Promise(() => {}));
    resetAllStores();
    const fresh = coordinator.ensure("k", () => Promise.resolve("new user"));
    expect(fresh).not.toBe(old);
    expect(await fresh).toBe("new user");
  });
});

describe("store reset", () => {
  it("puts every registered store back, moves the generation on and drops the send queue", () => {
    const useCounter = createStore<{ n: number; bump(): void }>((set) => ({
      n: 0,
      bump: () => set((s) => ({ n: s.n + 1 })),
    }));
    useCounter.getState().bump();
    localStorage.setItem(QUEUED_SENDS_KEY, "[1]");
    const stale = isStale();
    resetAllStores();
    expect(useCounter.getState().n).toBe(0);
    expect(typeof useCounter.getState().bump).toBe("function");
    expect(stale()).toBe(true);
    expect(localStorage.getItem(QUEUED_SENDS_KEY)).toBeNull();
  });
});

describe("user-scoped local cache", () => {
  it.each([
    { name: "a value within the limit replaces the entry", value: "short", maxChars: 100, expected: "short" },
    {
      name: "a value over the limit leaves the previous entry",
      value: "x".repeat(200),
      maxChars: 100,
      expected: "previous",
    },
  ])("$name", ({ value, maxChars, expected }) => {
    writeCached("u1", "dm", "c1", "previous", 5, 1000);
    writeCached("u1", "dm", "c1", value, 5, maxChars);
    expect(readCached("u1", "dm", "c1")).toBe(expected);
  });

  it("keeps the newest ids of a kind and removes the entries beyond the keep count", () => {
    for (const id of ["a", "b", "c", "a", "d"]) writeCached("u1", "dm", id, id, 3, 1000);
    expect(JSON.parse(localStorage.getItem("channel-cache.u1.index.dm")!)).toEqual(["d", "a", "c"]);
    expect(localStorage.getItem("channel-cache.u1.dm.b")).toBeNull();
    expect(readCached("u1", "dm", "c")).toBe("c");
  });

  it("without a user nothing is read or written", () => {
    writeCached(null, "dm", "a", "v", 3, 1000);
    expect(localStorage.length).toBe(0);
    expect(readCached(undefined, "dm", "a")).toBeNull();
  });

  it("an unparsable entry reads as null", () => {
    localStorage.setItem("channel-cache.u1.dm.a", "{broken");
    expect(readCached("u1", "dm", "a")).toBeNull();
  });

  it.each([
    { name: "freeing makes room: the new entry is stored", size: 30, stored: true, index: ["big", "d", "c"] },
    { name: "still no room: the write is given up", size: 100, stored: false, index: ["d", "c"] },
  ])("on a full storage the older half of the other entries goes; $name", ({ size, stored, index }) => {
    const room = 20;
    for (const id of ["a", "b", "c", "d"]) writeCached("u1", "dm", id, id.repeat(20), 10, 1000);
    // A quota: the cache's entries may hold 20 characters more than the four above (each 22).
    const used = () =>
      Object.keys(localStorage)
        .filter((k) => k.startsWith("channel-cache.u1.dm."))
        .reduce((n, k) => n + localStorage.getItem(k)!.length, 0);
    const limit = used() + room;
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      const before = key.startsWith("channel-cache.u1.dm.") ? (localStorage.getItem(key)?.length ?? 0) : 0;
      if (key.startsWith("channel-cache.u1.dm.") && used() - before + value.length > limit)
        throw new DOMException("full", "QuotaExceededError");
      return original.call(this, key, value);
    };
    try {
      writeCached("u1", "dm", "big", "B".repeat(size), 10, 1000);
    } finally {
      Storage.prototype.setItem = original;
    }
    // Others newest first were d, c, b, a: the older half (b, a) is freed.
    expect(JSON.parse(localStorage.getItem("channel-cache.u1.index.dm")!)).toEqual(index);
    expect(localStorage.getItem("channel-cache.u1.dm.a")).toBeNull();
    expect(localStorage.getItem("channel-cache.u1.dm.b")).toBeNull();
    expect(readCached("u1", "dm", "d")).toBe("d".repeat(20));
    expect(readCached("u1", "dm", "big")).toBe(stored ? "B".repeat(size) : null);
  });
});

describe("orrivale-ui", () => {
  async function loadStored(stored: unknown) {
    localStorage.setItem("orrivale-ui", JSON.stringify(stored));
    await useUiStore.persist.rehydrate();
    return useUiStore.getState();
  }

  afterEach(() => {
    useUiStore.setState(useUiStore.getInitialState(), true);
  });

  it.each([
    {
      name: "version 4 light becomes the system theme",
      stored: { state: { theme: "light", texture: "grid" }, version: 4 },
      theme: "system",
      texture: "grid",
    },
    {
      name: "version 4 dark is kept",
      stored: { state: { theme: "dark" }, version: 4 },
      theme: "dark",
      texture: "dots",
    },
    {
      name: "version 5 light is kept",
      stored: { state: { theme: "light" }, version: 5 },
      theme: "light",
      texture: "dots",
    },
    {
      name: "version 3 dark is dropped",
      stored: { state: { theme: "dark", texture: "grid" }, version: 3 },
      theme: "system",
      texture: "grid",
    },
    {
      name: "version 0 also drops the texture",
      stored: { state: { theme: "dark", texture: "grid" }, version: 0 },
      theme: "system",
      texture: "dots",
    },
  ])("$name", async ({ stored, theme, texture }) => {
    const state = await loadStored(stored);
    expect({ theme: state.theme, texture: state.texture }).toEqual({ theme, texture });
  });

  it("reads back only the persisted fields, each checked and clamped", async () => {
    const seen = Object.fromEntries(Array.from({ length: 250 }, (_, i) => [`log-${i}`, i]));
    const state = await loadStored({
      state: {
        channelSidebarWidth: 9999,
        channelCoachPanelWidth: 10,
        roomThreadWidth: "wide",
        quickSwitcherOpen: true,
        headerHidden: true,
        setTheme: "not a function",
        theme: "purple",
        grain: "yes",
        texture: "grid",
        coachLogSeen: { ...seen, broken: "soon" },
        appliedAppearanceChanges: ["c1", 7, "c2"],
      },
      version: 5,
    });
    expect(state).toMatchObject({
      channelSidebarWidth: 480,
      channelCoachPanelWidth: 300,
      roomThreadWidth: 400,
      quickSwitcherOpen: false,
      headerHidden: false,
      theme: "system",
      grain: false,
      texture: "grid",
      appliedAppearanceChanges: ["c1", "c2"],
    });
    expect(typeof state.setTheme).toBe("function");
    expect(Object.keys(state.coachLogSeen)).toHaveLength(200);
    expect(state.coachLogSeen).toHaveProperty("log-249");
    expect(state.coachLogSeen).not.toHaveProperty("log-49");
  });

  it("the rail state starts from the persisted passive state, and only persisted fields are written", async () => {
    const state = await loadStored({ state: { navPassiveState: "EXPANDED", navState: "PEEK" }, version: 5 });
    expect(state.navState).toBe("EXPANDED");
    state.setQuickSwitcherOpen(true);
    state.setChannelSidebarWidth(9999);
    const written = JSON.parse(localStorage.getItem("orrivale-ui")!);
    expect(written.version).toBe(5);
    expect(written.state.channelSidebarWidth).toBe(480);
    expect(written.state).not.toHaveProperty("quickSwitcherOpen");
    expect(written.state).not.toHaveProperty("navState");
  });

  it("outlives a change of user: the preferences and the installation id stay", () => {
    const { appearanceClientId } = useUiStore.getState();
    useUiStore.getState().setTheme("dark");
    resetAllStores();
    expect(useUiStore.getState()).toMatchObject({ theme: "dark", appearanceClientId });
    expect(JSON.parse(localStorage.getItem("orrivale-ui")!).state).toMatchObject({ theme: "dark", appearanceClientId });
  });

  it("applies an appearance change once, and only for this installation", () => {
    const { appearanceClientId } = useUiStore.getState();
    const change = {
      appearance: { theme: "dark" as const, code_theme: "nord" },
      appearance_client_id: appearanceClientId,
      appearance_change_id: "c1",
    };
    expect(useUiStore.getState().applyAppearanceChange({ ...change, appearance_client_id: "another" })).toBe(false);
    expect(useUiStore.getState().applyAppearanceChange(change)).toBe(true);
    useUiStore.getState().setTheme("light");
    expect(useUiStore.getState().applyAppearanceChange(change)).toBe(false);
    expect(useUiStore.getState()).toMatchObject({
      theme: "light",
      codeTheme: "nord",
      appliedAppearanceChanges: ["c1"],
    });
  });
});

describe("settings changes", () => {
  it("counts each id once in the section of its tool", () => {
    const counted = [
      noteSettingsChange("update_profile_settings", "s1"),
      noteSettingsChange("update_profile_settings", "s1"),
      noteSettingsChange("update_learning_reminders", "s2"),
      noteSettingsChange("update_activity_notifications", "s3"),
      noteSettingsChange("unknown_tool", "s4"),
      noteSettingsChange("change_phone_number", null),
    ];
    expect(counted).toEqual([true, false, true, true, false, false]);
    expect(useSettingsChanges.getState()).toMatchObject({
      revision: 3,
      sections: { profile: 1, notifications: 2, location: 0, phone: 0 },
    });
  });
});
