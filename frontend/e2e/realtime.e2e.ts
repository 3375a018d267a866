// The realtime socket and direct-message sends in a real browser against the fake service's
// direct-message model: two members in two pages, single-use tickets, socket sends that the
// service never confirms, and the close codes that stop or restart the socket.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { browser, context, fake, newContext, pauseClock, useBrowserSuite, waitFor } from "./harness";

useBrowserSuite();

// Token-shaped strings assembled from fragments.
const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana" };
const bo = { id: "u2", display_name: "Bo", username: "bo" };

interface Dms {
  idempotent: boolean;
  socketSends: string;
  issuedTickets: Array<{ ticket: string; userId: string; used: boolean }>;
  connections: Array<{ userId: string | null; ticket: string; leadMs: number | null; refused?: boolean }>;
  received: Array<{ userId: string; frame: { type: string } }>;
  conversation(a: string, b: string): { id: string };
  messages(id: string): Array<{ id: string; body: string; client_message_id: string }>;
  openSockets(userId: string): number;
  closeSockets(userId: string, code: number): void;
  dropSockets(userId: string): void;
  setReceipts(userId: string, enabled: boolean): void;
}

function model(extra: Array<{ token: string; user: typeof ana }> = []): Dms {
  return installDms(fake, {
    accounts: [{ token: tokenOf("ana"), user: ana }, { token: tokenOf("bo"), user: bo }, ...extra],
  }) as Dms;
}

async function open(page: Page, token: string, user: string): Promise<void> {
  await page.goto(`${fake.origin}/__e2e/realtime.html`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
  await page.evaluate(([t, u]) => (window.__orr.start as (t: string, u: string) => void)(t!, u!), [token, user]);
}

const stateOf = (page: Page) =>
  page.evaluate(() => (window.__orr.state as () => { connectionState: string; readyVersion: number })());

async function connectedAs(page: Page, dms: Dms, user: string, sockets = 1): Promise<void> {
  await waitFor(() => dms.openSockets(user) === sockets);
  await expect.poll(async () => (await stateOf(page)).connectionState).toBe("connected");
}

const bodies = (page: Page, conversationId: string) =>
  page.evaluate(
    (id) =>
      (window.__orr.messages as (id: string) => Array<{ body: string; delivery_status?: string }>)(id).map(
        (m) => `${m.body}${m.delivery_status ? ` (${m.delivery_status})` : ""}`,
      ),
    conversationId,
  );

describe("a socket send the service never confirms", () => {
  it.each([
    // Without the service's check it stores the message twice; the pages still show it once,
    // matched by sender and client id.
    ["the service keeps one message per client id", true, ["hello"]],
    ["the service stores a repeat", false, ["hello", "hello"]],
  ])("goes once over HTTP at 2,000 ms and shows once on both sides: %s", async (_name, idempotent, stored) => {
    const dms = model();
    dms.idempotent = idempotent;
    dms.socketSends = "unconfirmed";
    const c = dms.conversation("u1", "u2");
    const anaPage = await context.newPage();
    await anaPage.clock.install();
    const other = await newContext(browser);
    const boPage = await other.context.newPage();
    try {
      await open(anaPage, tokenOf("ana"), "u1");
      await open(boPage, tokenOf("bo"), "u2");
      await connectedAs(anaPage, dms, "u1");
      await connectedAs(boPage, dms, "u2");
      await pauseClock(anaPage);

      await anaPage.evaluate(
        ([id]) => void (window.__orr.send as (c: string, u: string, b: string) => Promise<void>)(id!, "u1", "hello"),
        [c.id],
      );
      await waitFor(() => dms.received.some((r) => r.frame.type === "dm.message.send"));
      await expect.poll(() => bodies(boPage, c.id)).toEqual(["hello"]);
      expect(await bodies(anaPage, c.id)).toEqual(["hello (sending)"]);

      const posts = () => fake.requests("POST", `/api/dms/conversations/${c.id}/messages`);
      await anaPage.clock.runFor(1_990);
      expect(posts()).toHaveLength(0);
      await anaPage.clock.runFor(10);
      await waitFor(() => posts().length === 1);
      await expect.poll(() => bodies(anaPage, c.id)).toEqual(["hello"]);
      await waitFor(() => dms.messages(c.id).length === stored.length);
      await anaPage.clock.runFor(10_000);
      expect(posts()).toHaveLength(1);
      expect(dms.messages(c.id).map((m) => m.body)).toEqual(stored);
      expect(await bodies(boPage, c.id)).toEqual(["hello"]);
      expect(await bodies(anaPage, c.id)).toEqual(["hello"]);
    } finally {
      await other.context.close();
    }
  });

  it("a send the service confirms over the socket makes no HTTP request", async () => {
    const dms = model();
    const c = dms.conversation("u1", "u2");
    const page = await context.newPage();
    await open(page, tokenOf("ana"), "u1");
    await connectedAs(page, dms, "u1");
    await page.evaluate(
      ([id]) => (window.__orr.send as (c: string, u: string, b: string) => Promise<void>)(id!, "u1", "hi"),
      [c.id],
    );
    expect(await bodies(page, c.id)).toEqual(["hi"]);
    expect(fake.requests("POST", `/api/dms/conversations/${c.id}/messages`)).toHaveLength(0);
  });
});

describe("close codes", () => {
  it("1008 stops the socket until the session token changes, then it connects with a new ticket", async () => {
    const dms = model([{ token: tokenOf("ana2"), user: ana }]);
    const page = await context.newPage();
    await page.clock.install();
    await open(page, tokenOf("ana"), "u1");
    await connectedAs(page, dms, "u1");
    await pauseClock(page);
    dms.closeSockets("u1", 1008);
    await expect.poll(async () => (await stateOf(page)).connectionState).toBe("auth_required");
    await page.clock.runFor(120_000);
    expect(dms.issuedTickets).toHaveLength(1);
    await page.evaluate(
      (t) => (window.__orr.tokens as typeof import("../src/lib/core/token-store")).setStoredSessionToken(t),
      tokenOf("ana2"),
    );
    await connectedAs(page, dms, "u1");
    expect(dms.issuedTickets).toHaveLength(2);
    expect(fake.requests("POST", "/api/dms/realtime-token").map((r) => r.headers.authorization)).toEqual([
      `Bearer ${tokenOf("ana")}`,
      `Bearer ${tokenOf("ana2")}`,
    ]);
  });

  it("1006 reconnects with a fresh ticket and the lead time since the last frame; a used ticket is refused", async () => {
    const dms = model();
    const page = await context.newPage();
    await page.clock.install();
    await open(page, tokenOf("ana"), "u1");
    await connectedAs(page, dms, "u1");
    await pauseClock(page);
    await page.clock.runFor(5_000);
    dms.dropSockets("u1");
    await expect.poll(async () => (await stateOf(page)).connectionState).toBe("error");
    // Attempt 0 waits between 500 and 1,000 ms.
    await page.clock.runFor(499);
    expect(dms.issuedTickets).toHaveLength(1);
    await page.clock.runFor(501);
    await connectedAs(page, dms, "u1");
    const [first, second] = dms.connections;
    expect(second!.ticket).not.toBe(first!.ticket);
    expect(dms.issuedTickets.map((t) => t.used)).toEqual([true, true]);
    expect(second!.leadMs).toBeGreaterThanOrEqual(500);
    expect((await stateOf(page)).readyVersion).toBe(2);

    const closedWith = await page.evaluate(
      (url) =>
        new Promise<number>((resolve) => {
          const ws = new WebSocket(url);
          ws.onclose = (e) => resolve(e.code);
        }),
      `${fake.origin.replace("http", "ws")}/api/dms/ws?ticket=${first!.ticket}&lead_ms=0`,
    );
    expect(closedWith).toBe(1008);
    expect(dms.connections.at(-1)).toMatchObject({ refused: true, userId: null });
  });
});

describe("two members", () => {
  async function pair(dms: Dms) {
    const anaPage = await context.newPage();
    const other = await newContext(browser);
    const boPage = await other.context.newPage();
    await open(anaPage, tokenOf("ana"), "u1");
    await open(boPage, tokenOf("bo"), "u2");
    await connectedAs(anaPage, dms, "u1");
    await connectedAs(boPage, dms, "u2");
    return { anaPage, boPage, close: () => other.context.close() };
  }
  const call = <T>(page: Page, name: string, ...args: unknown[]) =>
    page.evaluate(([n, a]) => (window.__orr[n as string] as (...x: unknown[]) => T)(...(a as unknown[])), [
      name,
      args,
    ] as const);

  it.each([
    ["receipts on", true, "Read"],
    ["receipts off never show Read", false, "Delivered"],
  ])("exchange messages, typing and read marks: %s", async (_name, receipts, afterRead) => {
    const dms = model();
    const c = dms.conversation("u1", "u2");
    dms.setReceipts("u2", receipts);
    const { anaPage, boPage, close } = await pair(dms);
    try {
      await call(boPage, "typeDraft", c.id, "hi A");
      await expect.poll(() => call(anaPage, "typing", c.id)).toEqual(["u2"]);
      await call(anaPage, "send", c.id, "u1", "one");
      await call(anaPage, "send", c.id, "u1", "two");
      await expect.poll(() => bodies(boPage, c.id)).toEqual(["one", "two"]);
      // Bo's list counts both; Ana's own messages leave her count at 0.
      expect(await call(boPage, "unread")).toEqual({ [c.id]: 2 });
      expect(await call(anaPage, "unread")).toEqual({ [c.id]: 0 });
      expect(await call(anaPage, "receipt", c.id, "u1")).toBe("Delivered");

      const [one, two] = dms.messages(c.id);
      await call(boPage, "markRead", "u2", c.id, [one!.id, two!.id]);
      await expect.poll(() => call(anaPage, "receipt", c.id, "u1")).toBe(afterRead);
      // The second mark waited for the first and was the newest, so both went; an older one after
      // the newest was acknowledged sends nothing.
      await call(boPage, "markRead", "u2", c.id, [one!.id]);
      expect(fake.requests("POST", `/api/dms/conversations/${c.id}/read`).map((r) => JSON.parse(r.body))).toEqual([
        { last_read_message_id: one!.id },
        { last_read_message_id: two!.id },
      ]);
    } finally {
      await close();
    }
  });

  it("a message arriving in the open conversation while the member looks is marked read at once; elsewhere it counts", async () => {
    const dms = model();
    const c = dms.conversation("u1", "u2");
    const { anaPage, boPage, close } = await pair(dms);
    try {
      await call(anaPage, "send", c.id, "u1", "unseen");
      await expect.poll(() => call(boPage, "unread")).toEqual({ [c.id]: 1 });
      expect(fake.requests("POST", `/api/dms/conversations/${c.id}/read`)).toHaveLength(0);
      await call(boPage, "open", c.id);
      await call(anaPage, "send", c.id, "u1", "seen");
      const seen = dms.messages(c.id).at(-1)!;
      await waitFor(() => fake.requests("POST", `/api/dms/conversations/${c.id}/read`).length === 1);
      expect(JSON.parse(fake.requests("POST", `/api/dms/conversations/${c.id}/read`)[0]!.body)).toEqual({
        last_read_message_id: seen.id,
      });
      expect(await call(boPage, "unread")).toEqual({ [c.id]: 0 });
      await expect.poll(() => call(anaPage, "receipt", c.id, "u1")).toBe("Read");
    } finally {
      await close();
    }
  });

  it("the coalescer sends only the newest of the marks asked while one is on its way", async () => {
    const dms = model();
    const c = dms.conversation("u1", "u2");
    const { anaPage, boPage, close } = await pair(dms);
    try {
      for (const body of ["a", "b", "c", "d"]) await call(anaPage, "send", c.id, "u1", body);
      await expect.poll(() => bodies(boPage, c.id)).toEqual(["a", "b", "c", "d"]);
      const ids = dms.messages(c.id).map((m) => m.id);
      await call(boPage, "markRead", "u2", c.id, ids);
      expect(fake.requests("POST", `/api/dms/conversations/${c.id}/read`).map((r) => JSON.parse(r.body))).toEqual([
        { last_read_message_id: ids[0] },
        { last_read_message_id: ids[3] },
      ]);
    } finally {
      await close();
    }
  });
});
