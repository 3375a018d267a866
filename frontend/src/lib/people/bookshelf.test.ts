import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

describe("the bookshelf client", () => {
  let answers: Response[];
  const calls: Array<[string, string, unknown]> = [];
  beforeEach(() => {
    vi.resetModules();
    calls.length = 0;
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push([
          init.method ?? "GET",
          new URL(String(url)).pathname,
          init.body ? JSON.parse(String(init.body)) : null,
        ]);
        return answers.shift() ?? new Response(null, { status: 204 });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it("reads the book colours once per page, and again after a failure", async () => {
    const { bookHues } = await import("./bookshelf");
    answers = [
      new Response(JSON.stringify({ detail: "Busy" }), { status: 503 }),
      Response.json({ hues: { b1: "#aa3300", b2: 7 } }),
    ];
    await expect(bookHues()).rejects.toThrow("Busy");
    expect(await bookHues()).toEqual({ b1: "#aa3300" });
    expect(await bookHues()).toEqual({ b1: "#aa3300" });
    expect(calls.filter(([, path]) => path === "/api/profile-shelves/book-hues")).toHaveLength(2);
  });

  it("sends each change to its address with its path segments encoded", async () => {
    const shelf = await import("./bookshelf");
    answers = [];
    await shelf.placeBook("b/1", "s 2", 3);
    await shelf.orderShelves(["s2", "s1"]);
    await shelf.drawJacket("w?1");
    expect(calls).toEqual([
      ["PUT", "/api/profile-shelves/books/b%2F1", { shelf_id: "s 2", position: 3 }],
      ["PUT", "/api/profile-shelves/order", { shelf_ids: ["s2", "s1"] }],
      ["POST", "/api/profile-shelves/wishlist/w%3F1/jacket", {}],
    ]);
  });
});
