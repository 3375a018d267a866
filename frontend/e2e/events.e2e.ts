// The live links of a signed-in page in a real browser against the fake service: the user event
// stream and its window events, its reconnect schedule and hidden-page rules (over http and over
// https), the seen reports, the activity ping, the unread title and badge, and, with the shell's
// bridge, desktop banners for realtime notices and the opened-banner navigation.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  context,
  fake,
  newContext,
  startFake,
  useBrowserSuite,
  waitFor,
  withShell,
  browser,
  type FakeEventStream,
  type FakeService,
  type FakeSocket,
} from "./harness";

useBrowserSuite();

type Recorded = { name: string; detail: unknown; hasDetail: boolean };

/** Lets a test say whether the page is visible and whether its window has the focus. */
async function controllablePage(ctx: BrowserContext): Promise<Page> {
  await ctx.addInitScript(() => {
    let visible = true;
    let focused = true;
    Object.defineProperty(Document.prototype, "visibilityState", {
      get: () => (visible ? "visible" : "hidden"),
      configurable: true,
    });
    Object.defineProperty(Document.prototype, "hidden", { get: () => !visible, configurable: true });
    Document.prototype.hasFocus = () => focused;
    (window as unknown as { __page: (v: boolean, f: boolean) => void }).__page = (v, f) => {
      const shown = v !== visible;
      visible = v;
      focused = f;
      if (shown) document.dispatchEvent(new Event("visibilitychange"));
      if (f) window.dispatchEvent(new Event("focus"));
    };
  });
  return ctx.newPage();
}

const setPage = (page: Page, visible: boolean, focused = visible) =>
  page.evaluate(([v, f]) => (window as unknown as { __page: (v: boolean, f: boolean) => void }).__page(v, f), [
    visible,
    focused,
  ] as const);

async function openEvents(page: Page, service: FakeService, query = ""): Promise<void> {
  await page.goto(`${service.origin}/__e2e/events.html${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
}

const windowEvents = (page: Page) => page.evaluate(() => window.__orr.windowEvents as Recorded[]);

async function connected(page: Page, endpoint: FakeEventStream, count = 1): Promise<void> {
  await waitFor(() => endpoint.streams.length >= count);
  await page.waitForFunction(() => document.querySelector('[data-testid="state"]')?.textContent === "connected");
}

/** Console lines of the page, for the reconnect log. */
function consoleLines(page: Page): string[] {
  const lines: string[] = [];
  page.on("console", (m) => lines.push(m.text()));
  return lines;
}

let page: Page;
beforeEach(async () => {
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });
  page = await controllablePage(context);
});

describe("the event stream", () => {
  it("opens as an event stream, and pushed events arrive as window events", async () => {
    const endpoint = fake.eventStream("/api/events");
    await openEvents(page, fake);
    await connected(page, endpoint);
    const request = fake.requests("GET", "/api/events")[0]!;
    expect(request.headers.accept).toContain("text/event-stream");

    endpoint.push({ type: "pelloch:turn", conversation_id: "c1" });
    endpoint.push({ type: "capture:processed", capture_id: "k1" });
    endpoint.push({ type: "skill_tree:changed" });
    endpoint.push({ type: "resync" });
    await page.waitForFunction(() => (window.__orr.windowEvents as Recorded[]).some((e) => e.name === "sse:resync"));
    const seen = await windowEvents(page);
    expect(seen).toEqual([
      { name: "sse:pelloch:turn", detail: { type: "pelloch:turn", conversation_id: "c1" }, hasDetail: true },
      { name: "pelloch:turn", detail: { type: "pelloch:turn", conversation_id: "c1" }, hasDetail: true },
      { name: "sse:capture:processed", detail: { type: "capture:processed", capture_id: "k1" }, hasDetail: true },
      { name: "skill-tree:changed", detail: null, hasDetail: false },
      { name: "sse:resync", detail: { type: "resync" }, hasDetail: true },
      { name: "sse:connected", detail: null, hasDetail: false },
      { name: "pelloch:research-change", detail: null, hasDetail: false },
    ]);
  });

  it("opens again with the new token when the token changes, and not when it goes", async () => {
    const endpoint = fake.eventStream("/api/events");
    await openEvents(page, fake);
    await connected(page, endpoint);
    const setToken = (t: string | null) =>
      page.evaluate(
        (value) =>
          (window.__orr.tokens as { setStoredSessionToken(t: string | null): void }).setStoredSessionToken(value),
        t,
      );
    const opened = () => fake.requests("GET", "/api/events").map((r) => r.headers.authorization ?? null);
    await setToken("sess_new_0123456789abcdef");
    await expect.poll(opened).toEqual([null, "Bearer sess_new_0123456789abcdef"]);
    await connected(page, endpoint);
    // Gone (a sign-out) opens nothing: the user going closes the stream. A new token opens it again.
    await setToken(null);
    await setToken("sess_next_0123456789abcdef");
    await expect.poll(opened).toEqual([null, "Bearer sess_new_0123456789abcdef", "Bearer sess_next_0123456789abcdef"]);
    await connected(page, endpoint);
  });

  it("a connected event carries the scopes the realtime socket says changed during the gap", async () => {
    const endpoint = fake.eventStream("/api/events");
    const asks: unknown[] = [];
    fake.webSocket("/api/dms/ws", (conn: FakeSocket) => {
      conn.on("message", (text) => {
        const frame = JSON.parse(text) as { type: string; id: number; lead_ms: number };
        asks.push(frame);
        if (frame.type === "dm.quiet.ask") conn.send({ type: "dm.quiet.answer", id: frame.id, changed: ["dm:c7"] });
      });
    });
    await openEvents(page, fake);
    await connected(page, endpoint);
    await page.evaluate(
      (url) => (window.__orr.attachSocket as (u: string) => Promise<void>)(url),
      `${fake.origin.replace("http", "ws")}/api/dms/ws`,
    );
    endpoint.push({ type: "connected" });
    await page.waitForFunction(() => (window.__orr.windowEvents as Recorded[]).some((e) => e.name === "sse:connected"));
    const seen = (await windowEvents(page)).find((e) => e.name === "sse:connected");
    expect(seen?.detail).toEqual({ type: "connected", changed: ["dm:c7"] });
    expect(asks).toEqual([{ type: "dm.quiet.ask", id: 1, lead_ms: expect.any(Number) }]);
    expect((asks[0] as { lead_ms: number }).lead_ms).toBeGreaterThan(0);
  });

  it("retries refused connections after 1, 2, 4 ... 30 s, stops after the tenth and goes again when online", async () => {
    const endpoint = fake.eventStream("/api/events");
    endpoint.refuse(1000);
    const lines = consoleLines(page);
    await page.clock.install();
    await openEvents(page, fake);
    await waitFor(() => lines.some((l) => l.includes("(attempt 1)")));
    const waits = [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000];
    for (const [i, wait] of waits.entries()) {
      await page.clock.runFor(wait - 10);
      expect(endpoint.opened).toBe(i + 1);
      await page.clock.runFor(10);
      await waitFor(() => endpoint.opened === i + 2);
      const next = i + 2 <= 10 ? `(attempt ${i + 2})` : "Max reconnect attempts reached";
      await waitFor(() => lines.some((l) => l.includes(next)));
    }
    await page.clock.runFor(600_000);
    await new Promise((r) => setTimeout(r, 200));
    expect(endpoint.opened).toBe(11);
    endpoint.refuse(0);
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await connected(page, endpoint);
    expect(endpoint.opened).toBe(12);
  });

  it("an http backend closes the stream as soon as the page is hidden and reopens it when shown", async () => {
    const endpoint = fake.eventStream("/api/events");
    await openEvents(page, fake);
    await connected(page, endpoint);
    await setPage(page, false);
    await waitFor(() => endpoint.streams.length === 0);
    expect(endpoint.opened).toBe(1);
    await setPage(page, true);
    await connected(page, endpoint);
    expect(endpoint.opened).toBe(2);
  });
});

describe("an https backend keeps a hidden page's stream for five minutes", () => {
  let secure: FakeService;
  let ctx: BrowserContext;
  beforeAll(async () => {
    secure = await startFake({ https: true });
  });
  afterAll(async () => {
    await secure?.close();
  });
  beforeEach(async () => {
    secure.reset();
    ({ context: ctx } = await newContext(browser));
    return () => ctx.close();
  });

  it.each([
    { hiddenMs: 200_000, reopened: false },
    { hiddenMs: 301_000, reopened: true },
  ])("hidden $hiddenMs ms: closed and reopened when shown = $reopened", async ({ hiddenMs, reopened }) => {
    const endpoint = secure.eventStream("/api/events");
    secure.on("POST", "/api/notifications/activity", { status: 204 });
    const p = await controllablePage(ctx);
    await p.clock.install();
    await openEvents(p, secure);
    await connected(p, endpoint);
    await setPage(p, false);
    // Data keeps coming while hidden, so showing the page again never counts as a stale stream.
    for (let left = hiddenMs; left > 0; left -= 50_000) {
      await p.clock.runFor(Math.min(50_000, left));
      endpoint.ping();
    }
    await new Promise((r) => setTimeout(r, 150));
    expect(endpoint.streams.length).toBe(reopened ? 0 : 1);
    await setPage(p, true);
    if (reopened) await connected(p, endpoint);
    else await new Promise((r) => setTimeout(r, 150));
    expect(endpoint.opened).toBe(reopened ? 2 : 1);
    expect(endpoint.streams.length).toBe(1);
  });
});

describe("activity and seen reports", () => {
  it("pings at once, then at most once per five minutes and only while visible", async () => {
    fake.eventStream("/api/events");
    await page.clock.install();
    await openEvents(page, fake);
    const pings = () => fake.requests("POST", "/api/notifications/activity").length;
    await waitFor(() => pings() === 1);
    await page.mouse.click(5, 5);
    await page.keyboard.press("a");
    await page.clock.runFor(200_000);
    await page.mouse.click(5, 5);
    await new Promise((r) => setTimeout(r, 150));
    expect(pings()).toBe(1);
    await setPage(page, false);
    await page.clock.runFor(200_000);
    await page.mouse.click(5, 5);
    await new Promise((r) => setTimeout(r, 150));
    expect(pings()).toBe(1);
    await setPage(page, true);
    await waitFor(() => pings() === 2);
  });

  it("two shows of a nested surface within 30 s give one seen report, with the later time", async () => {
    fake.eventStream("/api/events");
    await page.clock.install({ time: new Date("2026-03-01T10:00:00Z") });
    await openEvents(page, fake);
    const show = (key: string | null) =>
      page.evaluate((k) => (window.__orr.controls as { showSurface(k: string | null): void }).showSurface(k), key);
    await show("pelloch:c1");
    await page.clock.runFor(10_000);
    await show(null);
    await show("pelloch:c1");
    // A surface that is not nested is marked read by its own screen, never here.
    await show("dm:c1");
    await page.clock.runFor(19_000);
    await new Promise((r) => setTimeout(r, 150));
    expect(fake.requests("POST", "/api/notifications/seen")).toHaveLength(0);
    await page.clock.runFor(2_000);
    await waitFor(() => fake.requests("POST", "/api/notifications/seen").length === 1);
    await page.clock.runFor(60_000);
    await new Promise((r) => setTimeout(r, 150));
    const sent = fake.requests("POST", "/api/notifications/seen").map((r) => JSON.parse(r.body));
    expect(sent).toEqual([{ surface: "pelloch:c1", at: expect.any(String) }]);
    // The page's clock also runs on by itself, so the later show is 10 s and a little after the first.
    const after = Date.parse(sent[0].at) - Date.parse("2026-03-01T10:00:00Z");
    expect(after).toBeGreaterThanOrEqual(10_000);
    expect(after).toBeLessThan(12_000);
  });
});

describe("in the desktop shell", () => {
  it("the unread count prefixes the title, follows a screen's title change and sets the badge", async () => {
    const shell = await withShell(context);
    fake.eventStream("/api/events");
    await openEvents(page, fake);
    const setUnread = (n: number) =>
      page.evaluate((c) => (window.__orr.controls as { setUnread(n: number): void }).setUnread(c), n);
    await setUnread(3);
    await page.waitForFunction(() => document.title === "(3) Orrivale");
    await page.evaluate(() => (document.title = "Chat"));
    await page.waitForFunction(() => document.title === "(3) Chat");
    await setUnread(120);
    await page.waitForFunction(() => document.title === "(99+) Chat");
    await setUnread(0);
    await page.waitForFunction(() => document.title === "Chat");
    await waitFor(() => shell.calls("plugin:window|set_badge_count").length >= 3);
    expect(shell.calls("plugin:window|set_badge_count").map((c) => c.args.value)).toEqual([3, 120, null]);
  });

  it("a notice about the surface the user is reading gives no banner; the same notice in the background does", async () => {
    const shell = await withShell(context);
    fake.eventStream("/api/events");
    let socket: FakeSocket | undefined;
    fake.webSocket("/api/dms/ws", (conn: FakeSocket) => (socket = conn));
    await openEvents(page, fake);
    await page.evaluate(
      (url) => (window.__orr.attachSocket as (u: string) => Promise<void>)(url),
      `${fake.origin.replace("http", "ws")}/api/dms/ws`,
    );
    await page.evaluate(() => (window.__orr.controls as { showSurface(k: string): void }).showSurface("dm:c1"));
    await page.waitForFunction(() =>
      (window.__orr.events as typeof import("../src/lib/events")).isSurfaceActive("dm:c1"),
    );
    const notice = {
      type: "notice",
      notice: {
        kind: "dm.message",
        title: "Ann",
        body: "Hello",
        stack: "dm:c1",
        replaces: "m1",
        path: "/chat/dm/c1",
        surface: "dm:c1",
      },
    };
    socket!.send(notice);
    socket!.send({ type: "notice", notice: { ...notice.notice, body: "Elsewhere", surface: "dm:c2", replaces: null } });
    await waitFor(() => shell.calls("show_desktop_notification").length === 1);
    expect(shell.calls("show_desktop_notification")[0]!.args.body).toBe("Elsewhere");
    await setPage(page, true, false);
    socket!.send(notice);
    await waitFor(() => shell.calls("show_desktop_notification").length === 2);
    expect(shell.calls("show_desktop_notification")[1]!.args).toEqual({
      title: "Ann",
      subtitle: null,
      body: "Hello",
      group: "dm:c1",
      id: "m1",
      path: "/chat/dm/c1",
      surface: "dm:c1",
    });
    socket!.send({ type: "dm.thread.read", conversation_id: "c1", reader_id: "u1" });
    await waitFor(() => shell.calls("withdraw_desktop_notifications_about").length === 1);
    expect(shell.calls("withdraw_desktop_notifications_about")[0]!.args).toEqual({ surface: "dm:c1", nested: true });
  });

  it("an opened banner navigates to its in-app path and never to another host", async () => {
    const opened: Array<string | null> = ["//evil", "/chat/x"];
    const shell = await withShell(context, {
      answers: { take_opened_desktop_notification: () => opened.shift() ?? null },
    });
    fake.eventStream("/api/events");
    await openEvents(page, fake);
    await waitFor(() => shell.calls("take_opened_desktop_notification").length === 1);
    await new Promise((r) => setTimeout(r, 100));
    expect(await page.textContent('[data-testid="where"]')).toBe("/__e2e/events.html");
    await waitFor(() => shell.calls("plugin:event|listen").some((c) => c.args.event === "desktop-notification-opened"));
    await shell.emit("desktop-notification-opened", { path: "//ignored-payload" });
    await page.waitForFunction(() => document.querySelector('[data-testid="where"]')?.textContent === "/chat/x");
    expect(page.url()).toBe(`${fake.origin}/chat/x`);
  });
});
