import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import {
  emptyPrefs,
  groupChannels,
  isMuted,
  mutedLabel,
  notifies,
  readChannelList,
  type ChannelList,
  type ChannelPrefs,
} from "./channel-list";
import { createChannels } from "./channel-store";
import type * as api from "./client";
import {
  dayLabel,
  deleteRepliesText,
  groupStarts,
  INVALID_RECEIPT,
  readMessagePage,
  typingLine,
  type ChannelMessage,
} from "./message-rules";
import { ReactionQueue } from "./reaction-queue";

const prefs = (over: Partial<ChannelPrefs> = {}): ChannelPrefs => ({ ...emptyPrefs(), ...over });
const ch = (id: string, section_id = "main") => ({ id, kind: "text", name: id, section_id });

describe("groupChannels", () => {
  const list = readChannelList({
    channels: [ch("a"), ch("b", "s2"), ch("c", "gone"), ch("d", "s1"), ch("e")],
    sections: [
      { id: "s2", name: "Later", position: 2 },
      { id: "s1", name: "Sooner", position: 1 },
    ],
  });

  it("puts Main first with the channels of missing sections, then sections by position", () => {
    const shown = groupChannels(list, prefs());
    expect(shown.map((s) => [s.section.name, s.channels.map((c) => c.id)])).toEqual([
      ["Main", ["a", "c", "e"]],
      ["Sooner", ["d"]],
      ["Later", ["b"]],
    ]);
  });

  it("puts pinned channels first in their section and shows a collapsed section as its count", () => {
    const shown = groupChannels(list, prefs({ pinnedIds: ["e"], collapsedCategoryIds: ["s2"] }));
    expect(shown[0]!.channels.map((c) => c.id)).toEqual(["e", "a", "c"]);
    expect(shown[2]).toMatchObject({ collapsed: true, channels: [], count: 1 });
  });

  it("leaves out list entries that are not channels and keeps the rest", () => {
    const read = readChannelList({ channels: [ch("a"), { id: "x", kind: "unknown" }, null, { kind: "text" }] });
    expect(read.channels.map((c) => c.id)).toEqual(["a"]);
    expect(() => readChannelList({ sections: [] })).toThrow("The channel list has no channels");
  });
});

describe("mutes and notification levels", () => {
  const now = new Date(2026, 0, 5, 12, 0).getTime();
  it.each([
    ["no mute", {}, false, true, null],
    ["until turned back on", { mutedUntil: { c: null } }, true, false, "Muted"],
    ["an end still ahead today", { mutedUntil: { c: now + 3_600_000 } }, true, false, "Muted until 1:00 PM"],
    ["an end on another day", { mutedUntil: { c: now + 2 * 86_400_000 } }, true, false, "Muted until Wed, Jan 7"],
    ["an end that has passed", { mutedUntil: { c: now - 1 } }, false, true, null],
    ["level none", { notifyLevel: { c: "none" as const } }, false, false, null],
    ["level mentions", { notifyLevel: { c: "mentions" as const } }, false, true, null],
  ])("%s", (_name, over, muted, notifying, label) => {
    const p = prefs(over);
    expect(isMuted(p, "c", now)).toBe(muted);
    expect(notifies(p, "c", now)).toBe(notifying);
    expect(mutedLabel(p, "c", now)).toBe(label);
  });
});

const msg = (id: string, fields: Partial<ChannelMessage> = {}): ChannelMessage => ({
  id,
  sender_id: "u2",
  body: id,
  created_at: "2026-01-05T10:00:00.000Z",
  updated_at: "2026-01-05T10:00:00.000Z",
  ...fields,
});

/** The time `i` seconds after 10:00 on the test's day. */
const second = (i: number) => new Date(Date.UTC(2026, 0, 5, 10, 0, 0) + i * 1000).toISOString();

describe("how messages show", () => {
  it("groups one sender's run within a minute, never across a sender, a minute, an assistant or an event", () => {
    const at = (s: number) => new Date(Date.UTC(2026, 0, 5, 10, 0, s)).toISOString();
    const list = [
      msg("1", { created_at: at(1) }),
      msg("2", { created_at: at(30) }),
      msg("3", { created_at: at(59), pelloch_owner_id: "u2" }),
      msg("4", { created_at: at(59), sender_id: "u3" }),
      msg("5", { created_at: at(61), sender_id: "u3" }),
      msg("6", { created_at: at(62), sender_id: "u3", event: { kind: "join" } }),
    ];
    expect(groupStarts(list)).toEqual([true, false, true, true, true, true]);
  });

  it.each([
    [[], ""],
    [["Ana"], "Ana is typing…"],
    [["Ana", "Bo"], "Ana and Bo are typing…"],
    [["Ana", "Bo", "Cy"], "Several people are typing…"],
  ])("types %j as %s", (names, line) => expect(typingLine(names)).toBe(line));

  it.each([
    [new Date(2026, 0, 5, 8), "Today"],
    [new Date(2026, 0, 4, 23), "Yesterday"],
    [new Date(2026, 0, 2, 9), "January 2"],
    [new Date(2025, 11, 30, 9), "December 30, 2025"],
  ])("labels the day of %s as %s", (at, label) =>
    expect(dayLabel(at.toISOString(), new Date(2026, 0, 5, 18))).toBe(label),
  );

  it.each([
    [0, null],
    [1, "Its 1 reply goes too."],
    [2, "Its 2 replies go too."],
  ])("says what a delete takes with %i replies", (n, text) => expect(deleteRepliesText(n)).toBe(text));
});

describe("readMessagePage", () => {
  it("fills compact pages from the shared receipts and fails a page with a bad index", () => {
    const page = readMessagePage({
      messages: [{ id: "a", read_receipt_indices: [1, 0] }],
      read_receipts: [{ user_id: "u1" }, { user_id: "u2" }],
      revision: 4,
    });
    expect(page).toMatchObject({
      revision: 4,
      messages: [{ id: "a", read_receipts: [{ user_id: "u2" }, { user_id: "u1" }] }],
    });
    for (const bad of [[2], [-1], [0.5], ["0"]])
      expect(() =>
        readMessagePage({ messages: [{ id: "a", read_receipt_indices: bad }], read_receipts: [{}, {}] }),
      ).toThrow(INVALID_RECEIPT);
    expect(readMessagePage({ unchanged: true, revision: 4 })).toEqual({ unchanged: true, revision: 4 });
  });
});

describe("ReactionQueue", () => {
  it("keeps one mark in flight per message and emoji, sends only the newest wanted state, and never drops another pair", async () => {
    const sent: string[] = [];
    const releases: Array<() => void> = [];
    const queue = new ReactionQueue(
      (id, emoji, on) =>
        new Promise<void>((resolve) => {
          sent.push(`${id}${emoji}${on ? "+" : "-"}`);
          releases.push(resolve);
        }),
      () => {},
    );
    const a = queue.toggle("A", "🔥", true, false);
    queue.toggle("A", "🔥", false, true);
    queue.toggle("A", "🔥", true, false);
    const b = queue.toggle("B", "🔥", true, false);
    const c = queue.toggle("C", "❤️", true, false);
    expect(sent).toEqual(["A🔥+", "B🔥+", "C❤️+"]);
    for (const r of releases.splice(0)) r();
    await Promise.all([a, b, c]);
    // Off then on again while the first was in flight: the service already holds "on".
    expect(sent).toEqual(["A🔥+", "B🔥+", "C❤️+"]);

    const d = queue.toggle("A", "🔥", false, true);
    queue.toggle("A", "🔥", true, false);
    queue.toggle("A", "🔥", false, true);
    releases.shift()!();
    await vi.waitFor(() => expect(sent.at(-1)).toBe("A🔥-"));
    expect(sent.slice(3)).toEqual(["A🔥-"]);
    releases.shift()?.();
    await d;
  });
});

/** A client of the message calls in memory, with the calls it saw. */
function fakeClient() {
  const calls: string[] = [];
  const places = new Map<string, { messages: ChannelMessage[]; revision: number }>();
  const client = {
    fetchChannelList: vi.fn(async (_g: string, _signal?: AbortSignal): Promise<ChannelList> => {
      calls.push("list");
      return readChannelList({ channels: [ch("c1")], revisions: { c1: { messages: 7 } }, chat_channel_id: "chat" });
    }),
    fetchMessagePage: vi.fn(async (_g: string, placeId: string, query: Parameters<typeof api.fetchMessagePage>[2]) => {
      calls.push(`page ${JSON.stringify(query)}`);
      const p = places.get(placeId) ?? { messages: [], revision: 1 };
      if ("sinceRevision" in query && query.sinceRevision === p.revision)
        return { unchanged: true as const, revision: p.revision };
      const at = (id: string) => p.messages.findIndex((m) => m.id === id);
      let from = Math.max(0, p.messages.length - 50);
      if ("around" in query) from = Math.max(0, at(query.around) - 25);
      if ("after" in query) from = at(query.after) + 1;
      return { messages: p.messages.slice(from, from + 50), revision: p.revision, hasOlder: from > 0 };
    }),
    postMessage: vi.fn(async (_g: string, _p: string, body: string, cid: string) =>
      msg(`srv-${cid}`, { body, client_message_id: cid, sender_id: "u1" }),
    ),
    editMessage: vi.fn(async (_g: string, _p: string, id: string, body: string) =>
      msg(id, {
        body: `${body} (as stored)`,
        sender_id: "u1",
        edited_at: "2026-01-05T10:00:05.000Z",
        updated_at: "2026-01-05T10:00:05.000Z",
      }),
    ),
    setReaction: vi.fn(async () => {
      throw new Error("Reactions are down");
    }),
    postRead: vi.fn(async () => {}),
  };
  return { client: client as unknown as typeof api, calls, places, raw: client };
}

describe("the channels store", () => {
  let connected: boolean;
  let confirm: boolean;
  let clock: number;
  let fake: ReturnType<typeof fakeClient>;
  let store: ReturnType<typeof createChannels>;

  beforeEach(() => {
    resetAllStores();
    localStorage.clear();
    connected = true;
    confirm = false;
    clock = Date.UTC(2026, 0, 5, 10, 0, 0);
    fake = fakeClient();
    store = createChannels({
      socket: { isConnected: () => connected, sendConfirmed: async () => confirm },
      viewer: () => "u1",
      now: () => clock,
      isOnline: () => true,
      client: fake.client,
    });
  });
  afterEach(() => vi.useRealTimers());

  it("makes no request while the shown revision is the list's and the socket is connected, and one after a reconnect", async () => {
    fake.places.set("c1", { messages: [msg("m1")], revision: 7 });
    await store.loadList("g");
    await store.loadMessages("g", "c1");
    expect(fake.calls).toEqual(["list", "page {}"]);
    await store.loadList("g", { force: true });
    await store.loadMessages("g", "c1");
    expect(fake.calls).toHaveLength(3);
    connected = false;
    await store.loadMessages("g", "c1");
    expect(fake.calls.at(-1)).toBe('page {"sinceRevision":7}');
    connected = true;
    await store.loadList("g", { force: true });
    store.reconnected();
    await store.loadMessages("g", "c1");
    expect(fake.calls.at(-1)).toBe('page {"sinceRevision":7}');
    // A list older than its trust window is not taken at its word either.
    await store.loadList("g", { force: true });
    clock += 30_001;
    const before = fake.calls.length;
    await store.loadMessages("g", "c1");
    expect(fake.calls.length).toBe(before + 1);
    expect(store.store.getState().messages["g:c1"]!.map((m) => m.id)).toEqual(["m1"]);
  });

  it("gives a forced list reload a read of its own, and keeps it over an older read that answers later", async () => {
    const answers: Array<(names: string[]) => void> = [];
    const signals: Array<AbortSignal | undefined> = [];
    fake.raw.fetchChannelList.mockImplementation(
      (_g: string, signal?: AbortSignal) =>
        new Promise<ChannelList>((resolve) => {
          signals.push(signal);
          answers.push((names) => resolve(readChannelList({ channels: names.map((n) => ch(n)) })));
        }),
    );
    const names = () => store.store.getState().lists.g?.channels.map((c) => c.id);
    const first = store.loadList("g");
    void store.loadList("g"); // an ordinary read joins the one under way
    expect(answers).toHaveLength(1);
    const forced = store.loadList("g", { force: true });
    expect(answers).toHaveLength(2);
    expect(signals[1]).toBeInstanceOf(AbortSignal); // so the API client cannot join it either
    answers[1]!(["c1", "renamed"]);
    await forced;
    answers[0]!(["c1"]); // begun before the change, answering after it
    expect((await first).channels.map((c) => c.id)).toEqual(["c1", "renamed"]);
    expect(names()).toEqual(["c1", "renamed"]);

    // The other way round: the older answers first and is not kept; the forced one is.
    const older = store.loadList("g", { force: true });
    const newer = store.loadList("g", { force: true });
    answers[2]!(["old"]);
    answers[3]!(["new"]);
    await Promise.all([older, newer]);
    expect(names()).toEqual(["new"]);
  });

  it("keeps a thread reply out of the channel's list, also when it arrives before its parent", () => {
    const reply = msg("r1", { parent_message_id: "p1" });
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: reply,
    });
    store.applyFrame({
      type: "community.channel.thread.reply.created",
      community_id: "g",
      channel_id: "c1",
      parent_message_id: "p1",
      message: msg("r2", { parent_message_id: "p1" }),
    });
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: msg("p1"),
    });
    const s = store.store.getState();
    expect(s.messages["g:c1"]!.map((m) => m.id)).toEqual(["p1"]);
    expect(s.replies.p1!.map((m) => m.id)).toEqual(["r1", "r2"]);
  });

  it("lets the service's copy win once an edit returned, also against a later page read on a clock ahead of the service's", async () => {
    store.applyFrame({
      type: "community.chat.message.created",
      community_id: "g",
      message: msg("m1", { sender_id: "u1" }),
    });
    const editing = store.edit("g", "chat", "m1", "new words");
    expect(store.store.getState().messages["g:chat"]![0]!.body).toBe("new words");
    await editing;
    expect(store.store.getState().messages["g:chat"]![0]!.body).toBe("new words (as stored)");
    // The page's clock runs ahead of the service's: a later page still takes the service's copy.
    clock += 3_600_000;
    fake.places.set("chat", {
      messages: [msg("m1", { body: "new words (as stored)", sender_id: "u1", updated_at: "2026-01-05T10:00:05.000Z" })],
      revision: 2,
    });
    await store.loadMessages("g", "chat");
    expect(store.store.getState().messages["g:chat"]![0]!.body).toBe("new words (as stored)");
  });

  it("shows a reaction at once and puts the message back when the request fails", async () => {
    store.applyFrame({ type: "community.chat.message.created", community_id: "g", message: msg("m1") });
    const reacting = store.react("g", "chat", "m1", "❤️");
    expect(store.store.getState().messages["g:chat"]![0]!.reactions).toEqual([
      { emoji: "❤️", count: 1, reacted_by_me: true },
    ]);
    await reacting;
    expect(store.store.getState().messages["g:chat"]![0]!.reactions).toBeUndefined();
  });

  it("sends over the socket first and over HTTP only when the socket did not confirm", async () => {
    confirm = true;
    await store.send("g", "c1", "by socket");
    expect(fake.raw.postMessage).not.toHaveBeenCalled();
    confirm = false;
    await store.send("g", "c1", "by http");
    expect(fake.raw.postMessage).toHaveBeenCalledTimes(1);
    const shown = store.store.getState().messages["g:c1"]!;
    expect(shown.find((m) => m.body === "by http")).toMatchObject({ id: expect.stringMatching(/^srv-/) });
  });

  it("shows who types for 6 s after their last start, and stops at their message", () => {
    vi.useFakeTimers();
    const typing = (user: string, name: string) =>
      store.applyFrame({
        type: "community.channel.typing.started",
        community_id: "g",
        channel_id: "c1",
        user_id: user,
        user: { display_name: name },
      });
    typing("u2", "Bo");
    typing("u3", "Cy");
    expect(typingLine(store.store.getState().typing["g:c1"]!)).toBe("Bo and Cy are typing…");
    vi.advanceTimersByTime(4_000);
    typing("u2", "Bo");
    vi.advanceTimersByTime(2_001);
    expect(store.store.getState().typing["g:c1"]).toEqual(["Bo"]);
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: msg("m9", { sender_id: "u2" }),
    });
    expect(store.store.getState().typing["g:c1"]).toEqual([]);
  });

  it("deletes a message with its thread, and a deleted reply lowers its parent's count", () => {
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: msg("p1", { reply_count: 2 }),
    });
    for (const id of ["r1", "r2"])
      store.applyFrame({
        type: "community.channel.thread.reply.created",
        community_id: "g",
        channel_id: "c1",
        parent_message_id: "p1",
        message: msg(id, { parent_message_id: "p1" }),
      });
    store.applyFrame({
      type: "community.channel.message.deleted",
      community_id: "g",
      channel_id: "c1",
      message_id: "r1",
      parent_message_id: "p1",
    });
    expect(store.store.getState().messages["g:c1"]![0]!.reply_count).toBe(1);
    store.applyFrame({
      type: "community.channel.message.deleted",
      community_id: "g",
      channel_id: "c1",
      message_id: "p1",
    });
    const s = store.store.getState();
    expect(s.messages["g:c1"]).toEqual([]);
    expect(s.replies.p1).toBeUndefined();
  });

  it("a jump far back shows the window around the message, keeps live messages out of it, pages newer, and the latest comes back", async () => {
    const all = Array.from({ length: 200 }, (_, i) => msg(`m${i + 1}`, { created_at: second(i) }));
    fake.places.set("c1", { messages: all, revision: 9 });
    const ids = () => store.store.getState().messages["g:c1"]!.map((m) => m.id);
    await store.jumpTo("g", "c1", "m50");
    expect(ids()[0]).toBe("m25");
    expect(ids().at(-1)).toBe("m74");
    expect(store.store.getState().windows["g:c1"]).toEqual({ around: "m50", hasNewer: true });
    expect(store.store.getState().hasOlder["g:c1"]).toBe(true);
    // A live message would sit past a gap: it waits for the latest.
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: msg("m201", { created_at: second(200) }),
    });
    expect(ids().at(-1)).toBe("m74");
    await store.loadMessages("g", "c1");
    expect(ids().at(-1)).toBe("m74");

    await store.loadNewer("g", "c1");
    expect(ids().at(-1)).toBe("m124");
    expect(fake.calls.at(-1)).toBe('page {"after":"m74"}');

    await store.showLatest("g", "c1");
    expect(store.store.getState().windows["g:c1"]).toBeUndefined();
    expect(ids()[0]).toBe("m151");
    expect(ids().at(-1)).toBe("m200");
  });

  it("a jump near the newest joins the window to it: live messages come in, and fewer than half a page back means no older pages", async () => {
    fake.places.set("c1", {
      messages: Array.from({ length: 30 }, (_, i) => msg(`m${i + 1}`, { created_at: second(i) })),
      revision: 3,
    });
    await store.jumpTo("g", "c1", "m20");
    expect(store.store.getState().windows["g:c1"]).toEqual({ around: "m20", hasNewer: false });
    expect(store.store.getState().hasOlder["g:c1"]).toBe(false);
    store.applyFrame({
      type: "community.channel.message.created",
      community_id: "g",
      channel_id: "c1",
      message: msg("m31", { created_at: second(30) }),
    });
    expect(store.store.getState().messages["g:c1"]!.at(-1)!.id).toBe("m31");
    await store.jumpTo("g", "c1", "gone");
    expect(store.store.getState().loadError["g:c1"]).toBe("Couldn't find that message. It may have been deleted.");
  });
});
