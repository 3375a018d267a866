import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { encodePathSegment } from "./api-path";
import { errorMessageOf, formatErrorDetail } from "./api-error";
import { bootGate, chainBootGate, holdBootGate } from "./boot-gate";
import { resolveAppOrigin, resolveBackendBase, resolveEnvironment } from "./config";
import { classifyLink, inAppPath, serviceUrl } from "./links";
import { splitUploadProgress } from "./upload";

describe("formatErrorDetail", () => {
  it.each([
    { name: "a string", detail: "Email taken", text: "Email taken" },
    { name: "an empty string", detail: "", text: undefined },
    {
      name: "field items, the last field other than body, a bare message",
      detail: [
        { loc: ["body", "email"], msg: "bad email" },
        { loc: ["body"], msg: "missing" },
      ],
      text: "email: bad email · missing",
    },
    {
      name: "the last string of loc wins over numbers",
      detail: [{ loc: ["body", "items", 0, "name"], msg: "short" }],
      text: "name: short",
    },
    {
      name: "string items as they are, other items dropped",
      detail: ["first", 42, { msg: 7 }, "second"],
      text: "first · second",
    },
    { name: "a list with nothing usable", detail: [1, null], text: undefined },
    { name: "an object", detail: { msg: "x" }, text: undefined },
  ])("$name", ({ detail, text }) => {
    expect(formatErrorDetail(detail)).toBe(text);
  });

  it.each([
    { name: "JSON detail", body: '{"detail":"Nope"}', text: "Nope" },
    { name: "JSON without detail", body: '{"error":"x"}', text: "Teapot" },
    { name: "plain text", body: "gateway down", text: "gateway down" },
    { name: "empty body", body: "", text: "Teapot" },
  ])("error message from $name", async ({ body, text }) => {
    const response = new Response(body, { status: 418, statusText: "Teapot" });
    expect(await errorMessageOf(response)).toBe(text);
  });
});

describe("encodePathSegment", () => {
  it.each([
    ["abc", "abc"],
    ["a/b", "a%2Fb"],
    ["..%2Fadmin", "..%252Fadmin"],
    ["%2e%2e", "%252e%252e"],
    [42, "42"],
  ])("%s becomes %s", (value, encoded) => {
    expect(encodePathSegment(value)).toBe(encoded);
  });

  it.each(["", ".", ".."])("refuses %j, which would change the endpoint", (value) => {
    expect(() => encodePathSegment(value)).toThrow(/Invalid path segment/);
  });
});

describe("configuration", () => {
  const at = (href: string) => {
    const u = new URL(href);
    return { protocol: u.protocol, host: u.host, hostname: u.hostname, port: u.port, origin: u.origin };
  };

  it.each([
    { raw: undefined, base: "https://api.orrivale.com" },
    { raw: "   ", base: "https://api.orrivale.com" },
    { raw: " http://127.0.0.1:9 ", base: "http://127.0.0.1:9" },
  ])("backend base from $raw", ({ raw, base }) => {
    expect(resolveBackendBase(raw)).toBe(base);
  });

  it.each([
    { raw: undefined, page: "http://localhost:5173/", origin: "https://app.orrivale.com" },
    { raw: "https://x.test///", page: "http://localhost:5173/", origin: "https://x.test" },
    { raw: "", page: "https://www.orrivale.com:8443/", origin: "https://app.orrivale.com:8443" },
    { raw: "", page: "http://localhost:5173/a", origin: "http://localhost:5173" },
    { raw: "", page: "orrivale://localhost/index.html", origin: "https://app.orrivale.com" },
  ])("app origin from $raw on $page", ({ raw, page, origin }) => {
    expect(resolveAppOrigin(raw, at(page))).toBe(origin);
  });

  it.each([
    { raw: undefined, page: "http://localhost/", env: "production" },
    { raw: " Staging ", page: "http://localhost/", env: "staging" },
    { raw: "qa", page: "https://staging.orrivale.com/", env: "staging" },
    { raw: "qa", page: "orrivale://localhost/index.html", env: "production" },
    { raw: "qa", page: "https://app.orrivale.com/", env: "production" },
    { raw: "qa", page: "http://localhost:5173/", env: "development" },
  ])("environment $raw on $page", ({ raw, page, env }) => {
    expect(resolveEnvironment(raw, at(page))).toBe(env);
  });
});

describe("classifyLink", () => {
  const web = { origin: "https://app.orrivale.com", protocol: "https:" };
  const shell = { origin: "orrivale://localhost", protocol: "orrivale:" };
  const publicOrigin = "https://app.orrivale.com";

  it.each([
    { href: "#top", page: web, kind: { kind: "anchor" } },
    { href: "/chat/1?x=2#m", page: web, kind: { kind: "in-app", path: "/chat/1?x=2#m" } },
    { href: "https://app.orrivale.com/social/4?a=1", page: web, kind: { kind: "in-app", path: "/social/4?a=1" } },
    { href: "https://app.orrivale.com/terms.html", page: web, kind: { kind: "external" } },
    { href: "/privacy.html", page: web, kind: { kind: "external" } },
    { href: "https://example.org/", page: web, kind: { kind: "external" } },
    { href: "//example.org/x", page: web, kind: { kind: "external" } },
    { href: "/\\example.org/x", page: web, kind: { kind: "refused" } },
    { href: "/\t/example.org/x", page: web, kind: { kind: "refused" } },
    { href: "mailto:a@b.c", page: web, kind: { kind: "external" } },
    { href: "https://app.orrivale.com/chat", page: shell, kind: { kind: "in-app", path: "/chat" } },
    { href: "https://app.orrivale.com/privacy.html", page: shell, kind: { kind: "external" } },
    { href: "https://example.org/", page: shell, kind: { kind: "external" } },
    { href: "tel:+441234", page: web, kind: { kind: "external" } },
    // Refused: schemes that are no web, mail or phone address, and paths that parse as another host.
    ...[
      "data:text/html,<b>x</b>",
      "vbscript:msgbox(1)",
      "file:///etc/passwd",
      "blob:https://x.test/1",
      "javascript:alert(1)",
    ].map((href) => ({ href, page: web, kind: { kind: "refused" } })),
    ...["/\\evil.example/x", "/\t/evil.example", "https://app.orrivale.com/\\x", "\\\\evil.example"].map((href) => ({
      href,
      page: web,
      kind: { kind: "refused" },
    })),
  ])("$href on $page.protocol", ({ href, page, kind }) => {
    expect(classifyLink(href, page, publicOrigin)).toEqual(kind);
  });
});

describe("splitUploadProgress", () => {
  it("spreads the overall fraction over the files in order and reports only changes", () => {
    const reports: number[][] = [];
    const progress = splitUploadProgress([100, 0, 300], (f) => reports.push(f));
    progress(0);
    progress(0.001);
    progress(0.25);
    progress(0.5);
    progress(1);
    expect(reports).toEqual([
      [0, 1, 0],
      [1, 1, 0],
      [1, 1, 0.34],
      [1, 1, 1],
    ]);
  });
});

describe("boot gate", () => {
  afterEach(() => vi.useRealTimers());

  it("a gate that never settles opens after 2,000 ms and empties the slot", async () => {
    vi.useFakeTimers();
    let open = false;
    void holdBootGate(new Promise(() => {})).then(() => (open = true));
    await vi.advanceTimersByTimeAsync(1_999);
    expect(open).toBe(false);
    expect(bootGate()).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(open).toBe(true);
    expect(bootGate()).toBeNull();
  });

  it("a chained gate also waits for a gate held while its promise ran", async () => {
    vi.useFakeTimers();
    let finishChunk!: () => void;
    let finishScreen!: () => void;
    let open = false;
    void chainBootGate(new Promise<void>((r) => (finishChunk = r))).then(() => (open = true));
    const screenReads = new Promise<void>((r) => (finishScreen = r));
    // The screen that the chunk opened holds its own gate before the chunk promise settles.
    void holdBootGate(screenReads);
    finishChunk();
    await vi.advanceTimersByTimeAsync(100);
    expect(open).toBe(false);
    finishScreen();
    await vi.advanceTimersByTimeAsync(0);
    expect(open).toBe(true);
  });
});

describe("token store", () => {
  const other = "orrivale_session_token:https://other.test";

  beforeEach(() => {
    vi.resetModules();
    localStorage.clear();
    window.__ORRIVALE_CONFIG__ = { VITE_BACKEND_URL: " http://127.0.0.1:9/api-root/ " };
  });
  afterEach(() => {
    delete window.__ORRIVALE_CONFIG__;
    localStorage.clear();
  });

  it.each([
    { base: "https://api.test/v1/", key: "https://api.test" },
    { base: "not a url", key: "not a url" },
    { base: "", key: "same-origin" },
  ])("keys the token of $base by $key", async ({ base, key }) => {
    const { backendOriginKey } = await import("./config");
    expect(backendOriginKey(base)).toBe(key);
  });

  it("drops the legacy key at load, reads this backend's token, and leaves other backends' tokens alone", async () => {
    localStorage.setItem("orrivale_session_token", "legacy-token");
    localStorage.setItem("orrivale_session_token:http://127.0.0.1:9", "stored-token");
    localStorage.setItem(other, "other-token");
    const store = await import("./token-store");
    expect(store.TOKEN_KEY).toBe("orrivale_session_token:http://127.0.0.1:9");
    expect(localStorage.getItem("orrivale_session_token")).toBeNull();
    expect(store.getStoredSessionToken()).toBe("stored-token");

    // Memory answers first; storage only while memory is empty.
    localStorage.setItem(store.TOKEN_KEY, "written-elsewhere");
    expect(store.getStoredSessionToken()).toBe("stored-token");
    store.setStoredSessionToken(null);
    expect(localStorage.getItem(store.TOKEN_KEY)).toBeNull();
    localStorage.setItem(store.TOKEN_KEY, "written-elsewhere");
    expect(store.getStoredSessionToken()).toBe("written-elsewhere");

    store.setStoredSessionToken("");
    expect(localStorage.getItem(store.TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(other)).toBe("other-token");
  });
});

describe("token change signal", () => {
  beforeEach(() => {
    vi.resetModules();
    localStorage.clear();
  });

  it("tells each change once: sign-in, a lifted token, sign-out; writing the same token again is no change", async () => {
    const store = await import("./token-store");
    const heard: Array<[string | null, string | null]> = [];
    const stop = store.onSessionTokenChange((token, previous) => heard.push([token, previous]));
    store.setStoredSessionToken("first");
    store.setStoredSessionToken("first");
    store.setStoredSessionToken("lifted");
    store.setStoredSessionToken(null);
    store.setStoredSessionToken("");
    stop();
    store.setStoredSessionToken("unheard");
    expect(heard).toEqual([
      ["first", null],
      ["lifted", "first"],
      [null, "lifted"],
    ]);
  });

  it("a listener that throws does not keep the others from hearing", async () => {
    const store = await import("./token-store");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const heard: Array<string | null> = [];
    store.onSessionTokenChange(() => {
      throw new Error("broken listener");
    });
    store.onSessionTokenChange((token) => heard.push(token));
    store.setStoredSessionToken("t");
    expect(heard).toEqual(["t"]);
    expect(localStorage.getItem(store.TOKEN_KEY)).toBe("t");
    errors.mockRestore();
  });
});

describe("addresses from service data", () => {
  it.each<[unknown, { media?: boolean }, string | null]>([
    ["https://shop.example/p/1", {}, "https://shop.example/p/1"],
    ["http://127.0.0.1:8080/film.mp4", {}, "http://127.0.0.1:8080/film.mp4"],
    ["http://localhost/x", {}, "http://localhost/x"],
    ["http://shop.example/p/1", {}, null],
    ["javascript:alert(1)", {}, null],
    ["data:text/html,<b>x</b>", {}, null],
    ["/api/files/f1/content", {}, null],
    ["/api/files/f1/content", { media: true }, "https://api.example/api/files/f1/content"],
    ["/elsewhere/f1", { media: true }, null],
    ["//evil.example/x", { media: true }, null],
    ["  ", {}, null],
    [42, {}, null],
  ])("%j (%j) → %j", (raw, options, expected) => {
    expect(serviceUrl(raw, { ...options, base: "https://api.example/" })).toBe(expected);
  });

  it.each<[unknown, string | null]>([
    ["/social/g1", "/social/g1"],
    ["//evil.example", null],
    ["/\\evil.example", null],
    ["/\t/evil.example", null],
    ["/\n/evil.example", null],
    ["/\r\\evil.example", null],
    ["/social/g1\\..\\..", null],
    ["https://evil.example", null],
    ["social/g1", null],
    [" /social/g1", null],
    ["/%5Cevil.example", "/%5Cevil.example"],
    ["/search?q=a%2F%2Fb#top", "/search?q=a%2F%2Fb#top"],
    [null, null],
  ])("in-app path %j → %j", (raw, expected) => {
    expect(inAppPath(raw)).toBe(expected);
    // What is let through stays on this origin when a browser resolves it.
    if (expected !== null) expect(new URL(expected, "https://app.example/x").origin).toBe("https://app.example");
  });
});
