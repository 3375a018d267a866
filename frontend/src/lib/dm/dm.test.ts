import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DMRequestError } from "../core/dm-api";
import { resetAllStores } from "../stores/factory";
import { createDmThreads, KEEP_DM_THREADS, sendFailureReason, type DmRequester } from "./dm-store";
import {
  compareMessages,
  conversationAfterOwnRead,
  mergePage,
  placeMessage,
  receiptOf,
  threadMarks,
  unreadAfterCreated,
  type DmMessage,
} from "./messages";
import { dmFilesProblem } from "./attachments";
import { ReadCoalescer } from "./read-marks";
import { SendQueues } from "./send-queue";
import { IncomingTyping, OutgoingTyping } from "./typing";

const msg = (id: string, created_at: string, fields: Partial<DmMessage> = {}): DmMessage => ({
  id,
  created_at,
  sender_id: "u2",
  ...fields,
});

describe("message order and identity", () => {
  it.each([
    ["a whole second sorts before its fractions", "2026-01-05T10:00:00Z", "2026-01-05T10:00:00.500Z"],
    ["offset form against Z form", "2026-01-05T10:00:00.900+00:00", "2026-01-05T10:00:01Z"],
    ["microseconds against a local pending time", "2026-01-05T10:00:00.123456+00:00", "2026-01-05T10:00:00.200Z"],
    ["another zone", "2026-01-05T11:00:00+02:00", "2026-01-05T10:00:00Z"],
  ])("%s", (_name, earlier, later) => {
    const list = placeMessage([msg("b", later)], msg("a", earlier));
    expect(list.map((m) => m.id)).toEqual(["a", "b"]);
    expect(compareMessages(msg("z", earlier), msg("a", later))).toBeLessThan(0);
  });

  it("the same instant orders by text, then id; an unparsable time goes last", () => {
    const list = [msg("c", "bad"), msg("b", "2026-01-05T10:00:00Z"), msg("a", "2026-01-05T10:00:00Z")].sort(
      compareMessages,
    );
    expect(list.map((m) => m.id)).toEqual(["a", "b", "c"]);
  });

  it("a delivered message replaces its pending form (same sender and client id) and pending ones stay last", () => {
    const pending = msg("pending-k1", "2026-01-05T10:00:05.000Z", {
      sender_id: "u1",
      client_message_id: "k1",
      delivery_status: "sending",
    });
    let list = placeMessage([msg("m1", "2026-01-05T10:00:00Z")], pending);
    // A message that arrives later but was created earlier goes before the pending one.
    list = placeMessage(list, msg("m2", "2026-01-05T10:00:09Z"));
    expect(list.map((m) => m.id)).toEqual(["m1", "m2", "pending-k1"]);
    list = placeMessage(list, msg("m3", "2026-01-05T10:00:06Z", { sender_id: "u1", client_message_id: "k1" }));
    expect(list.map((m) => m.id)).toEqual(["m1", "m3", "m2"]);
    // The same client id from another sender is another message.
    list = placeMessage(list, msg("m4", "2026-01-05T10:00:07Z", { client_message_id: "k1" }));
    expect(list.map((m) => m.id)).toEqual(["m1", "m3", "m4", "m2"]);
  });
});

describe("receipts", () => {
  const mine = msg("m1", "2026-01-05T10:00:00Z", { sender_id: "me" });
  const members = (read: string | null, receipts?: boolean) => ({
    members: [
      { user_id: "me", last_read_at: null },
      { user_id: "peer", last_read_at: read, ...(receipts === undefined ? {} : { read_receipts_enabled: receipts }) },
    ],
  });
  it.each<[string, DmMessage[], ReturnType<typeof members>, string | null, string | null]>([
    ["pending", [{ ...mine, delivery_status: "sending" }], members(null), null, "Sending"],
    ["failed", [{ ...mine, delivery_status: "failed" }], members(null), null, null],
    [
      "newest is the peer's",
      [mine, msg("m2", "2026-01-05T10:01:00Z", { sender_id: "peer" })],
      members(null),
      null,
      null,
    ],
    ["not read yet", [mine], members("2026-01-05T09:59:59Z"), null, "Delivered"],
    ["read by member time", [mine], members("2026-01-05T10:00:00+00:00"), null, "Read"],
    ["read by a read frame", [mine], members(null), "2026-01-05T10:00:01Z", "Read"],
    ["receipts off: never Read", [mine], members("2026-01-05T11:00:00Z", false), "2026-01-05T11:00:00Z", "Delivered"],
  ])("%s", (_name, list, conversation, frameAt, expected) => {
    expect(receiptOf(list, "me", conversation, frameAt)).toBe(expected);
  });
});

describe("unread after a created message", () => {
  it.each([
    ["open and looking", { sender_id: "peer" }, { openAndLooking: true, eventCount: 4 }, 0],
    ["the event's count", { sender_id: "peer" }, { openAndLooking: false, eventCount: 4 }, 4],
    ["one more without a count", { sender_id: "peer" }, { openAndLooking: false }, 3],
    ["own message without a count", { sender_id: "me" }, { openAndLooking: false }, 2],
    ["own message with a count", { sender_id: "me" }, { openAndLooking: false, eventCount: 3 }, 2],
  ])("%s", (_name, fields, options, expected) => {
    expect(unreadAfterCreated(2, msg("m", "2026-01-05T10:00:00Z", fields), "me", options)).toBe(expected);
  });
});

describe("read coalescer", () => {
  it("sends only the newest of the marks asked while one is in flight, and nothing older than an acknowledged one", async () => {
    const sent: string[] = [];
    let release: (value: { success: boolean }) => void = () => {};
    const coalescer = new ReadCoalescer((id) => {
      sent.push(id);
      return new Promise((r) => (release = r));
    });
    const first = coalescer.mark({ messageId: "m1", at: 1 });
    void coalescer.mark({ messageId: "m2", at: 2 });
    void coalescer.mark({ messageId: "m3", at: 3 });
    void coalescer.mark({ messageId: "m2", at: 2 });
    release({ success: true });
    await vi.waitFor(() => expect(sent).toEqual(["m1", "m3"]));
    release({ success: true });
    await first;
    expect(coalescer.lastAcknowledged?.messageId).toBe("m3");
    await coalescer.mark({ messageId: "m0", at: 0 });
    await coalescer.mark({ messageId: "m3", at: 3 });
    expect(sent).toEqual(["m1", "m3"]);
  });

  it("a mark counts only on success; a failed one is sent again when asked again", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const answers = [{ success: false }, undefined, Promise.reject(new Error("down")), { success: true }];
    const sent: string[] = [];
    const coalescer = new ReadCoalescer(async (id) => {
      sent.push(id);
      return answers.shift() as { success: boolean } | undefined;
    });
    for (let i = 0; i < 4; i++) await coalescer.mark({ messageId: "m5", at: 5 });
    expect(sent).toEqual(["m5", "m5", "m5", "m5"]);
    expect(coalescer.lastAcknowledged?.messageId).toBe("m5");
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});

describe("send queue", () => {
  it("runs one conversation's sends in order, goes on after a failure, and keeps conversations apart", async () => {
    const queues = new SendQueues();
    const order: string[] = [];
    let releaseA: () => void = () => {};
    const a1 = queues.run("a", () => new Promise<void>((r) => (releaseA = () => (order.push("a1"), r()))));
    const a2 = queues.run("a", async () => {
      order.push("a2");
      throw new Error("no");
    });
    const a3 = queues.run("a", async () => order.push("a3"));
    await queues.run("b", async () => order.push("b1"));
    expect(order).toEqual(["b1"]);
    releaseA();
    await a1;
    await expect(a2).rejects.toThrow("no");
    await a3;
    expect(order).toEqual(["b1", "a1", "a2", "a3"]);
  });
});

describe("typing", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("outgoing: started on each non-blank change, stopped 3,000 ms after the last or at once on send", () => {
    const said: boolean[] = [];
    const typing = new OutgoingTyping((s) => said.push(s));
    typing.draftChanged("   ");
    expect(said).toEqual([]);
    typing.draftChanged("h");
    vi.advanceTimersByTime(2_999);
    typing.draftChanged("hi");
    vi.advanceTimersByTime(2_999);
    expect(said).toEqual([true, true]);
    vi.advanceTimersByTime(1);
    expect(said).toEqual([true, true, false]);
    typing.draftChanged("again");
    typing.stop();
    typing.stop();
    vi.advanceTimersByTime(10_000);
    expect(said).toEqual([true, true, false, true, false]);
  });

  it("incoming: 6,000 ms after the last started, or until stopped", () => {
    const seen: string[][] = [];
    const typing = new IncomingTyping((users) => seen.push(users));
    typing.started("u2");
    vi.advanceTimersByTime(5_000);
    typing.started("u2");
    vi.advanceTimersByTime(5_999);
    expect(typing.typing).toEqual(["u2"]);
    vi.advanceTimersByTime(1);
    expect(typing.typing).toEqual([]);
    typing.started("u3");
    typing.stopped("u3");
    expect(seen).toEqual([["u2"], [], ["u3"], []]);
  });
});

describe("sending", () => {
  it.each([
    ["offline", new DMRequestError(500, "Boom"), false, "You're offline."],
    ["network failure", new TypeError("Failed to fetch"), true, "You're offline."],
    ["a full stop is added", new DMRequestError(422, "Nope"), true, "Nope."],
    ["kept when present", new DMRequestError(422, "Too long!"), true, "Too long!"],
    ["generic texts give none", new DMRequestError(500, "Failed to send message"), true, undefined],
    ["generic service text", new DMRequestError(500, "DM request failed"), true, undefined],
  ])("failure reason: %s", (_name, error, online, reason) => {
    expect(sendFailureReason(error, online)).toBe(reason);
  });

  it("a message with a quote goes over HTTP only; a failure keeps it failed, retry resends the same client id", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const socket = { sendConfirmed: vi.fn(async () => false) };
    const posted: unknown[] = [];
    let fail = true;
    const request = (async (_path: string, options?: { json?: unknown }) => {
      posted.push(options?.json);
      if (fail) throw new DMRequestError(422, "Nope");
      const json = options!.json as { body: string; client_message_id: string };
      return { id: "m9", sender_id: "me", created_at: "2026-01-05T10:00:00Z", ...json };
    }) as DmRequester;
    const threads = createDmThreads({ socket, request, isOnline: () => true });
    const { message, done } = threads.sendText("c1", "me", "quoted", "m1");
    expect(threads.store.getState().messages.c1).toMatchObject([{ id: message.id, delivery_status: "sending" }]);
    await done;
    expect(socket.sendConfirmed).not.toHaveBeenCalled();
    expect(threads.store.getState().messages.c1).toMatchObject([
      { delivery_status: "failed", delivery_error: "Nope." },
    ]);
    expect(error.mock.calls[0]?.[0]).toBe("DM send failed:");
    fail = false;
    await threads.retry("c1", message.client_message_id!);
    expect(posted).toEqual([
      { body: "quoted", client_message_id: message.client_message_id, reply_to_message_id: "m1" },
      { body: "quoted", client_message_id: message.client_message_id, reply_to_message_id: "m1" },
    ]);
    expect(threads.store.getState().messages.c1!.map((m) => [m.id, m.delivery_status])).toEqual([["m9", undefined]]);
  });

  it("a read frame from the peer keeps the newest read time; own frames and typing are ignored", () => {
    const threads = createDmThreads({
      socket: { sendConfirmed: async () => true },
      request: (async () => undefined) as DmRequester,
    });
    const read = (reader: string, at: string) =>
      threads.applyFrame({ type: "dm.thread.read", conversation_id: "c1", reader_id: reader, last_read_at: at }, "me");
    read("peer", "2026-01-05T10:00:02Z");
    read("peer", "2026-01-05T10:00:01Z");
    read("me", "2026-01-05T11:00:00Z");
    expect(threads.store.getState().peerReadAt).toEqual({ c1: "2026-01-05T10:00:02Z" });
    threads.applyFrame({ type: "dm.typing.started", conversation_id: "c1", user_id: "me" }, "me");
    threads.applyFrame({ type: "dm.typing.started", conversation_id: "c1", user_id: "peer" }, "me");
    expect(threads.store.getState().typing).toEqual({ c1: ["peer"] });
    threads.applyFrame(
      {
        type: "dm.message.created",
        conversation_id: "c1",
        message: msg("m1", "2026-01-05T10:00:03Z", { sender_id: "peer" }),
      },
      "me",
    );
    expect(threads.store.getState().typing).toEqual({ c1: [] });
  });
});

describe("merging a fetched page", () => {
  const t = (s: number) => `2026-01-05T10:00:${String(s).padStart(2, "0")}Z`;
  const at = (id: string, created: number, updated: number, body = id) =>
    msg(id, t(created), { updated_at: t(updated), body });
  it.each<[string, DmMessage[], DmMessage[], string[], Set<string>?, string[]?]>([
    [
      "the later change wins either way",
      [at("m1", 1, 5, "mine"), at("m2", 2, 2, "old")],
      [at("m1", 1, 3, "theirs"), at("m2", 2, 4, "new")],
      ["m1:mine", "m2:new"],
    ],
    [
      "a tie keeps the fetched one unless changed locally since the request",
      [at("m1", 1, 1, "edited"), at("m2", 2, 2, "edited")],
      [at("m1", 1, 1, "served"), at("m2", 2, 2, "served")],
      ["m1:edited", "m2:served"],
      new Set(),
      ["m1"],
    ],
    [
      "deleted before or during the request stays gone",
      [at("m1", 1, 1)],
      [at("m1", 1, 1), at("m2", 2, 2), at("m3", 3, 3)],
      ["m3:m3"],
      new Set(["m1", "m2"]),
    ],
    [
      "pending stays last and its delivered copy replaces it",
      [
        at("m1", 1, 1),
        msg("pending-k", t(9), { sender_id: "me", client_message_id: "k", delivery_status: "sending", body: "p" }),
        msg("pending-j", t(8), { sender_id: "me", client_message_id: "j", delivery_status: "failed", body: "f" }),
      ],
      [at("m0", 0, 0), msg("m5", t(5), { sender_id: "me", client_message_id: "k", body: "p" })],
      ["m0:m0", "m1:m1", "m5:p", "pending-j:f"],
    ],
  ])("%s", (_name, shown, fetched, expected, deleted = new Set(), changed = []) => {
    const merged = mergePage(shown, fetched, { deleted, changedLocallySinceRequest: (m) => changed.includes(m.id) });
    expect(merged.map((m) => `${m.id}:${m.body}`)).toEqual(expected);
  });

  it("a message deleted over the socket while the read runs does not come back; its quotes become deleted quotes", async () => {
    let answer: (page: DmMessage[]) => void = () => {};
    const request = ((path: string) =>
      path.endsWith("/messages?limit=50")
        ? new Promise<DmMessage[]>((r) => (answer = r))
        : Promise.resolve(undefined)) as DmRequester;
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request });
    const m1 = msg("m1", "2026-01-05T10:00:01Z");
    const m2 = msg("m2", "2026-01-05T10:00:02Z", {
      reply_to_message_id: "m1",
      reply_to: { id: "m1", excerpt: "x", deleted: false },
    });
    threads.applyFrame({ type: "dm.message.created", conversation_id: "c1", message: m1 }, "me");
    const loading = threads.load("c1");
    threads.applyFrame({ type: "dm.message.deleted", conversation_id: "c1", message_id: "m1" }, "me");
    answer([m1, m2]);
    await loading;
    expect(threads.store.getState().messages.c1).toMatchObject([{ id: "m2", reply_to: { deleted: true } }]);
    // A late update of the deleted message is ignored too.
    threads.applyFrame({ type: "dm.message.updated", conversation_id: "c1", message: { ...m1, body: "back" } }, "me");
    expect(threads.store.getState().messages.c1!.map((m) => m.id)).toEqual(["m2"]);
    expect(threads.store.getState().hasOlder.c1).toBe(false);
  });

  it("an edit shows at once and is put back when the service refuses it", async () => {
    let refuse: (e: Error) => void = () => {};
    const request = ((_path: string, options?: { method?: string }) =>
      options?.method === "PATCH"
        ? new Promise((_r, fail) => (refuse = fail))
        : Promise.resolve(undefined)) as DmRequester;
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request });
    threads.applyFrame(
      {
        type: "dm.message.created",
        conversation_id: "c1",
        message: msg("m1", "2026-01-05T10:00:01Z", { body: "old" }),
      },
      "me",
    );
    const editing = threads.edit("c1", "m1", "new");
    expect(threads.store.getState().messages.c1).toMatchObject([{ body: "new", edited_at: expect.any(String) }]);
    refuse(new DMRequestError(403, "Not yours"));
    await expect(editing).rejects.toThrow("Not yours");
    expect(threads.store.getState().messages.c1).toMatchObject([{ body: "old" }]);
    expect(threads.store.getState().messages.c1![0]!.edited_at).toBeUndefined();
  });
});

describe("the viewer's own read frame", () => {
  const conversation = {
    id: "c1",
    unread_count: 3,
    last_message_id: "m9",
    last_message_at: "2026-01-05T10:00:09Z",
  };
  it.each<[string, Record<string, unknown>, number | "refresh"]>([
    ["covers the last message by id", { last_read_message_id: "m9" }, 0],
    ["covers it by time", { last_read_message_id: "m8", last_read_at: "2026-01-05T10:00:09+00:00" }, 0],
    [
      "an older mark reads the list again",
      { last_read_message_id: "m8", last_read_at: "2026-01-05T10:00:08Z" },
      "refresh",
    ],
    ["no time to compare", { last_read_message_id: "m8" }, "refresh"],
  ])("%s", (_name, frame, expected) => {
    const next = conversationAfterOwnRead(conversation, frame);
    expect(next === "refresh" ? next : next.unread_count).toBe(expected);
  });
});

describe("reading threads", () => {
  const page = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) =>
      msg(`m${from + i}`, new Date(Date.UTC(2026, 0, 5, 10, 0, from + i)).toISOString()),
    );
  const pathsOf = (request: ReturnType<typeof vi.fn>) => request.mock.calls.map((c) => c[0] as string);

  it("shares a read in flight and runs one more when asked meanwhile; warming reads once, a failed read may be tried again", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const answers: Array<(v: DmMessage[]) => void> = [];
    const request = vi.fn((path: string) =>
      path.includes("d2") && answers.length === 0
        ? Promise.reject(new DMRequestError(500, "down")).finally(() => answers.push(() => {}))
        : new Promise<DmMessage[]>((r) => answers.push(r)),
    );
    const threads = createDmThreads({
      socket: { sendConfirmed: async () => true },
      request: request as unknown as DmRequester,
      isOnline: () => true,
    });
    const first = threads.load("d/1");
    const second = threads.load("d/1");
    const third = threads.warm("d/1");
    expect(pathsOf(request)).toEqual(["/conversations/d%2F1/messages?limit=50"]);
    answers.shift()!(page(50));
    await vi.waitFor(() => expect(request).toHaveBeenCalledTimes(2));
    answers.shift()!(page(50));
    await Promise.all([first, second, third]);
    expect(threads.store.getState().hasOlder["d/1"]).toBe(true);
    await threads.warm("d/1");
    expect(request).toHaveBeenCalledTimes(2);

    answers.length = 0;
    await threads.warm("d2");
    expect(threads.store.getState().messages.d2).toBeUndefined();
    expect(threads.store.getState().loadError.d2).toBe("Couldn't load messages. Try again in a moment.");
    const again = threads.warm("d2");
    answers.at(-1)!(page(1));
    await again;
    expect(threads.store.getState().messages.d2).toHaveLength(1);
    expect(threads.store.getState().loadError.d2).toBeNull();
    warn.mockRestore();
  });

  it("keeps only the most recently read conversations, never the open one", async () => {
    const request = vi.fn(async () => page(2));
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request: request as DmRequester });
    threads.setOpen("d0");
    for (let i = 0; i <= KEEP_DM_THREADS + 1; i++) await threads.warm(`d${i}`);
    const kept = Object.keys(threads.store.getState().messages);
    expect(kept).toHaveLength(KEEP_DM_THREADS);
    expect(kept).toContain("d0");
    expect(kept).not.toContain("d1");
    expect(kept).not.toContain("d2");
    expect(kept).toContain(`d${KEEP_DM_THREADS + 1}`);
  });

  it("drops an answer that arrives after the user changed", async () => {
    let answer!: (value: DmMessage[]) => void;
    const request = () => new Promise<DmMessage[]>((r) => (answer = r));
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request: request as DmRequester });
    const read = threads.warm("d1");
    resetAllStores();
    answer(page(1));
    await read;
    expect(threads.store.getState().messages).toEqual({});
  });

  it("shows the user's cached thread at once and stores the fresh page back", async () => {
    localStorage.clear();
    let answer!: (value: DmMessage[]) => void;
    const request = () => new Promise<DmMessage[]>((r) => (answer = r));
    const make = () =>
      createDmThreads({
        socket: { sendConfirmed: async () => true },
        request: request as DmRequester,
        viewer: () => "me",
      });
    const before = make();
    const loading = before.load("c1");
    answer(page(3));
    await loading;
    resetAllStores();
    const after = make();
    const reading = after.load("c1");
    expect(after.store.getState().messages.c1!.map((m) => m.id)).toEqual(["m0", "m1", "m2"]);
    answer(page(2, 3));
    await reading;
    expect(after.store.getState().messages.c1!.map((m) => m.id)).toEqual(["m0", "m1", "m2", "m3", "m4"]);
    // Another user's cache is not theirs.
    const other = createDmThreads({
      socket: { sendConfirmed: async () => true },
      request: request as DmRequester,
      viewer: () => "someone-else",
    });
    void other.load("c1");
    expect(other.store.getState().messages.c1).toBeUndefined();
  });

  it("reads older pages from the oldest shown message, and a quote searches back at most 20 pages", async () => {
    const request = vi.fn(async (path: string) => {
      if (!path.includes("before_message_id")) return page(50, 1000);
      const before = Number(/before_message_id=m(-?\d+)/.exec(path)![1]);
      return page(50, before - 50);
    });
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request: request as DmRequester });
    await threads.load("c1");
    await threads.loadOlder("c1");
    expect(pathsOf(request).at(-1)).toBe("/conversations/c1/messages?limit=50&before_message_id=m1000");
    expect(threads.store.getState().messages.c1).toHaveLength(100);
    expect(await threads.findQuoted("c1", "m700")).toBe(true);
    expect(request).toHaveBeenCalledTimes(1 + 6);
    request.mockClear();
    expect(await threads.findQuoted("c1", "m-5000")).toBe(false);
    expect(request).toHaveBeenCalledTimes(20);
  });
});

describe("replies, reactions and deletes", () => {
  it("a text reply goes over the socket, falls back to HTTP, and the answer's parent replaces the shown one", async () => {
    const socket = { sendConfirmed: vi.fn(async () => false) };
    const parent = msg("p1", "2026-01-05T10:00:00Z", { reply_count: 0 });
    const request = vi.fn(async (path: string, options?: { json?: unknown }) => {
      if (path.endsWith("/replies") && options?.json) {
        const json = options.json as { body: string; client_message_id: string };
        return {
          message: { id: "r1", parent_message_id: "p1", sender_id: "me", created_at: "2026-01-05T10:00:05Z", ...json },
          parent_message: { ...parent, reply_count: 1 },
        };
      }
      return [];
    });
    const threads = createDmThreads({ socket, request: request as DmRequester });
    threads.applyFrame({ type: "dm.message.created", conversation_id: "c1", message: parent }, "me");
    await threads.loadReplies("c1", "p1");
    const { done } = threads.sendReply("c1", "p1", "me", "in thread");
    expect(threads.store.getState().replies.p1).toMatchObject([{ body: "in thread", delivery_status: "sending" }]);
    await done;
    expect(socket.sendConfirmed).toHaveBeenCalledWith(
      expect.objectContaining({ type: "dm.thread.reply.send", parent_message_id: "p1", body: "in thread" }),
    );
    expect(threads.store.getState().replies.p1!.map((m) => [m.id, m.delivery_status])).toEqual([["r1", undefined]]);
    expect(threads.store.getState().messages.c1).toMatchObject([{ id: "p1", reply_count: 1 }]);

    // Deleting the parent over the socket drops its replies too.
    threads.applyFrame({ type: "dm.message.deleted", conversation_id: "c1", message_id: "p1" }, "me");
    expect(threads.store.getState().messages.c1).toEqual([]);
    expect(threads.store.getState().replies.p1).toBeUndefined();
  });

  it("a reaction shows at once, follows the service's answer, and is put back when refused", async () => {
    let refuse = false;
    const request = vi.fn(async (_path: string, options?: { method?: string }) => {
      if (refuse) throw new DMRequestError(403, "No");
      const adding = options?.method === "PUT";
      return { message: { ...m, reactions: adding ? [{ emoji: "👍", count: 2, reacted_by_me: true }] : [] } };
    });
    const m = msg("m1", "2026-01-05T10:00:00Z", { reactions: [{ emoji: "👍", count: 1, reacted_by_me: false }] });
    const threads = createDmThreads({ socket: { sendConfirmed: async () => true }, request: request as DmRequester });
    threads.applyFrame({ type: "dm.message.created", conversation_id: "c1", message: m }, "me");
    await threads.react("c1", "m1", "👍");
    expect(request.mock.calls[0]).toEqual([
      "/conversations/c1/messages/m1/reactions",
      { method: "PUT", json: { emoji: "👍" } },
    ]);
    expect(threads.store.getState().messages.c1![0]!.reactions).toEqual([
      { emoji: "👍", count: 2, reacted_by_me: true },
    ]);
    await threads.react("c1", "m1", "👍");
    expect(request.mock.calls[1]![0]).toBe("/conversations/c1/messages/m1/reactions?emoji=%F0%9F%91%8D");
    refuse = true;
    await expect(threads.react("c1", "m1", "🎉")).rejects.toThrow("No");
    expect(threads.store.getState().messages.c1![0]!.reactions).toEqual([]);
  });
});

describe("what a message may carry", () => {
  const MB = 2 ** 20;
  const f = (name: string, type: string, size = 1000) => ({ name, type, size });
  const images = (n: number) => Array.from({ length: n }, (_, i) => f(`p${i}.png`, "image/png"));
  it.each<[string, ReturnType<typeof f>[], number | undefined, string | null]>([
    ["eight pictures by default", images(8), undefined, null],
    ["nine pictures", images(9), undefined, "Up to 8 files at a time"],
    ["the conversation's own limit", images(3), 2, "Up to 2 files at a time"],
    ["two videos", [f("a.mp4", "video/mp4"), f("b.webm", "video/webm")], undefined, "One video at a time"],
    [
      "five documents",
      Array.from({ length: 5 }, (_, i) => f(`d${i}.pdf`, "")),
      undefined,
      "Up to 4 documents at a time",
    ],
    ["a picture of exactly 10 MB", [f("big.png", "image/png", 10 * MB)], undefined, null],
    [
      "a picture over 10 MB",
      [f("big.png", "image/png", 10 * MB + 1)],
      undefined,
      "Image is too large - the limit is 10 MB",
    ],
    [
      "a video over 50 MB",
      [f("v.mp4", "video/mp4", 50 * MB + 1)],
      undefined,
      "Video is too large - the limit is 50 MB",
    ],
    [
      "a document over 25 MB",
      [f("d.pdf", "application/pdf", 25 * MB + 1)],
      undefined,
      "Document is too large - the limit is 25 MB",
    ],
    [
      "a kind it does not take",
      [f("a.zip", "application/zip")],
      undefined,
      "Only pictures, videos and PDF documents can be sent",
    ],
  ])("%s", (_name, files, max, problem) => {
    expect(dmFilesProblem(files, max)).toBe(problem);
  });
});

describe("time labels of a thread", () => {
  const at = (h: number, m: number, day = 5) => new Date(2026, 0, day, h, m).toISOString();
  it("a day divider before each day's first message; the time where the sender, the day or a five-minute gap changes", () => {
    const list = [
      msg("a", at(10, 0)),
      msg("b", at(10, 4)),
      msg("c", at(10, 10)),
      msg("d", at(10, 11), { sender_id: "me" }),
      msg("e", at(9, 0, 6), { sender_id: "me" }),
    ];
    expect(threadMarks(list)).toEqual([
      { dayBefore: true, showTime: false },
      { dayBefore: false, showTime: true },
      { dayBefore: false, showTime: true },
      { dayBefore: false, showTime: true },
      { dayBefore: true, showTime: true },
    ]);
  });
});
