import { afterEach, describe, expect, it, vi } from "vitest";
import { appPolicy, buildAppDocument, inlineJson, manifestLibraries, type FrameSetting } from "./frame-document";
import { AppHost, failureOf, JOB_TOO_LONG, UPLOAD_FAILED, type AppHostOptions } from "./host";
import { openBatcher, NOT_OPENED } from "./open";
import { absoluteUrls } from "./kit";
import { questionView, readQuestion, type BuildQuestion } from "./question";
import { appName, focusGate, openTarget, OPEN_REFUSED, savableFile } from "./rules";

const PAGE = "https://app.example.test";

describe("room.open targets", () => {
  it.each([
    [{ channel: "ch-12" }, { kind: "channel", channel: "ch-12" }],
    [{ path: "/social/g1?channel=c2#top" }, { kind: "page", path: "/social/g1?channel=c2#top" }],
    [{ url: "https://example.org/a?b=1" }, { kind: "web", url: "https://example.org/a?b=1" }],
  ])("opens %j", (target, expected) => {
    expect(openTarget(target, PAGE)).toEqual(expected);
  });

  it.each([
    ["a URL with a user name and password", { url: "https://me:secret@example.org/" }],
    ["a URL of 2,001 characters", { url: `https://example.org/${"a".repeat(2001 - 20)}` }],
    ["another scheme", { url: "javascript:alert(1)" }],
    ["a data URL", { url: "data:text/html,<b>x</b>" }],
    ["a path to another host", { path: "//evil.example/x" }],
    ["a path with a backslash", { path: "/\\evil.example/x" }],
    ["a relative path", { path: "social" }],
    ["a join link", { path: "/join/ABC123" }],
    ["the admin console", { path: "/admin/users" }],
    ["a dotted way into the admin console", { path: "/social/../admin" }],
    ["a sign-in query", { path: "/chat?session_token=abc&user_id=u1" }],
    ["an invite query", { path: "/social?community_invite=tok" }],
    ["a Discord claim", { path: "/discord-import/claim/g1" }],
    ["a channel id with a slash", { channel: "a/b" }],
    ["a channel id of 65 characters", { channel: "c".repeat(65) }],
    ["nothing", {}],
    ["not an object", "https://example.org"],
  ])("refuses %s", (_name, target) => {
    expect(() => openTarget(target, PAGE)).toThrow(OPEN_REFUSED);
  });

  it("takes a URL of exactly 2,000 characters", () => {
    const url = `https://example.org/${"a".repeat(2000 - 20)}`;
    expect(url).toHaveLength(2000);
    expect(openTarget({ url }, PAGE)).toEqual({ kind: "web", url });
  });
});

describe("names an app may put in a path", () => {
  it.each(["votes", "a.b_c-1", "_private", "9lives"])("takes %s", (name) => {
    expect(appName(name, "collection")).toBe(name);
  });
  it.each([".", "..", "%2e%2e", "%2E.", ".hidden", "a/b", "a%2Fb", "", "x".repeat(65), "a b", "..%2f"])(
    "refuses %j",
    (name) => {
      expect(() => appName(name, "collection")).toThrow(/collection (is required|is not a name an app can use)/);
    },
  );
});

describe("room.save", () => {
  const origins = ["https://db.example.test"];
  it("hands over the app's own files", () => {
    const url = "https://db.example.test/storage/v1/object/public/app-assets/g1/a.png";
    expect(savableFile(url, origins)).toBe(url);
  });
  it.each([
    "https://evil.example/storage/v1/object/public/app-assets/a.png",
    "https://db.example.test/storage/v1/object/private/a.png",
    "https://db.example.test/storage/v1/object/public/app-assets/../../private/a",
    "https://u:p@db.example.test/storage/v1/object/public/app-assets/a.png",
    "not a url",
  ])("refuses %s", (url) => {
    expect(() => savableFile(url, origins)).toThrow("An app hands over only files it keeps.");
  });
});

describe("the focus gate", () => {
  it("lets one action through per second while focus is in the frame, up to a cap per click", () => {
    let t = 10_000;
    const gate = focusGate({ now: () => t, cap: 2 });
    expect(gate.allow(false)).toBe(false);
    expect(gate.allow(true)).toBe(true);
    expect(gate.allow(true)).toBe(false);
    t += 1000;
    expect(gate.allow(true)).toBe(true);
    t += 1000;
    expect(gate.allow(true)).toBe(false);
    gate.entered();
    expect(gate.allow(true)).toBe(true);
  });
});

const setting = (files: Record<string, string>, extra: Partial<FrameSetting> = {}): FrameSetting => ({
  code: { version: 3, files, assets: { logo: "https://evil.example/logo.png" } },
  dark: false,
  pageOrigin: PAGE,
  apiOrigin: "https://api.example.test",
  storageOrigins: ["https://db.example.test", "https://x.example;script-src *", "http://media.example.test"],
  kit: { css: "body{}", bridge: "window.kit=1;" },
  ...extra,
});

describe("the frame document", () => {
  it("lists only the page, the service, the configured storage and the known avatar hosts for pictures", () => {
    const policy = appPolicy(PAGE, "https://api.example.test", [
      "https://db.example.test",
      "https://x.example;script-src *",
    ]);
    const img = policy.split("; ").find((d) => d.startsWith("img-src"));
    expect(img).toBe(
      "img-src data: blob: https://app.example.test https://api.example.test https://db.example.test " +
        "https://lh3.googleusercontent.com https://pbs.twimg.com",
    );
    expect(policy).toContain("connect-src 'none'");
    expect(policy).toContain("default-src 'none'");
    expect(policy.split(";").length).toBe(9);
  });

  it("keeps app text from ending its element and escapes every < of the inline settings", () => {
    const doc = buildAppDocument(
      setting(
        {
          "app.js": 'const a = "</script><script>parent.x=1</script>"; const b = "</SCRIPT >";',
          "style.css": "p{color:red}</style><script>parent.y=1</script>",
          "index.html": "<p>hi</p>",
        },
        { code: { version: 1, files: {}, assets: { "</script><!--": "x</script>" } } },
      ),
    );
    const parsed = new DOMParser().parseFromString(doc, "text/html");
    const scripts = [...parsed.querySelectorAll("script")];
    // The kit's four scripts, then app.js as one module.
    expect(scripts.map((s) => s.type || "classic")).toEqual(["classic", "classic", "classic", "module"]);
    expect(parsed.querySelectorAll("style")).toHaveLength(3);
    expect(scripts[1]!.textContent).not.toContain("<");
    expect(inlineJson({ a: "</script><!--" })).toBe('{"a":"\\u003c/script>\\u003c!--"}');
  });

  it("numbers the app's elements in document order, parsed without running or loading anything", () => {
    const seen = vi.fn();
    (window as unknown as { __pwned?: () => void }).__pwned = seen;
    const doc = buildAppDocument(
      setting({
        "index.html":
          '<main><h1>Poll</h1><img src="x" onerror="window.__pwned()"><meta http-equiv="refresh" content="0;url=https://evil.example"><base href="https://evil.example/"></main><p>end</p>',
      }),
    );
    const body = new DOMParser().parseFromString(doc, "text/html").body;
    expect([...body.querySelectorAll("[data-ae]")].map((e) => `${e.tagName}:${e.getAttribute("data-ae")}`)).toEqual([
      "MAIN:1",
      "H1:2",
      "IMG:3",
      "P:4",
    ]);
    expect(body.querySelector("meta, base")).toBeNull();
    expect(seen).not.toHaveBeenCalled();
  });

  it("reads the manifest's libraries: known names in order, nothing from a manifest that is not JSON", () => {
    expect(manifestLibraries('{"libs":["d3","nope","katex","d3"]}')).toEqual(["d3", "katex"]);
    expect(manifestLibraries("{libs: ['d3']}")).toEqual([]);
    const doc = buildAppDocument(setting({ "orrivale.json": '{"libs":["katex"]}' }));
    expect(doc).toContain('<link rel="stylesheet" href="https://app.example.test/vendor/katex.min.css">');
    expect(doc).toContain('<script src="https://app.example.test/vendor/katex-auto-render.min.js"></script>');
  });

  it("loads the kit by address, with preload links, when it could not be fetched", () => {
    const doc = buildAppDocument(setting({}, { kit: null }));
    expect(doc).toContain(
      '<link rel="preload" as="script" href="https://app.example.test/vendor/orrivale-kit/bridge.js">',
    );
    expect(doc).toContain('<script src="https://app.example.test/vendor/orrivale-kit/bridge.js"></script>');
    expect(doc).toContain('<link rel="stylesheet" href="https://app.example.test/vendor/orrivale-kit/kit.css">');
  });

  it("moves the room's edit block out of style.css into its own element, keeping only the controls' values", () => {
    const doc = buildAppDocument(
      setting({
        "style.css":
          "p{color:red}\n/* Edited in the room */\n.e-00ff{color:var(--color-accent-2) !important; position:fixed}" +
          "\nbody{background:url(https://evil.example/x)}\n/* End of room edits */\nh1{}",
      }),
    );
    expect(doc).toContain("<style>p{color:red}\n\nh1{}</style>");
    expect(doc).toContain("<style data-ae-ui data-ae-edits>.e-00ff { color: var(--color-accent-2); }</style>");
  });
});

describe("the open batch", () => {
  afterEach(() => vi.useRealTimers());
  it("sends requests made within 150 ms together, and fails an entry the answer does not name", async () => {
    vi.useFakeTimers();
    const send = vi.fn(async (_c: string, apps: Array<{ channel_id: string }>) => [
      { channel_id: apps[0]!.channel_id, code: { version: 1, files: { "app.js": "" } }, answers: [] },
      { channel_id: "someone-else", code: { version: 1, files: {} } },
    ]);
    const open = openBatcher(send);
    const a = open("g1", { channelId: "a", version: 1, reads: [] });
    vi.advanceTimersByTime(100);
    const b = open("g1", { channelId: "b", version: 1, reads: [] });
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(60);
    await expect(a).resolves.toMatchObject({ code: { version: 1 } });
    await expect(b).rejects.toThrow(NOT_OPENED);
    expect(send).toHaveBeenCalledTimes(1);
  });
  it("sends at once when 24 wait", () => {
    const send = vi.fn(async () => []);
    const open = openBatcher(send);
    for (let i = 0; i < 24; i++) void open("g1", { channelId: `c${i}`, version: 1, reads: [] }).catch(() => {});
    expect(send).toHaveBeenCalledTimes(1);
  });
});

describe("failure codes", () => {
  it.each([
    [400, "invalid"],
    [422, "invalid"],
    [403, "denied"],
    [404, "not_found"],
    [409, "conflict"],
    [412, "needs_connection"],
    [428, "needs_approval"],
    [429, "limited"],
    [500, "failed"],
  ])("%i is %s", (status, code) => {
    expect(failureOf(Object.assign(new Error("x"), { status })).code).toBe(code);
  });
  it("words a failure without text", () => {
    expect(failureOf(new TypeError(""))).toEqual({ code: "failed", error: "That didn't go through. Try again." });
  });
});

describe("the host", () => {
  const hosts: AppHost[] = [];
  afterEach(() => {
    hosts.splice(0).forEach((h) => h.dispose());
    document.body.innerHTML = "";
  });

  function mount(overrides: Partial<AppHostOptions> = {}) {
    const frame = document.createElement("iframe");
    document.body.append(frame);
    const replies: unknown[] = [];
    frame.contentWindow!.addEventListener("message", (e) => replies.push(e.data));
    const request = vi.fn(async (path: string, _init?: { method?: string; json?: unknown }): Promise<unknown> => {
      if (path.includes("/records/votes")) return { revision: 7, records: [{ id: "r1", version: 2, author_id: "u1" }] };
      return {};
    });
    const options: AppHostOptions = {
      communityId: "g1",
      channelId: "c1",
      pageOrigin: PAGE,
      request,
      viewer: async () => ({ id: "u1", name: "Ana", avatar_url: null, role: "owner" }),
      members: async () => [],
      focused: () => true,
      confirm: async () => false,
      open: vi.fn(),
      route: { get: () => "/", set: vi.fn() },
      navigated: vi.fn(),
      storageOrigins: [],
      download: vi.fn(),
      pickFile: async () => null,
      upload: async () => ({}),
      ...overrides,
    };
    const host = new AppHost(options);
    hosts.push(host);
    host.attach(frame);
    frame.dispatchEvent(new Event("load"));
    const send = (data: unknown, source: MessageEventSource | null = frame.contentWindow, origin = "null") =>
      window.dispatchEvent(new MessageEvent("message", { data, source, origin }));
    const settle = () => new Promise((r) => setTimeout(r, 10));
    return { frame, replies, request, options, send, settle, host };
  }

  it("answers nothing that comes from another window or with another source", async () => {
    const { send, settle, replies, request } = mount();
    const other = document.createElement("iframe");
    document.body.append(other);
    send(
      { source: "orrivale-app", id: 1, method: "collection.list", params: { collection: "votes" } },
      other.contentWindow,
    );
    send({ source: "orrivale-app", id: 2, method: "collection.list", params: { collection: "votes" } }, window);
    send({ source: "someone", id: 3, method: "collection.list", params: { collection: "votes" } });
    send({ source: "orrivale-app", id: "4", method: "viewer" });
    await settle();
    expect(replies).toEqual([]);
    expect(request).not.toHaveBeenCalled();
  });

  it("treats a second load or a message from a real origin as a frame that navigated away", async () => {
    const first = mount();
    first.frame.dispatchEvent(new Event("load"));
    expect(first.options.navigated).toHaveBeenCalledWith(first.frame);
    first.send({ source: "orrivale-app", id: 1, method: "viewer" });
    const second = mount();
    second.send(
      { source: "orrivale-app", id: 1, method: "viewer" },
      second.frame.contentWindow,
      "https://evil.example",
    );
    expect(second.options.navigated).toHaveBeenCalledWith(second.frame);
    second.send({ source: "orrivale-app", id: 2, method: "viewer" });
    await first.settle();
    expect(first.replies).toEqual([]);
    expect(second.replies).toEqual([]);
  });

  it("refuses dotted collection names before any request", async () => {
    const { send, settle, replies, request } = mount();
    ["..", ".", "%2e%2e", "../../members"].forEach((collection, i) =>
      send({ source: "orrivale-app", id: i + 1, method: "collection.remove", params: { collection, id: "x" } }),
    );
    await settle();
    expect(request).not.toHaveBeenCalled();
    expect(replies).toHaveLength(4);
    expect(replies.every((r) => (r as { code: string }).code === "invalid")).toBe(true);
  });

  it("sends since_revision on a repeated read and keeps the cached answer when unchanged", async () => {
    const { send, settle, replies, request } = mount();
    send({
      source: "orrivale-app",
      id: 1,
      method: "collection.query",
      params: { collection: "votes", spec: { limit: 5 } },
    });
    await settle();
    request.mockResolvedValueOnce({ unchanged: true, revision: 7 });
    send({
      source: "orrivale-app",
      id: 2,
      method: "collection.query",
      params: { collection: "votes", spec: { limit: 5 } },
    });
    await settle();
    expect(request.mock.calls[1]![1]).toEqual({ method: "POST", json: { spec: { limit: 5 }, since_revision: 7 } });
    expect((replies[1] as { result: unknown }).result).toEqual([{ id: "r1", version: 2, author_id: "u1" }]);
  });

  it("serves a read the open request answered once as it stands, then asks with its revision", async () => {
    const { send, settle, replies, request, host } = mount();
    host.seed([
      { kind: "totals", collection: "votes", spec: { op: "count" }, revision: 4, totals: [{ key: null, total: 3 }] },
      { kind: "list", collection: "../x", revision: 4, records: [] },
    ]);
    send({ source: "orrivale-app", id: 1, method: "collection.totals", params: { collection: "votes", op: "count" } });
    await settle();
    expect(replies).toEqual([{ source: "orrivale-host", id: 1, result: [{ key: null, total: 3 }] }]);
    expect(request).not.toHaveBeenCalled();
    send({ source: "orrivale-app", id: 2, method: "collection.totals", params: { collection: "votes", op: "count" } });
    await settle();
    expect(request.mock.calls).toEqual([
      [
        "/api/communities/g1/channels/c1/records/votes/totals",
        { method: "POST", json: { op: "count", since_revision: 4 } },
      ],
    ]);
    expect(host.recentReads()).toEqual([{ kind: "totals", collection: "votes", spec: { op: "count" } }]);
  });

  it("keeps the 16 most recent distinct reads for the next open", async () => {
    const { send, settle, host } = mount();
    for (let n = 0; n < 20; n++)
      send({
        source: "orrivale-app",
        id: n + 1,
        method: "collection.query",
        params: { collection: "votes", spec: { limit: n } },
      });
    send({
      source: "orrivale-app",
      id: 99,
      method: "collection.query",
      params: { collection: "votes", spec: { limit: 4 } },
    });
    await settle();
    const limits = host.recentReads().map((r) => r.spec.limit);
    expect(limits).toEqual([5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 4]);
  });

  it("sends a replace with the version this frame saw of the viewer's record", async () => {
    const { send, settle, request } = mount();
    send({ source: "orrivale-app", id: 1, method: "collection.list", params: { collection: "votes" } });
    await settle();
    send({
      source: "orrivale-app",
      id: 2,
      method: "records.set",
      params: { collection: "votes", id: "r1", value: { n: 1 } },
    });
    await settle();
    expect(request.mock.calls[1]).toEqual([
      "/api/communities/g1/channels/c1/records/votes/r1",
      { method: "PUT", json: { value: { n: 1 }, if_version: 2 } },
    ]);
  });

  it("words unknown methods and missing parameters, and answers a refused post with false", async () => {
    const { send, settle, replies, request } = mount();
    send({ source: "orrivale-app", id: 1, method: "shell.run", params: {} });
    send({ source: "orrivale-app", id: 2, method: "room.post", params: { text: "" } });
    send({ source: "orrivale-app", id: 3, method: "room.post", params: { text: "Hi all" } });
    send({ source: "orrivale-app", id: 4, method: "route.set", params: { path: `/${"x".repeat(300)}` } });
    await settle();
    expect(replies).toEqual([
      { source: "orrivale-host", id: 1, code: "invalid", error: "orrivale.shell.run is not something an app can do" },
      { source: "orrivale-host", id: 2, code: "invalid", error: "text is required" },
      { source: "orrivale-host", id: 4, code: "invalid", error: "A route is a short path, like /issue/42." },
      { source: "orrivale-host", id: 3, result: false },
    ]);
    expect(request).not.toHaveBeenCalled();
  });

  it("asks the member to connect on 412, and for consent only on a 428 about making changes", async () => {
    const needed: Array<[string, string]> = [];
    const fail = (status: number, message: string) => Object.assign(new Error(message), { status });
    const { send, settle, replies } = mount({
      connectionNeeded: (name, need) => needed.push([name, need]),
      request: async (path: string) => {
        if (path.includes("/gh/")) throw fail(412, "Connect GitHub first");
        if (path.includes("/docs/")) throw fail(428, "This app wants to make changes");
        throw fail(428, "An owner approves this first");
      },
    });
    send({ source: "orrivale-app", id: 1, method: "connection.call", params: { name: "gh", method: "GET" } });
    send({ source: "orrivale-app", id: 2, method: "connection.call", params: { name: "docs", method: "POST" } });
    send({ source: "orrivale-app", id: 3, method: "connection.call", params: { name: "mail", method: "POST" } });
    send({ source: "orrivale-app", id: 4, method: "connection.propose", params: { name: "gh" } });
    await settle();
    expect(needed).toEqual([
      ["gh", "connect"],
      ["docs", "consent"],
    ]);
    expect(replies.map((r) => (r as { code: string }).code)).toEqual([
      "needs_connection",
      "needs_approval",
      "needs_approval",
      "needs_connection",
    ]);
  });

  it("refuses room reads, other apps' collections and jobs with names outside the app's paths", async () => {
    const { send, settle, replies, request } = mount();
    const calls: Array<[string, Record<string, unknown>]> = [
      ["room.read", { kind: "members" }],
      ["room.read", { kind: "../admin" }],
      ["room.read", {}],
      ["room.read_app", { app: "..", collection: "notes" }],
      ["room.read_app", { app: "%2e%2e", collection: "notes" }],
      ["room.read_app", { app: "c2/../c3", collection: "notes" }],
      ["room.read_app", { app: "c2", collection: ".." }],
      ["room.read_app", { app: "c2" }],
      ["job", { name: ".." }],
      ["job", { name: "a/b" }],
    ];
    calls.forEach(([method, params], i) => send({ source: "orrivale-app", id: i + 1, method, params }));
    await settle();
    expect(replies.map((r) => (r as { code?: string }).code)).toEqual(calls.map(() => "invalid"));
    expect(request).not.toHaveBeenCalled();
  });

  it("reads the room and another app through the app's own paths", async () => {
    const { send, settle, request } = mount();
    send({ source: "orrivale-app", id: 1, method: "room.read", params: { kind: "shelf" } });
    send({
      source: "orrivale-app",
      id: 2,
      method: "room.read_app",
      params: { app: "c2", collection: "notes", spec: { limit: 3 } },
    });
    await settle();
    expect(request.mock.calls).toEqual([
      ["/api/communities/g1/channels/c1/app/reads/shelf"],
      ["/api/communities/g1/channels/c1/app/reads/apps/c2/notes", { method: "POST", json: { limit: 3 } }],
    ]);
  });

  it("asks after a running job until it ends, gives up after the limit, and trusts no job id", async () => {
    let polls = 0;
    let clock = 0;
    const { send, replies } = mount({
      jobPollMs: 1,
      jobLimitMs: 5000,
      now: () => clock,
      request: async (path: string) => {
        if (path.endsWith("/app/jobs/render")) return { id: "j1", status: "running" };
        if (path.endsWith("/app/jobs/forever")) return { id: "j2", status: "running" };
        if (path.endsWith("/app/jobs/sly")) return { id: "../../members", status: "running" };
        if (path.endsWith("/app/jobs/j1"))
          return ++polls < 3 ? { id: "j1", status: "running" } : { id: "j1", status: "done" };
        clock += 2000;
        return { id: "j2", status: "running" };
      },
    });
    send({ source: "orrivale-app", id: 1, method: "job", params: { name: "render" } });
    send({ source: "orrivale-app", id: 2, method: "job", params: { name: "forever" } });
    send({ source: "orrivale-app", id: 3, method: "job", params: { name: "sly" } });
    await vi.waitFor(() => expect(replies).toHaveLength(3));
    expect(replies).toEqual(
      expect.arrayContaining([
        { source: "orrivale-host", id: 1, result: { id: "j1", status: "done" } },
        { source: "orrivale-host", id: 2, code: "failed", error: JOB_TOO_LONG },
        { source: "orrivale-host", id: 3, code: "invalid", error: "job id is not a name an app can use" },
      ]),
    );
    expect(polls).toBe(3);
  });

  it("picks a file only after a click, and words a failed upload", async () => {
    let focused = false;
    const file = new File(["hello"], "a.txt", { type: "text/plain" });
    const picked: Array<string | undefined> = [];
    let upload: () => Promise<unknown> = async () => ({
      name: "a.txt",
      url: "https://x/a.txt",
      content_type: "text/plain",
      size_bytes: 5,
    });
    const { send, settle, replies } = mount({
      focused: () => focused,
      pickFile: async (accept) => {
        picked.push(accept);
        return accept === "none" ? null : file;
      },
      upload: () => upload(),
      now: (() => {
        let t = 0;
        return () => (t += 5000);
      })(),
    });
    send({ source: "orrivale-app", id: 1, method: "room.pick", params: {} });
    await settle();
    focused = true;
    for (const [id, accept, next] of [
      [2, "text/plain", null],
      [3, "none", null],
      [4, undefined, async () => Promise.reject(Object.assign(new Error("x"), { detail: "Too big" }))],
      [5, undefined, async () => Promise.reject(new Error("offline"))],
    ] as const) {
      if (next) upload = next;
      send({ source: "orrivale-app", id, method: "room.pick", params: { accept } });
      await settle();
    }
    expect(picked).toEqual(["text/plain", "none", undefined, undefined]);
    expect(replies).toEqual([
      { source: "orrivale-host", id: 1, code: "denied", error: "An app picks a file only when someone clicks in it." },
      {
        source: "orrivale-host",
        id: 2,
        result: { name: "a.txt", url: "https://x/a.txt", type: "text/plain", size: 5 },
      },
      { source: "orrivale-host", id: 3, result: null },
      { source: "orrivale-host", id: 4, code: "failed", error: "Too big" },
      { source: "orrivale-host", id: 5, code: "failed", error: UPLOAD_FAILED },
    ]);
  });

  it("opens only while the frame has the focus", async () => {
    let focused = false;
    const { send, settle, replies, options } = mount({ focused: () => focused });
    send({ source: "orrivale-app", id: 1, method: "room.open", params: { target: { channel: "c2" } } });
    await settle();
    focused = true;
    send({ source: "orrivale-app", id: 2, method: "room.open", params: { target: { channel: "c2" } } });
    await settle();
    expect(replies[0]).toMatchObject({ error: "An app opens things only when someone clicks in it." });
    expect(replies[1]).toMatchObject({ result: null });
    expect(options.open).toHaveBeenCalledExactlyOnceWith({ kind: "channel", channel: "c2" });
  });
});

describe("the build question", () => {
  const asked = "2026-12-20T10:00:00.000Z";
  const at = (ms: number) => Date.parse(asked) + ms;
  const question = (fields: Partial<BuildQuestion> = {}): BuildQuestion => ({
    ...readQuestion({
      id: "q1",
      question: "Who votes?",
      options: ["Everyone", "Members"],
      recommended: "Members",
      asked_of: "u1",
      asked_at: asked,
      status: "open",
    })!,
    ...fields,
  });
  const view = (q: BuildQuestion, viewerId: string, now: number) =>
    questionView(q, { viewerId, now, assistant: "Coach", nameOf: (id) => (id === "u1" ? "Ana" : "Bo") });

  it.each([
    [
      "the asked member, at once",
      question(),
      "u1",
      at(0),
      "Coach goes with Members in 2:00 if you don't answer.",
      true,
    ],
    [
      "the asked member, 61.5 s on",
      question(),
      "u1",
      at(61_500),
      "Coach goes with Members in 0:59 if you don't answer.",
      true,
    ],
    ["another member", question(), "u2", at(5_000), "Waiting for Ana to answer.", false],
    ["after two minutes", question(), "u2", at(120_000), "No answer, so Coach went with Members.", false],
    [
      "the asked member, late but in time",
      question(),
      "u1",
      at(599_000),
      "No answer, so Coach went with Members.",
      true,
    ],
    ["the asked member, too late", question(), "u1", at(600_000), "No answer, so Coach went with Members.", false],
    [
      "defaulted early",
      question({ status: "defaulted" }),
      "u1",
      at(1_000),
      "No answer, so Coach went with Members.",
      true,
    ],
    [
      "answered, to the asked member",
      question({ status: "answered", answer: "Everyone" }),
      "u1",
      at(1),
      "You answered: Everyone",
      false,
    ],
    [
      "answered, to another",
      question({ status: "answered", answer: "Everyone" }),
      "u2",
      at(1),
      "Ana answered: Everyone",
      false,
    ],
  ])("%s", (_name, q, viewer, now, line, canAnswer) => {
    expect(view(q, viewer, now)).toMatchObject({ line, canAnswer });
  });

  it("reads no question from content that has none", () => {
    expect(readQuestion(null)).toBeNull();
    expect(readQuestion({ id: "q1" })).toBeNull();
  });
});

describe("the kit's stylesheet inline", () => {
  it("puts the heading face in as data and makes other relative addresses absolute", () => {
    const css = `@font-face{src:url("Quelto.woff2")} a{background:url(img/dot.png)} b{background:url('data:image/png;base64,AA')} c{background:url(https://cdn.example/x.png)}`;
    expect(absoluteUrls(css, "https://app.example.test/vendor/orrivale-kit/", "data:font/woff2;base64,AAAA")).toBe(
      `@font-face{src:url("data:font/woff2;base64,AAAA")} a{background:url("https://app.example.test/vendor/orrivale-kit/img/dot.png")} ` +
        `b{background:url('data:image/png;base64,AA')} c{background:url(https://cdn.example/x.png)}`,
    );
  });
});
