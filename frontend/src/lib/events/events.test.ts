import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ActivityPinger } from "./activity-ping";
import { dispatchUserEvent } from "./dispatch";
import { noticeActions, openablePath } from "./notices";
import { askRealtimeQuiet, setRealtimeSource, type RealtimeSource } from "../core/realtime-source";
import { scopeMatches, shouldRefreshAfterGap } from "./scopes";
import { SeenReporter } from "./seen-reports";
import { holdActiveSurface, isNestedSurface, isSurfaceActive, surfaceKeys } from "./surfaces";
import { titleWithUnread } from "./unread-title";

describe("surface keys", () => {
  it.each([
    [surfaceKeys.dm("c1"), "dm:c1", false],
    [surfaceKeys.dm("c1", "t1"), "dm:c1:thread:t1", false],
    [surfaceKeys.chat("g1"), "community:g1:chat", false],
    [surfaceKeys.channel("g1", "ch"), "community:g1:channel:ch", false],
    [surfaceKeys.groupThread("g1", "t1"), "community:g1:thread:t1", true],
    [surfaceKeys.shelf("g1", "i1"), "community:g1:shelf:i1", false],
    [surfaceKeys.pelloch("c9"), "pelloch:c9", true],
    [surfaceKeys.pursuit("p1"), "pursuit:p1", true],
    [surfaceKeys.path("x"), "path:x", true],
    [surfaceKeys.people(), "people", true],
  ])("%s is %s, nested %s", (key, text, nested) => {
    expect(key).toBe(text);
    expect(isNestedSurface(key)).toBe(nested);
  });

  it("counts screens, so one of two leaving keeps the surface active", () => {
    const a = holdActiveSurface("dm:x");
    const b = holdActiveSurface("dm:x");
    a();
    a();
    expect(isSurfaceActive("dm:x")).toBe(true);
    b();
    expect(isSurfaceActive("dm:x")).toBe(false);
  });
});

describe("refresh after a gap", () => {
  it.each([
    ["dm", "dm:c1", true],
    ["dm:c1", "dm", false],
    ["dm:c1", "dm:c2", false],
    ["community:*:emojis", "community:g7:emojis", true],
    ["community:g1:emojis", "community:*:emojis", true],
    ["community:g1:emojis", "community:g2:emojis", false],
    ["personal_mail:arrivals", "personal_mail:replies", false],
  ])("wanted %s against changed %s: %s", (wanted, changed, match) => {
    expect(scopeMatches(wanted, changed)).toBe(match);
  });

  it.each([
    { changed: null, refresh: true },
    { changed: undefined, refresh: true },
    { changed: [], refresh: false },
    { changed: ["community:g1:chat"], refresh: false },
    { changed: ["community:g1:chat", "dm:c4"], refresh: true },
  ])("changed $changed refreshes a dm listener: $refresh", ({ changed, refresh }) => {
    expect(shouldRefreshAfterGap(changed, ["dm"])).toBe(refresh);
  });
});

describe("desktop notices", () => {
  const base = { userId: "me", attentive: true, isActive: (s: string) => s === "dm:open" };
  const notice = (fields: Record<string, unknown>) => ({ type: "notice", notice: { body: "Hi", ...fields } });

  it("shows a banner with the notice's fields and the defaults", () => {
    expect(noticeActions(notice({ stack: "dm:c1", surface: "dm:c1", path: "/chat/dm/c1" }), base)).toEqual([
      {
        kind: "show",
        banner: {
          title: "Orrivale",
          subtitle: null,
          body: "Hi",
          group: "dm:c1",
          id: null,
          path: "/chat/dm/c1",
          surface: "dm:c1",
        },
      },
    ]);
    const full = noticeActions(notice({ title: "Ann", subtitle: "DM", replaces: "n1" }), base)[0];
    expect(full).toMatchObject({ banner: { title: "Ann", subtitle: "DM", id: "n1" } });
  });

  it.each([
    { name: "no body", frame: notice({ body: "" }), context: base },
    { name: "a match proposal", frame: notice({ kind: "people.match.proposed" }), context: base },
    { name: "the surface the attentive user is reading", frame: notice({ surface: "dm:open" }), context: base },
  ])("no banner for $name", ({ frame, context }) => {
    expect(noticeActions(frame, context)).toEqual([]);
  });

  it("the surface being read still gets its banner when the page is not attentive", () => {
    expect(noticeActions(notice({ surface: "dm:open" }), { ...base, attentive: false })).toHaveLength(1);
  });

  it.each([
    {
      frame: { type: "community.read", community_id: "g1", reader_id: "someone" },
      actions: [
        { kind: "withdrawAbout", surface: "community:g1", nested: true },
        { kind: "withdrawGroup", group: "community:g1" },
      ],
    },
    {
      frame: { type: "dm.thread.read", conversation_id: "c1", reader_id: "me" },
      actions: [{ kind: "withdrawAbout", surface: "dm:c1", nested: true }],
    },
    { frame: { type: "dm.thread.read", conversation_id: "c1", reader_id: "peer" }, actions: [] },
    {
      frame: { type: "community.chat.read", community_id: "g1", reader_id: "me" },
      actions: [
        { kind: "withdrawAbout", surface: "community:g1:chat", nested: false },
        { kind: "withdrawGroup", group: "community:g1" },
      ],
    },
    {
      frame: { type: "community.channel.read", community_id: "g1", channel_id: "c", reader_id: "me" },
      actions: [
        { kind: "withdrawAbout", surface: "community:g1:channel:c", nested: false },
        { kind: "withdrawGroup", group: "community:g1" },
      ],
    },
    { frame: { type: "community.chat.read", community_id: "g1", reader_id: "peer" }, actions: [] },
    {
      frame: { type: "notice.seen", surface: "pelloch:c1", reader_id: "me", read_at: "2026-01-02T03:04:05Z" },
      actions: [{ kind: "withdrawAbout", surface: "pelloch:c1", nested: false, before: Date.UTC(2026, 0, 2, 3, 4, 5) }],
    },
    {
      frame: { type: "notice.seen", surface: "pelloch:c1", reader_id: "me", read_at: "yesterday-ish" },
      actions: [{ kind: "withdrawAbout", surface: "pelloch:c1", nested: false }],
    },
  ])("$frame.type by $frame.reader_id withdraws $actions.length", ({ frame, actions }) => {
    expect(noticeActions(frame, base)).toEqual(actions);
  });

  it.each([
    ["/chat/x", "/chat/x"],
    ["//evil", null],
    ["/\\evil.example", null],
    ["https://evil.example/", null],
    ["chat/x", null],
    [42, null],
  ])("opened path %j goes to %j", (path, target) => {
    expect(openablePath(path)).toBe(target);
  });
});

describe("timed reports", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gathers marks of one surface within 30 s into one report with the latest time", async () => {
    const sent: Array<[string, string]> = [];
    const reporter = new SeenReporter(async (s, at) => sent.push([s, at]));
    vi.setSystemTime(Date.UTC(2026, 0, 1, 0, 0, 0));
    reporter.mark("pelloch:c1");
    await vi.advanceTimersByTimeAsync(10_000);
    reporter.mark("pelloch:c1");
    reporter.mark("path:p1");
    await vi.advanceTimersByTimeAsync(19_999);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual([["pelloch:c1", "2026-01-01T00:00:10.000Z"]]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sent.map(([s]) => s)).toEqual(["pelloch:c1", "path:p1"]);
    reporter.mark("pelloch:c1");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sent).toHaveLength(3);
  });

  it("pings at most once per five minutes, only while visible, aborting the one in flight", () => {
    let visible = false;
    const signals: AbortSignal[] = [];
    let now = 0;
    const pinger = new ActivityPinger(
      (signal) => {
        signals.push(signal);
        return new Promise(() => {});
      },
      () => visible,
      () => now,
    );
    expect(pinger.maybePing()).toBe(false);
    visible = true;
    expect(pinger.maybePing()).toBe(true);
    now = 299_999;
    expect(pinger.maybePing()).toBe(false);
    now = 300_000;
    expect(pinger.maybePing()).toBe(true);
    expect(signals.map((s) => s.aborted)).toEqual([true, false]);
  });
});

describe("the unread title", () => {
  it.each([
    ["Orrivale", 3, "(3) Orrivale"],
    ["Orrivale", 100, "(99+) Orrivale"],
    ["(3) Orrivale", 0, "Orrivale"],
    ["(99+) Chat", 7, "(7) Chat"],
    ["(note) Chat", 1, "(1) (note) Chat"],
  ])("%j with %i reads %j", (title, count, shown) => {
    expect(titleWithUnread(title, count)).toBe(shown);
  });
});

describe("dispatching events to the window", () => {
  const seen: Array<[string, unknown]> = [];
  const target = new EventTarget();
  for (const name of [
    "sse:connected",
    "sse:resync",
    "sse:pelloch:research",
    "pelloch:research-change",
    "pelloch:access",
    "pelloch:replies",
    "skill-tree:changed",
    "skill-catalog:generation",
  ]) {
    target.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail]));
  }
  beforeEach(() => {
    seen.length = 0;
    vi.spyOn(console, "info").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it("resync gives a connected event without detail", () => {
    dispatchUserEvent({ type: "resync" }, {}, target);
    expect(seen).toEqual([
      ["sse:resync", { type: "resync" }],
      ["sse:connected", null],
      ["pelloch:research-change", null],
    ]);
  });

  it("research names its job; skill events get their window names", () => {
    dispatchUserEvent({ type: "pelloch:research", job_id: "j1" }, {}, target);
    dispatchUserEvent({ type: "skill_tree:changed" }, {}, target);
    dispatchUserEvent({ type: "skill_catalog:generation", n: 1 }, {}, target);
    expect(seen).toEqual([
      ["sse:pelloch:research", { type: "pelloch:research", job_id: "j1" }],
      ["pelloch:research-change", "j1"],
      ["skill-tree:changed", null],
      ["skill-catalog:generation", { type: "skill_catalog:generation", n: 1 }],
    ]);
  });

  it("hands captures, turns and session changes to the callbacks", () => {
    const calls: string[] = [];
    const callbacks = {
      onEvent: (e: { type: string }) => calls.push(`event ${e.type}`),
      onCaptureProcessed: (id: string) => calls.push(`processed ${id}`),
      onCaptureError: (id: string) => calls.push(`error ${id}`),
      onTurn: () => calls.push("turn"),
      onSessionRefresh: () => calls.push("session"),
    };
    for (const event of [
      { type: "capture:processed", capture_id: "c1" },
      { type: "capture:error", capture_id: 7 },
      { type: "pelloch:turn" },
      { type: "xp:awarded" },
      { type: "birthday:updated" },
    ])
      dispatchUserEvent(event, callbacks, target);
    expect(calls).toEqual([
      "event capture:processed",
      "processed c1",
      "event capture:error",
      "error 7",
      "event pelloch:turn",
      "turn",
      "event xp:awarded",
      "session",
      "event birthday:updated",
      "session",
    ]);
  });

  it("connected waits for the socket's word on the gap and carries it as `changed`", async () => {
    let asked: number | null = null;
    const source: RealtimeSource = {
      isConnected: () => true,
      subscribe: () => () => {},
      askQuiet: async (lead) => {
        asked = lead;
        return ["dm:c1"];
      },
    };
    const unregister = setRealtimeSource(source);
    dispatchUserEvent({ type: "connected" }, {}, target);
    expect(seen.map(([n]) => n)).toEqual(["pelloch:research-change"]);
    await vi.waitFor(() => expect(seen).toContainEqual(["sse:connected", { type: "connected", changed: ["dm:c1"] }]));
    expect(asked).toBeGreaterThanOrEqual(0);
    expect(Number.isInteger(asked)).toBe(true);
    unregister();
  });

  it("the quiet ask is unknown without a connected socket, and after 1.5 s without an answer", async () => {
    expect(await askRealtimeQuiet(10)).toBeNull();
    vi.useFakeTimers();
    const unregister = setRealtimeSource({
      isConnected: () => true,
      subscribe: () => () => {},
      askQuiet: () => new Promise(() => {}),
    });
    const pending = askRealtimeQuiet(10);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(await pending).toBeNull();
    unregister();
    vi.useRealTimers();
  });
});
