import { beforeEach, describe, expect, it, vi } from "vitest";
import { ORDER_SAVE_FAILED, saveLibraryOrder, useLibraryOrderStore } from "./navigation-lists";

const mocks = vi.hoisted(() => ({ apiJson: vi.fn() }));
vi.mock("../core/api", async (original) => ({
  ...(await original<typeof import("../core/api")>()),
  apiJson: mocks.apiJson,
}));

/** A request the test answers by hand. */
function held() {
  let answer!: { resolve: () => void; reject: (e: Error) => void };
  const promise = new Promise<void>((resolve, reject) => (answer = { resolve, reject }));
  return { promise, ...answer };
}
const sentKeys = () => mocks.apiJson.mock.calls.map(([, options]) => (options as { json: { keys: string[] } }).json.keys);
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  mocks.apiJson.mockReset();
  useLibraryOrderStore.setState({ keys: ["a", "b", "c"], hasLoaded: true, notice: null });
});

describe("saving the library's order", () => {
  it("shows each order at once and sends the next only after the one before it answered", async () => {
    const first = held();
    const second = held();
    mocks.apiJson.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const one = saveLibraryOrder(["b", "a", "c"]);
    const two = saveLibraryOrder(["c", "b", "a"]);
    expect(useLibraryOrderStore.getState().keys).toEqual(["c", "b", "a"]);
    await settle();
    expect(sentKeys()).toEqual([["b", "a", "c"]]);
    first.resolve();
    await one;
    await settle();
    expect(sentKeys()).toEqual([["b", "a", "c"], ["c", "b", "a"]]);
    second.resolve();
    await two;
    expect(useLibraryOrderStore.getState().notice).toBeNull();
  });

  it("a failed save puts the order before it back with a notice, unless the order moved on since", async () => {
    mocks.apiJson.mockRejectedValueOnce(new Error("500"));
    await saveLibraryOrder(["b", "a", "c"]);
    expect(useLibraryOrderStore.getState()).toMatchObject({ keys: ["a", "b", "c"], notice: ORDER_SAVE_FAILED });

    const first = held();
    mocks.apiJson.mockReturnValueOnce(first.promise).mockResolvedValueOnce(undefined);
    const one = saveLibraryOrder(["c", "a", "b"]);
    const two = saveLibraryOrder(["b", "c", "a"]);
    first.reject(new Error("500"));
    await Promise.all([one, two]);
    expect(useLibraryOrderStore.getState().keys).toEqual(["b", "c", "a"]);
  });
});
