import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, openFixture, startFake, useBrowserSuite, waitFor, withShell, type ShellShim } from "./harness";

let page: Page;

useBrowserSuite();

// Token-shaped strings are put together here so no literal token sits in the sources.
const token = (name: string) => ["tok", name, "0123456789abcdef"].join("_");

/** Runs `apiFetch` calls in the page; each result is the status and body text one caller read. */
async function fetchAll(calls: Array<{ path: string; options?: Record<string, unknown> }>) {
  return page.evaluate(async (list) => {
    const { apiFetch } = window.__orr.api as typeof import("../src/lib/core/api");
    return Promise.all(
      list.map(async ({ path, options }) => {
        // A signal cannot cross into the page, so `withSignal` asks for one made there.
        const { withSignal, ...rest } = (options ?? {}) as Record<string, unknown>;
        const response = await apiFetch(path, withSignal ? { ...rest, signal: new AbortController().signal } : rest);
        return { status: response.status, body: await response.text() };
      }),
    );
  }, calls);
}

describe("shared identical reads", () => {
  beforeEach(async () => {
    let n = 0;
    fake.on("*", "/api/items", () => ({ json: { n: ++n }, delayMs: 150 }));
    page = await context.newPage();
    await openFixture(page, fake);
  });

  it("two identical GETs reach the service once and both callers read the body", async () => {
    const results = await fetchAll([{ path: "/api/items" }, { path: "/api/items" }]);
    expect(results).toEqual([
      { status: 200, body: '{"n":1}' },
      { status: 200, body: '{"n":1}' },
    ]);
    expect(fake.requests("GET", "/api/items")).toHaveLength(1);
  });

  it.each([
    { name: "different Authorization", second: { headers: { Authorization: "Bearer other" } } },
    { name: "different redirectOn401", second: { redirectOn401: false } },
    { name: "a POST", first: { method: "POST" }, second: { method: "POST" } },
    { name: "a GET with a signal", first: { withSignal: true }, second: { withSignal: true } },
    {
      name: "an event-stream GET",
      first: { headers: { Accept: "text/event-stream" } },
      second: { headers: { Accept: "text/event-stream" } },
    },
  ])("$name reaches the service twice", async ({ first, second }) => {
    await fetchAll([
      { path: "/api/items", options: first },
      { path: "/api/items", options: second },
    ]);
    expect(fake.requests(undefined, "/api/items")).toHaveLength(2);
  });

  it("a later identical GET goes to the service again (no cache)", async () => {
    await fetchAll([{ path: "/api/items" }]);
    await fetchAll([{ path: "/api/items" }]);
    expect(fake.requests("GET", "/api/items")).toHaveLength(2);
  });
});

describe("requests carry the session", () => {
  it("sends the stored token as a bearer header, with credentials, to the configured backend", async () => {
    fake.on("GET", "/api/me", { json: {} });
    page = await context.newPage();
    await openFixture(page, fake);
    const stored = token("stored");
    await page.evaluate(
      (t) => (window.__orr.api as typeof import("../src/lib/core/api")).setStoredSessionToken(t),
      stored,
    );
    await fetchAll([{ path: "/api/me" }]);
    const [request] = fake.requests("GET", "/api/me");
    expect(request?.headers.authorization).toBe(`Bearer ${stored}`);
    const key = await page.evaluate(() =>
      Object.keys(localStorage).filter((k) => k.startsWith("orrivale_session_token")),
    );
    expect(key).toEqual([`orrivale_session_token:${fake.origin}`]);
  });
});

describe("a 401 and the shell's token", () => {
  let shell: ShellShim;
  const used = token("used");
  const fresh = token("fresh");

  async function openWith(answer: string | null) {
    shell = await withShell(context, { answers: { get_session_token: () => answer } });
    page = await context.newPage();
    await openFixture(page, fake);
    await page.evaluate(
      (t) => (window.__orr.api as typeof import("../src/lib/core/api")).setStoredSessionToken(t),
      used,
    );
  }

  it("a different token gives exactly one resend whose answer is returned even when 401 again", async () => {
    fake.on("GET", "/api/thing", { status: 401, json: { detail: "no" } });
    await openWith(fresh);
    const [result] = await fetchAll([{ path: "/api/thing" }]);
    expect(result?.status).toBe(401);
    const sent = fake.requests("GET", "/api/thing").map((r) => r.headers.authorization);
    expect(sent).toEqual([`Bearer ${used}`, `Bearer ${fresh}`]);
    expect(shell.calls("get_session_token").map((c) => c.args)).toEqual([{ url: fake.origin }]);
    const stored = await page.evaluate((k) => localStorage.getItem(k), `orrivale_session_token:${fake.origin}`);
    expect(stored).toBe(fresh);
  });

  it("the resend's success is what the caller gets", async () => {
    fake.on("GET", "/api/thing", (req) =>
      req.headers.authorization === `Bearer ${fresh}` ? { json: { ok: true } } : { status: 401 },
    );
    await openWith(fresh);
    const [result] = await fetchAll([{ path: "/api/thing" }]);
    expect(result).toEqual({ status: 200, body: '{"ok":true}' });
  });

  it.each([
    { name: "the same token", answer: used },
    { name: "no token", answer: null },
  ])("$name gives no resend", async ({ answer }) => {
    fake.on("GET", "/api/thing", { status: 401 });
    await openWith(answer);
    await fetchAll([{ path: "/api/thing" }]);
    expect(fake.requests("GET", "/api/thing")).toHaveLength(1);
    expect(shell.calls("get_session_token")).toHaveLength(1);
  });

  it("a lift the shell fails is a console warning, and the 401 comes back", async () => {
    fake.on("GET", "/api/thing", { status: 401 });
    shell = await withShell(context, {
      answers: {
        get_session_token: () => {
          throw "the cookie store is locked";
        },
      },
    });
    page = await context.newPage();
    const warnings: string[] = [];
    page.on("console", (m) => m.type() === "warning" && warnings.push(m.text()));
    await openFixture(page, fake);
    const [result] = await fetchAll([{ path: "/api/thing" }]);
    expect(result?.status).toBe(401);
    expect(warnings).toEqual(["[apiFetch] Failed to lift the session token: the cookie store is locked"]);
  });

  it("outside the shell a 401 comes back at once and no command is sent", async () => {
    fake.on("GET", "/api/thing", { status: 401 });
    page = await context.newPage();
    await openFixture(page, fake);
    const inShell = await page.evaluate(() =>
      (window.__orr.bridge as typeof import("../src/lib/core/bridge")).isDesktopShell(),
    );
    expect(inShell).toBe(false);
    const [result] = await fetchAll([{ path: "/api/thing" }]);
    expect(result?.status).toBe(401);
    expect(fake.requests("GET", "/api/thing")).toHaveLength(1);
  });
});

describe("the boot gate", () => {
  it("holds a waiting GET until 2,000 ms while an opening GET goes at once", async () => {
    fake
      .on("GET", "/api/held", { json: {} })
      .on("GET", "/api/opening", { json: {} })
      .on("GET", "/api/stream", { json: {} });
    page = await context.newPage();
    await page.clock.install({ time: new Date("2026-12-26T10:00:00Z") });
    await openFixture(page, fake);
    // Stop the page's clock so only runFor moves it.
    await page.clock.pauseAt(new Date("2026-12-26T10:10:00Z"));
    await page.evaluate(() => {
      const api = window.__orr.api as typeof import("../src/lib/core/api");
      api.holdBootGate(new Promise(() => {}));
      void api.apiFetch("/api/held");
      void api.apiFetch("/api/opening", { opening: true });
      void api.apiFetch("/api/held", { method: "POST" });
      void api.apiFetch("/api/stream", { headers: { Accept: "text/event-stream" } });
    });
    await waitFor(() => fake.requests("GET", "/api/opening").length === 1);
    // Nor is an event stream.
    await waitFor(() => fake.requests("GET", "/api/stream").length === 1);
    // The POST is not held either.
    await waitFor(() => fake.requests("POST", "/api/held").length === 1);
    await page.clock.runFor(1_990);
    await new Promise((r) => setTimeout(r, 200));
    expect(fake.requests("GET", "/api/held")).toHaveLength(0);
    await page.clock.runFor(20);
    await waitFor(() => fake.requests("GET", "/api/held").length === 1);
  });
});

describe("apiJson errors", () => {
  beforeEach(async () => {
    page = await context.newPage();
    await openFixture(page, fake);
  });

  async function jsonOutcome(path: string) {
    return page.evaluate(async (p) => {
      const { apiJson } = window.__orr.api as typeof import("../src/lib/core/api");
      try {
        return { value: (await apiJson(p)) ?? "undefined" };
      } catch (error) {
        const e = error as { name: string; status: number; message: string };
        return { name: e.name, status: e.status, message: e.message };
      }
    }, path);
  }

  it.each([
    {
      name: "a 422 list detail",
      answer: {
        status: 422,
        json: {
          detail: [
            { loc: ["body", "email"], msg: "value is not a valid email" },
            { loc: ["body"], msg: "field required" },
          ],
        },
      },
      expected: { name: "ApiError", status: 422, message: "email: value is not a valid email · field required" },
    },
    {
      name: "a plain-text 500",
      answer: { status: 500, body: "upstream exploded", headers: { "Content-Type": "text/plain" } },
      expected: { name: "ApiError", status: 500, message: "upstream exploded" },
    },
    {
      name: "a JSON 503 without detail",
      answer: { status: 503, statusText: "Service Unavailable", json: { error: "busy" } },
      expected: { name: "ApiError", status: 503, message: "Service Unavailable" },
    },
  ])("$name", async ({ answer, expected }) => {
    fake.on("GET", "/api/err", answer);
    expect(await jsonOutcome("/api/err")).toEqual(expected);
  });

  it("a 204 yields undefined without reading the body", async () => {
    // A body that is not JSON: reading it would throw.
    fake.on("GET", "/api/none", { status: 204 });
    expect(await jsonOutcome("/api/none")).toEqual({ value: "undefined" });
    const readCalled = await page.evaluate(async () => {
      const { apiJson } = window.__orr.api as typeof import("../src/lib/core/api");
      let read = false;
      const original = Response.prototype.text;
      Response.prototype.text = function () {
        read = true;
        return original.call(this);
      };
      Response.prototype.json = function () {
        read = true;
        return Promise.reject(new Error("read"));
      };
      try {
        await apiJson("/api/none");
      } finally {
        Response.prototype.text = original;
      }
      return read;
    });
    expect(readCalled).toBe(false);
  });
});

describe("path segments", () => {
  it.each([
    { id: "..%2Fadmin", raw: "/api/auth/user/..%252Fadmin" },
    { id: "../admin", raw: "/api/auth/user/..%2Fadmin" },
    { id: "a b?c#d", raw: "/api/auth/user/a%20b%3Fc%23d" },
  ])("the id $id stays one segment of the user endpoint", async ({ id, raw }) => {
    fake.on("GET", /^\/api\/auth\/user\//, { json: {} });
    page = await context.newPage();
    await openFixture(page, fake);
    await page.evaluate(async (value) => {
      const { apiFetch, apiPath } = window.__orr.api as typeof import("../src/lib/core/api");
      await apiFetch(apiPath`/api/auth/user/${value}`);
    }, id);
    const seen = fake.apiRequests().map((r) => r.rawPath);
    expect(seen).toEqual([raw]);
  });
});

describe("the visible-loading probe", () => {
  it.each([
    {
      name: "a pending marker on screen",
      html: '<div data-boot-pending style="width:10px;height:10px"></div>',
      loading: true,
    },
    {
      name: "the loading figure on screen",
      html: '<div data-component="PellochLoading" style="width:10px;height:10px"></div>',
      loading: true,
    },
    { name: "a hidden marker", html: '<div data-boot-pending style="display:none"></div>', loading: false },
    {
      name: "a marker inside an inert region",
      html: '<div inert><div data-boot-pending style="width:10px;height:10px"></div></div>',
      loading: false,
    },
    {
      name: "a marker inside the excluded element",
      html: '<div id="curtain"><div data-boot-pending style="width:10px;height:10px"></div></div>',
      loading: false,
    },
  ])("$name: loading $loading", async ({ html, loading }) => {
    page = await context.newPage();
    await openFixture(page, fake);
    const seen = await page.evaluate((markup) => {
      const host = document.createElement("section");
      host.innerHTML = markup;
      document.body.appendChild(host);
      const { hasVisibleLoading } = window.__orr.readiness as typeof import("../src/lib/core/readiness");
      return hasVisibleLoading(document.getElementById("curtain"));
    }, html);
    expect(seen).toBe(loading);
  });

  it("the watcher reports again only after the document changed", async () => {
    page = await context.newPage();
    await openFixture(page, fake);
    const reports = await page.evaluate(async () => {
      const { watchVisibleLoading } = window.__orr.readiness as typeof import("../src/lib/core/readiness");
      const seen: boolean[] = [];
      const marker = document.createElement("div");
      marker.style.cssText = "width:10px;height:10px";
      marker.setAttribute("data-boot-pending", "");
      document.body.appendChild(marker);
      const stop = watchVisibleLoading((loading) => seen.push(loading));
      await new Promise((r) => setTimeout(r, 50));
      marker.removeAttribute("data-boot-pending");
      await new Promise((r) => setTimeout(r, 50));
      stop();
      marker.setAttribute("data-boot-pending", "");
      await new Promise((r) => setTimeout(r, 50));
      return seen;
    });
    expect(reports).toEqual([true, false]);
  });
});

describe("a backend on another origin", () => {
  it("sends credentialed requests with the bearer header through the CORS preflight", async () => {
    const api = await startFake();
    try {
      fake.setConfig({ VITE_BACKEND_URL: api.origin });
      api.on("POST", "/api/things", (req) => ({ status: 201, json: { got: req.json } }));
      page = await context.newPage();
      await openFixture(page, fake);
      const stored = token("cross");
      const result = await page.evaluate(async (t) => {
        const a = window.__orr.api as typeof import("../src/lib/core/api");
        a.setStoredSessionToken(t);
        // Cookies of 127.0.0.1 belong to every port, so the service's origin would see it.
        document.cookie = "orr_probe=1; path=/";
        return a.apiJson("/api/things", { method: "POST", json: { n: 1 } });
      }, stored);
      expect(result).toEqual({ got: { n: 1 } });
      const [sent] = api.requests("POST", "/api/things");
      expect(sent?.headers.authorization).toBe(`Bearer ${stored}`);
      expect(sent?.headers.cookie).toBe("orr_probe=1");
      expect(sent?.headers.origin).toBe(fake.origin);
      // The token is kept under the backend's origin, not the page's.
      const keys = await page.evaluate(() =>
        Object.keys(localStorage).filter((k) => k.startsWith("orrivale_session_token")),
      );
      expect(keys).toEqual([`orrivale_session_token:${api.origin}`]);
    } finally {
      fake.setConfig({});
      await api.close();
    }
  });
});

describe("a request to an origin other than the service", () => {
  it("carries neither the token nor cookies, and its 401 asks the shell for nothing", async () => {
    const media = await startFake();
    try {
      media.on("GET", "/api/media/1.png", { status: 401 });
      const shell = await withShell(context, { answers: { get_session_token: () => token("lifted") } });
      page = await context.newPage();
      await openFixture(page, fake);
      const stored = token("mine");
      const status = await page.evaluate(
        async ([t, url]) => {
          const a = window.__orr.api as typeof import("../src/lib/core/api");
          a.setStoredSessionToken(t);
          document.cookie = "orr_probe=1; path=/";
          return (await a.apiFetch(url)).status;
        },
        [stored, `${media.origin}/api/media/1.png`] as const,
      );
      expect(status).toBe(401);
      const [sent] = media.requests("GET", "/api/media/1.png");
      expect(sent?.headers.authorization).toBeUndefined();
      expect(sent?.headers.cookie).toBeUndefined();
      expect(media.requests("GET", "/api/media/1.png")).toHaveLength(1);
      expect(shell.calls("get_session_token")).toEqual([]);
    } finally {
      await media.close();
    }
  });
});
