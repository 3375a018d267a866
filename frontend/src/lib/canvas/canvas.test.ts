import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import {
  clampZoom,
  createCanvas,
  shownItems,
  strokePath,
  zoomAround,
  type CanvasClient,
  type CanvasItem,
} from "./canvas-store";

/** A client whose writes answer only when the test says so, in any order. */
function heldClient() {
  const writes: Array<{ item: CanvasItem | string; answer: () => void; fail: () => void }> = [];
  const hold = (item: CanvasItem | string) =>
    new Promise<unknown>((resolve, reject) =>
      writes.push({ item: structuredClone(item), answer: () => resolve({}), fail: () => reject(new Error("500")) }),
    );
  const client: CanvasClient = {
    load: vi.fn(async () => []),
    put: vi.fn((_c, _ch, item) => hold(item)),
    remove: vi.fn((_c, _ch, id) => hold(id)),
  };
  return { client, writes };
}

const texts = (canvas: ReturnType<typeof createCanvas>) =>
  shownItems(canvas.store.getState().boards["g/ch"]).map((i) => i.data.text);
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("canvas changes", () => {
  beforeEach(() => resetAllStores());

  it("keeps a newer change on screen when the older write answers, and sends it only after that answer", async () => {
    const { client, writes } = heldClient();
    const canvas = createCanvas(client, () => "s1");
    canvas.add("g", "ch", "sticky", { text: "one", x: 0, y: 0 }, "u1");
    void canvas.patch("g", "ch", "s1", { text: "two" });
    void canvas.patch("g", "ch", "s1", { text: "three" });
    expect(texts(canvas)).toEqual(["three"]);
    // One write in flight: the later changes wait for it.
    expect(writes).toHaveLength(1);
    writes[0]!.answer();
    await settle();
    expect(texts(canvas)).toEqual(["three"]);
    // The waiting changes go together, as one write of the newest state.
    expect(writes.map((w) => (w.item as CanvasItem).data.text)).toEqual(["one", "three"]);
    writes[1]!.answer();
    await settle();
    expect(canvas.store.getState().boards["g/ch"]!.pending).toEqual({});
    expect(texts(canvas)).toEqual(["three"]);
  });

  it("a patch merges one level deep over the service's copy, and a member's change under it shows through", async () => {
    const { client, writes } = heldClient();
    const canvas = createCanvas(client);
    vi.mocked(client.load).mockResolvedValueOnce([
      {
        id: "t",
        kind: "text",
        data: { text: "hi", box: { w: 100, h: 40 }, colour: "ink" },
        position: 0,
        created_by: null,
        updated_at: null,
      },
    ]);
    await canvas.load("g", "ch");
    void canvas.patch("g", "ch", "t", { box: { w: 200 } });
    vi.mocked(client.load).mockResolvedValueOnce([
      {
        id: "t",
        kind: "text",
        data: { text: "hello", box: { w: 100, h: 40 }, colour: "ink" },
        position: 0,
        created_by: null,
        updated_at: null,
      },
    ]);
    await canvas.load("g", "ch");
    const [shown] = shownItems(canvas.store.getState().boards["g/ch"]);
    expect(shown!.data).toEqual({ text: "hello", box: { w: 200, h: 40 }, colour: "ink" });
    expect((writes[0]!.item as CanvasItem).data.box).toEqual({ w: 200, h: 40 });
  });

  it("new items stack on top; a delete hides at once and a refused one comes back with the service's copy", async () => {
    const { client, writes } = heldClient();
    let n = 0;
    const canvas = createCanvas(client, () => `i${++n}`);
    canvas.add("g", "ch", "sticky", { text: "a" }, null);
    canvas.add("g", "ch", "sticky", { text: "b" }, null);
    expect(shownItems(canvas.store.getState().boards["g/ch"]).map((i) => [i.id, i.position])).toEqual([
      ["i1", 0],
      ["i2", 1],
    ]);
    writes.forEach((w) => w.answer());
    await settle();
    void canvas.remove("g", "ch", "i1");
    expect(texts(canvas)).toEqual(["b"]);
    vi.mocked(client.load).mockResolvedValueOnce([
      { id: "i1", kind: "sticky", data: { text: "a" }, position: 0, created_by: null, updated_at: null },
      { id: "i2", kind: "sticky", data: { text: "b" }, position: 1, created_by: null, updated_at: null },
    ]);
    writes[2]!.fail();
    await vi.waitFor(() => expect(texts(canvas)).toEqual(["a", "b"]));
    expect(canvas.store.getState().boards["g/ch"]!.saveError).toBe("That change to the canvas did not save.");
  });
});

describe("the canvas view", () => {
  it.each([
    [1, 0.1, 0.25],
    [1, 10, 4],
    [0.3, 0.5, 0.25],
    [2, 1.5, 3],
  ])("zoom %d by %d gives %d", (zoom, factor, shown) =>
    expect(zoomAround({ x: 0, y: 0, zoom }, factor, { x: 0, y: 0 }).zoom).toBeCloseTo(shown),
  );

  it("keeps the point under the pointer where it was", () => {
    const view = zoomAround({ x: 10, y: 20, zoom: 1 }, 2, { x: 110, y: 120 });
    // Board point (100, 100) sat under (110, 120) and still does.
    expect([view.x + 100 * view.zoom, view.y + 100 * view.zoom]).toEqual([110, 120]);
    expect(clampZoom(Number.POSITIVE_INFINITY)).toBe(4);
  });

  it.each([
    [[], ""],
    [[1.04, 2.06], "M1 2.1L1 2.1"],
    [[0, 0, 10, 10, 20, 0], "M0 0Q10 10 15 5L20 0"],
    [[0, 0, 10, 0, 20, 0, 30, 0.333], "M0 0Q10 0 15 0Q20 0 25 0.2L30 0.3"],
  ])("draws %j as %s", (points, path) => expect(strokePath(points)).toBe(path));
});
