import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import {
  ensureAnalyses,
  ensureCapturesLoaded,
  refreshOneCapture,
  removeCapture,
  tagCaptures,
  useCapturesStore,
} from "./store";

let answer: (method: string, path: string) => Response;
const asked: string[] = [];

beforeEach(() => {
  asked.length = 0;
  resetAllStores();
  answer = (_method, path) =>
    path === "/api/captures/waypoints"
      ? Response.json({ waypoints: ["ML"] })
      : Response.json([{ id: "a", waypoints: ["ML"] }]);
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const path = new URL(String(input), window.location.href).pathname;
      const method = (init?.method ?? "GET").toUpperCase();
      asked.push(`${method} ${path}`);
      return answer(method, path);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

describe("the bookmark store", () => {
  it("ignores a processed bookmark before its first load, and reads it again after", async () => {
    await refreshOneCapture("a");
    expect(asked).toEqual([]);
    await ensureCapturesLoaded();
    answer = () => Response.json({ id: "a", title: "Processed", waypoints: [] });
    await refreshOneCapture("a");
    expect(asked.at(-1)).toBe("GET /api/captures/a");
    expect(useCapturesStore.getState().items.map((c) => [c.id, c.title])).toEqual([["a", "Processed"]]);
  });

  it("drops a list that arrives after the signed-in user changed", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    vi.mocked(fetch).mockImplementationOnce(async () => {
      await held;
      return Response.json([{ id: "someone-else" }]);
    });
    const load = ensureCapturesLoaded();
    resetAllStores();
    release();
    await load;
    expect(useCapturesStore.getState()).toMatchObject({ items: [], hasLoaded: false });
  });

  it("keeps a bookmark the service refused to delete", async () => {
    await ensureCapturesLoaded();
    answer = () => new Response("no", { status: 500 });
    expect(await removeCapture("a")).toBe(false);
    expect(useCapturesStore.getState().items.map((c) => c.id)).toEqual(["a"]);
    answer = () => Response.json({ ok: true });
    expect(await removeCapture("a")).toBe(true);
    expect(useCapturesStore.getState().items).toEqual([]);
  });

  it("tags bookmarks once whatever the spelling, and reads analyses once for concurrent callers", async () => {
    await ensureCapturesLoaded();
    tagCaptures(["a"], "  ml ");
    tagCaptures(["a"], "Deep  Learning");
    expect(useCapturesStore.getState().items[0]!.waypoints).toEqual(["ML", "deep learning"]);
    expect(useCapturesStore.getState().waypoints).toEqual(["ML", "deep learning"]);
    answer = () => Response.json({ analyses: [{ url: "https://example.org", hook: "Short" }] });
    const [one, two] = await Promise.all([ensureAnalyses("a"), ensureAnalyses("a")]);
    expect(one).toBe(two);
    expect(asked.filter((a) => a.endsWith("/analyses"))).toHaveLength(1);
    expect(one[0]).toMatchObject({ hook: "Short", success: true });
  });
});
