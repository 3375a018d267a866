import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  dragOffset,
  MarginNoteStore,
  PATCH_DELAY_MS,
  layoutCards,
  readOffsets,
  reanchor,
  withOffset,
  type MarginNote,
  type MarginNotesApi,
  type NoteChange,
} from "./margin-notes";

const note = (id: string, fields: Partial<MarginNote> = {}): MarginNote => ({
  id,
  section_index: 0,
  color: "important",
  anchor_start: 0,
  anchor_end: 4,
  quote: "word",
  note: "",
  asked: false,
  ...fields,
});

function fakeApi(held: MarginNote[] = []) {
  const calls: Array<[string, string, NoteChange?]> = [];
  let release: (() => void) | null = null;
  const api: MarginNotesApi = {
    load: async () => held,
    create: async (n) => ({ ...note("7"), ...n }),
    update: async (id, change) => {
      calls.push(["update", id, change]);
      if (id === "slow") await new Promise<void>((r) => (release = r));
    },
    remove: async (id) => void calls.push(["remove", id]),
  };
  return { api, calls, release: () => release?.() };
}

describe("the note store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends three edits within 400 ms as one update carrying all three", async () => {
    const { api, calls } = fakeApi([note("1")]);
    const store = new MarginNoteStore(api);
    await store.load();
    store.update("1", { note: "a" });
    await vi.advanceTimersByTimeAsync(150);
    store.update("1", { color: "question" });
    await vi.advanceTimersByTimeAsync(150);
    store.update("1", { note: "abc" });
    await vi.advanceTimersByTimeAsync(PATCH_DELAY_MS - 1);
    expect(calls).toEqual([]);
    expect(store.notes()[0]).toMatchObject({ note: "abc", color: "question" });
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual([["update", "1", { note: "abc", color: "question" }]]);
  });

  it("keeps a later flush behind an earlier one still in flight", async () => {
    const { api, calls, release } = fakeApi([note("slow"), note("2")]);
    const store = new MarginNoteStore(api);
    await store.load();
    store.update("slow", { note: "first" });
    const first = store.flush();
    store.update("2", { note: "second" });
    const second = store.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((c) => c[1])).toEqual(["slow"]);
    release();
    await Promise.all([first, second]);
    expect(calls.map((c) => c[1])).toEqual(["slow", "2"]);
  });

  it("shows a new note at once and drops it when the service refuses it", async () => {
    const { api } = fakeApi();
    api.create = () => Promise.reject(new Error("down"));
    const store = new MarginNoteStore(api);
    const made = store.create({ section_index: 0, color: "revisit", anchor_start: 0, anchor_end: 4, quote: "word" });
    expect(store.notes().map((n) => n.id)).toEqual(["temp-1"]);
    expect(await made).toBeNull();
    expect(store.notes()).toEqual([]);
  });

  it("keeps notes in the order made, whatever their ids", async () => {
    const { api } = fakeApi([note("10"), note("9")]);
    const store = new MarginNoteStore(api);
    await store.load();
    await store.create({ section_index: 0, color: "important", anchor_start: 0, anchor_end: 1, quote: "w" });
    expect(store.notes().map((n) => n.id)).toEqual(["10", "9", "7"]);
  });

  it("sends no update for a temporary note and no delete for one removed before it was made", async () => {
    const { api, calls } = fakeApi();
    const store = new MarginNoteStore(api);
    expect(await store.save("temp-4", { note: "x" })).toBe(false);
    await store.remove("temp-4");
    await store.flush();
    expect(calls).toEqual([]);
  });
});

describe("card offsets", () => {
  it("keeps the newest 200 of 201, numeric ids included", () => {
    let table: unknown = {};
    for (let i = 1; i <= 201; i++)
      table = JSON.parse(JSON.stringify(withOffset(table, String(i), { dy: i, side: "left" })));
    const kept = readOffsets(table).map(([id]) => id);
    expect(kept).toHaveLength(200);
    expect(kept[0]).toBe("2");
    expect(kept.at(-1)).toBe("201");
  });

  it("moves a rewritten entry to newest and ignores invalid ones", () => {
    let table: unknown = {
      a: { dy: 1, side: "left" },
      bad: { dy: "x", side: "left" },
      worse: { dy: 3, side: "up" },
      nan: null,
    };
    table = withOffset(table, "b", { dy: 2, side: "right" });
    table = withOffset(table, "a", { dy: 5, side: "right" });
    expect(readOffsets(table).map(([id, o]) => [id, o.dy])).toEqual([
      ["b", 2],
      ["a", 5],
    ]);
    expect(readOffsets(withOffset(table, "a", null)).map(([id]) => id)).toEqual(["b"]);
  });
});

describe("card layout", () => {
  it("puts two cards at one height on opposite sides and a third on the side with fewer", () => {
    const places = layoutCards([
      { id: "a", anchorTop: 100, height: 50 },
      { id: "b", anchorTop: 100, height: 50 },
      { id: "c", anchorTop: 400, height: 50, offset: { dy: 0, side: "left" } },
      { id: "d", anchorTop: 500 },
    ]);
    expect(places.map((p) => [p.id, p.side, p.top])).toEqual([
      ["a", "left", 100],
      ["b", "right", 100],
      ["c", "left", 400],
      ["d", "right", 500],
    ]);
  });

  it("pushes a card below the one above it and draws a leader when it sits far from its passage", () => {
    const places = layoutCards([
      { id: "a", anchorTop: 0, height: 200, offset: { dy: 0, side: "left" } },
      { id: "b", anchorTop: 10, offset: { dy: 0, side: "left" } },
    ]);
    expect(places[1]).toEqual({ id: "b", side: "left", top: 212, leader: true });
    expect(layoutCards([{ id: "a", anchorTop: 50, offset: { dy: -100, side: "right" } }])[0]!.top).toBe(0);
  });
});

describe("re-anchoring", () => {
  it.each([
    ["the offsets still hold the words", { anchor_start: 4, anchor_end: 9, quote: "quick" }, [4, 9]],
    ["the text moved", { anchor_start: 0, anchor_end: 5, quote: "brown" }, [10, 15]],
    ["the words are gone", { anchor_start: 0, anchor_end: 5, quote: "zebra" }, null],
  ])("%s", (_name, stored, expected) => {
    expect(reanchor("the quick brown fox", stored)).toEqual(expected);
  });
});

describe("dragging a card", () => {
  it.each([
    ["a 3 px wobble is no drag", 0, 3, 300, null],
    ["4 px starts it", 0, -4, 300, -4],
    ["it adds to the offset held", 50, 30, 300, 80],
    ["never above the page's top", 0, -500, 120, -120],
    ["at most 800 up", 0, -2000, 5000, -800],
    ["at most 800 down", 700, 400, 300, 800],
  ] as const)("%s", (_, held, moved, anchorTop, dy) => {
    expect(dragOffset(held, moved, anchorTop)).toBe(dy);
  });
});
