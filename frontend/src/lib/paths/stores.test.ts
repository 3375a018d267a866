import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import { keptList } from "../stores/local-cache";
import type { PathDetail } from "./records";
import { pathDetailStore, pathListStore, prefetchPathDetail, refreshPathDetail } from "./stores";

let answer: (path: string) => Response;
const asked: string[] = [];

beforeEach(() => {
  asked.length = 0;
  localStorage.clear();
  localStorage.setItem("orrivale_user_id", "u1");
  resetAllStores();
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => {
      const path = new URL(String(input), window.location.href).pathname;
      asked.push(path);
      return answer(path);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const detail = (id: string, title = "Cello"): PathDetail => ({
  path: { id, goal_text: "learn cello", display_title: title, status: "active", outline: [] },
  checkpoints: [{ id: "c1", kind: "opening", title: "Preface", batch_index: 0, order_index: 0 }],
});

describe("pathListStore", () => {
  it("shows the kept snapshot until the service answers, then keeps the answer as the snapshot", async () => {
    const kept = keptList("paths", 300_000);
    kept.write([{ id: "old", goal_text: "Old path" }]);
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    answer = () => Response.json({ paths: [{ id: "new", goal_text: "New path" }] });
    vi.mocked(fetch).mockImplementationOnce(async () => {
      await held;
      return answer("/api/lp4/paths");
    });
    const load = pathListStore.ensureLoaded();
    expect(pathListStore.useStore.getState().items.map((p) => p.id)).toEqual(["old"]);
    release();
    await load;
    expect(pathListStore.useStore.getState().items.map((p) => p.id)).toEqual(["new"]);
    expect(kept.read()).toEqual([{ id: "new", goal_text: "New path" }]);
  });

  it("keeps the items it had when a load fails, with its error text", async () => {
    answer = () => Response.json({ paths: [{ id: "a" }] });
    await pathListStore.ensureLoaded();
    answer = () => Response.json({ detail: "down" }, { status: 500 });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await pathListStore.refresh();
    errors.mockRestore();
    expect(pathListStore.useStore.getState()).toMatchObject({ items: [{ id: "a" }], error: "Failed to load v4 paths" });
  });
});

describe("pathDetailStore", () => {
  it("puts by path id, merges into the path record only, and drops", () => {
    const { put, patchPath, drop } = pathDetailStore.getState();
    put(detail("p1"));
    patchPath("p1", { display_title: "Viola", reworking: true });
    patchPath("absent", { display_title: "x" });
    const held = pathDetailStore.getState().byId;
    expect(Object.keys(held)).toEqual(["p1"]);
    expect(held.p1!.path).toMatchObject({
      id: "p1",
      goal_text: "learn cello",
      display_title: "Viola",
      reworking: true,
    });
    expect(held.p1!.checkpoints).toHaveLength(1);
    drop("p1");
    expect(pathDetailStore.getState().byId).toEqual({});
  });

  it("a path the service no longer has leaves the store", async () => {
    pathDetailStore.getState().put(detail("p1"));
    answer = () => Response.json({ detail: "Not Found" }, { status: 404 });
    await expect(refreshPathDetail("p1")).resolves.toBeNull();
    expect(pathDetailStore.getState().byId).toEqual({});
  });

  it("pointing at a card loads the path once per page, and again for the next user", async () => {
    answer = (path) => Response.json(detail(decodeURIComponent(path.split("/").pop()!)));
    prefetchPathDetail("p/1");
    prefetchPathDetail("p/1");
    await vi.waitFor(() => expect(pathDetailStore.getState().byId["p/1"]).toBeDefined());
    prefetchPathDetail("p/1");
    expect(asked).toEqual(["/api/lp4/paths/p%2F1"]);
    resetAllStores();
    prefetchPathDetail("p/1");
    await vi.waitFor(() => expect(asked).toHaveLength(2));
  });
});
