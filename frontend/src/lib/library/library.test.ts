import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import { createLibrary, type LibraryClient } from "./library-store";
import {
  displayTitle,
  libraryLink,
  libraryView,
  pdfProblem,
  readLibrary,
  sourceLabel,
  type Shelf,
} from "./shelf-rules";

const item = (fields: Record<string, unknown>) => ({
  id: "i",
  url: "https://www.example.test/a",
  title: null,
  path_id: null,
  ...fields,
});

describe("labels", () => {
  it.each([
    ["Deep Work - Cal Newport Blog", "Deep Work"],
    ["Short - Site", "Short - Site"],
    ["The Long Title of It – Press", "The Long Title of It"],
    ["The Long Title of It — A Site Name Longer Than 24", "The Long Title of It — A Site Name Longer Than 24"],
    ["Notes on Tango | Dance Weekly", "Notes on Tango"],
    ["Notes on Tango · A · B", "Notes on Tango · A"],
    ["  ", "example.test"],
  ])("shows %j as %j", (title, shown) => expect(displayTitle(item({ title }))).toBe(shown));

  it.each([
    [{ path_id: "p1" }, "Learning path"],
    [{ url: "https://www.example.test/x" }, "example.test"],
    [{ url: "file:Syllabus.pdf" }, "Syllabus.pdf"],
    [{ url: "file:" }, "Uploaded PDF"],
  ])("names the source of %j %s", (fields, label) => expect(sourceLabel(item(fields))).toBe(label));
});

describe("libraryView", () => {
  const now = Date.UTC(2026, 0, 31);
  const shelves = readLibrary({
    shelves: [
      {
        id: "s1",
        name: "Research references",
        position: 0,
        items: [
          item({ id: "a", title: "Zebra studies", created_at: "2026-01-30T00:00:00Z" }),
          item({ id: "b", title: "Ant colonies", created_at: "2025-10-01T00:00:00Z", note_count: 2 }),
        ],
      },
      {
        id: "s2",
        name: "Fiction",
        position: 1,
        items: [
          item({ id: "c", title: "Research of dreams", added_by_name: "Bo", created_at: "2026-01-29T00:00:00Z" }),
        ],
      },
      { id: "s3", name: "Empty", position: 2, items: [] },
    ],
  });
  const view = (query: string, filter: "all" | "discussed" | "recent" = "all", sort: "newest" | "title" = "newest") =>
    libraryView(shelves, { query, filter, sort, now }).map((s) => `${s.id}:${s.items.map((i) => i.id).join("")}`);

  it.each([
    ["", "all", "newest", ["s1:ab", "s2:c", "s3:"]],
    ["", "all", "title", ["s1:ba", "s2:c", "s3:"]],
    ["research", "all", "newest", ["s1:ab", "s2:c"]],
    ["ZEBRA", "all", "newest", ["s1:a"]],
    ["bo", "all", "newest", ["s2:c"]],
    ["", "discussed", "newest", ["s1:b"]],
    ["", "recent", "newest", ["s1:a", "s2:c"]],
    ["nothing", "all", "newest", []],
  ] as const)("%j, %s, %s", (query, filter, sort, shown) => expect(view(query, filter, sort)).toEqual(shown));
});

describe("what goes on the shelf", () => {
  it.each([
    [{ name: "a.pdf", type: "application/pdf", size: 25 * 2 ** 20 }, null],
    [{ name: "a.pdf", type: "application/pdf", size: 26 * 2 ** 20 }, "That PDF is over 25MB."],
    [{ name: "a.txt", type: "text/plain", size: 10 }, "Only PDF files go on the bookshelf."],
  ])("a file %j: %s", (file, problem) => expect(pdfProblem(file)).toBe(problem));

  it.each([
    ["https://example.test/a", "https://example.test/a"],
    ["http://example.test/a", null],
    ["javascript:alert(1)", null],
    ["data:text/html,x", null],
    ["http://127.0.0.1:5173/x", "http://127.0.0.1:5173/x"],
  ])("a link %s", (raw, link) => expect(libraryLink(raw)).toBe(link));
});

describe("the library store", () => {
  let answers: Array<(shelves: Shelf[]) => void>;
  let client: LibraryClient & Record<string, ReturnType<typeof vi.fn>>;
  const shelfWith = (title: string): Shelf[] =>
    readLibrary({ shelves: [{ id: "s1", name: "S", items: [item({ id: "a", title })] }] });

  beforeEach(() => {
    resetAllStores();
    answers = [];
    client = {
      load: vi.fn(() => new Promise<Shelf[]>((resolve) => answers.push(resolve))),
      addLink: vi.fn(async () => ({})),
      addPdf: vi.fn(async () => ({})),
      rename: vi.fn(async () => ({})),
      remove: vi.fn(async () => ({})),
      addShelf: vi.fn(async () => ({})),
      move: vi.fn(async () => ({})),
      orderShelves: vi.fn(async () => ({})),
    } as never;
  });

  const threeShelves = () =>
    readLibrary({
      shelves: ["A", "B", "C"].map((name, position) => ({
        id: name,
        name,
        position,
        items: position === 0 ? [item({ id: "x" }), item({ id: "y" }), item({ id: "z" })] : [],
      })),
    });
  const loaded = async (lib: ReturnType<typeof createLibrary>) => {
    const first = lib.load("g");
    answers.shift()!(threeShelves());
    await first;
  };
  const order = (lib: ReturnType<typeof createLibrary>) =>
    lib.store
      .getState()
      .shelves.g!.map((s) => s.id)
      .join("");
  const books = (lib: ReturnType<typeof createLibrary>) =>
    lib.store
      .getState()
      .shelves.g!.map((s) => s.items.map((i) => i.id).join(""))
      .join("|");
  const refusal = () => {
    let refuse!: (e: Error) => void;
    const sent = new Promise((_, reject) => (refuse = reject));
    return { sent, refuse: () => refuse(new Error("500")) };
  };

  it("shows a new shelf order at once and puts the old one back when the service refuses it", async () => {
    const lib = createLibrary(client);
    await loaded(lib);
    const save = refusal();
    vi.mocked(client.orderShelves).mockReturnValueOnce(save.sent);
    const saving = lib.orderShelves("g", ["C", "A", "B"]);
    expect(order(lib)).toBe("CAB");
    expect(client.orderShelves).toHaveBeenCalledWith("g", ["C", "A", "B"]);
    save.refuse();
    await expect(saving).rejects.toThrow("The new order could not be saved. Try again.");
    // Restored before the read that follows a failure has answered.
    expect(order(lib)).toBe("ABC");
  });

  it("keeps a later change when an earlier order is refused after it", async () => {
    const lib = createLibrary(client);
    await loaded(lib);
    const first = refusal();
    vi.mocked(client.orderShelves).mockReturnValueOnce(first.sent);
    const saving = lib.orderShelves("g", ["C", "A", "B"]);
    await lib.move("g", "z", "A", 0);
    expect(books(lib)).toBe("|zxy|");
    first.refuse();
    await expect(saving).rejects.toThrow();
    expect(order(lib)).toBe("CAB");
    expect(books(lib)).toBe("|zxy|");
  });

  it.each([
    ["up within its shelf", "y", "A", 0, "yxz||"],
    ["to the end of its shelf", "x", "A", undefined, "yzx||"],
    ["past the end", "x", "A", 9, "yzx||"],
    ["to another shelf", "y", "B", 0, "xz|y|"],
  ] as const)("moves a book %s", async (_, id, shelf, position, shown) => {
    const lib = createLibrary(client);
    await loaded(lib);
    await lib.move("g", id, shelf, position);
    expect(books(lib)).toBe(shown);
    expect(client.move).toHaveBeenCalledWith("g", id, shelf, position);
  });

  it("discards a load that ran during a rename and reads again, so the rename is not undone", async () => {
    const lib = createLibrary(client);
    const first = lib.load("g");
    answers.shift()!(shelfWith("Old"));
    await first;
    const reading = lib.load("g");
    await lib.rename("g", "a", "New");
    expect(lib.store.getState().shelves.g![0]!.items[0]!.title).toBe("New");
    answers.shift()!(shelfWith("Old"));
    await reading;
    expect(lib.store.getState().shelves.g![0]!.items[0]!.title).toBe("New");
    await vi.waitFor(() => expect(client.load).toHaveBeenCalledTimes(3));
    answers.shift()!(shelfWith("New"));
    await vi.waitFor(() => expect(lib.store.getState().loading.g).toBe(false));
    expect(lib.store.getState().shelves.g![0]!.items[0]!.title).toBe("New");
  });

  it("refuses a 26 MB PDF and a non-https link before any request", async () => {
    const lib = createLibrary(client);
    const big = new File([new Uint8Array(26 * 2 ** 20)], "big.pdf", { type: "application/pdf" });
    await expect(lib.addPdf("g", big, null)).rejects.toThrow("That PDF is over 25MB.");
    await expect(lib.addLink("g", "javascript:alert(1)", null)).rejects.toThrow();
    expect(client.addPdf).not.toHaveBeenCalled();
    expect(client.addLink).not.toHaveBeenCalled();
    expect(client.load).not.toHaveBeenCalled();
  });
});
