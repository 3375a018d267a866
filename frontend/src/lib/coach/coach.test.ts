import { describe, expect, it } from "vitest";
import { cardsOf, humanKey, lendCallArguments, lendCallLine } from "./cards";
import { liveState, typeEventFor, type LiveEvent } from "./live-state";
import { createCoachLists } from "./lists";
import { BOTH_NAMED_WARNING, COACH_ATTACHMENTS, PELLOCH_ATTACHMENTS, routeLine } from "./mentions";
import { createPellochLanes, LANE_FRESH_MS, type LaneMessage, type LanePlace, type LaneRequest } from "./pelloch-lane";
import { messageState, statusLine, withoutMessage } from "./status";
import { guessTopic, type Topic } from "./topics";

describe("where a line goes", () => {
  it.each<[string, string, number, string, string | null, string | null]>([
    ["plain text", "see you at eight", 0, "group", null, null],
    ["@pelloch at the start", "@Pelloch what's on tonight?", 0, "pelloch", null, null],
    ["@pelloch after a blank", "hey @pelloch summarise this", 0, "pelloch", null, null],
    ["@pelloch inside a word", "mail me@pelloch.dev", 0, "group", null, null],
    ["@pellochs is another word", "ask @pellochs", 0, "group", null, null],
    ["@coach", "@coach make a poll", 0, "coach", null, null],
    ["the coach's own name", "@Tutu make a poll", 0, "coach", null, null],
    ["both names", "@pelloch and @coach, plan it", 0, "coach", BOTH_NAMED_WARNING, null],
    ["@pelloch with a file", "@pelloch read this", 1, "pelloch", null, PELLOCH_ATTACHMENTS],
    ["@coach with a file", "@coach file this", 2, "coach", null, COACH_ATTACHMENTS],
    ["a file to the group", "here it is", 1, "group", null, null],
  ])("%s", (_name, text, attachments, to, warning, refusal) => {
    expect(routeLine({ text, coachName: "Tutu", attachments })).toEqual({ to, warning, refusal });
  });

  it("treats every text as a request while replying in a private exchange, unless it names the coach", () => {
    expect(routeLine({ text: "and tomorrow?", replyingToExchange: true }).to).toBe("pelloch");
    expect(routeLine({ text: "@coach and tomorrow?", replyingToExchange: true }).to).toBe("coach");
  });
});

describe("the coach's status", () => {
  it.each([
    [{ working: [], queued: [], busy: false }, "Free to help"],
    [{ working: [], queued: [], busy: true }, "Working on something for the group"],
    [{ working: ["a"], queued: [], busy: false }, "Answering 1 message"],
    [{ working: ["a", "b"], queued: ["c"], busy: false }, "Answering 2 messages, 1 waiting"],
    [{ working: [], queued: ["c", "d"], busy: false }, "Finishing something, 2 waiting"],
  ])("%j reads %s", (status, line) => {
    expect(statusLine(status)).toBe(line);
  });

  it("knows a message's state and hides a cancelled one", () => {
    const status = { working: ["a"], queued: ["b"], busy: false };
    expect([messageState(status, "a"), messageState(status, "b"), messageState(status, "c")]).toEqual([
      "working",
      "queued",
      null,
    ]);
    expect(messageState(withoutMessage(status, "a"), "a")).toBeNull();
  });
});

describe("the live state", () => {
  const at = (ms: number) => 1_000_000 + ms;
  const open = (who: string, ms: number): LiveEvent => ({ kind: "open", who, at: at(ms) });
  const leave = (who: string, ms: number): LiveEvent => ({ kind: "leave", who, at: at(ms) });

  it("types a line out over its time, erases, and moves it to the trail 2 s after it finished", () => {
    const events: LiveEvent[] = [
      open("ana", 0),
      { kind: "type", who: "ana", at: at(100), text: "hello", ms: 1000 },
      { kind: "type", who: "ana", at: at(1200), text: " you", ms: 0, append: true },
      { kind: "erase", who: "ana", at: at(1300), chars: 4, ms: 400 },
    ];
    expect(liveState(events, at(600)).lines).toEqual([{ key: "ana:1", who: "ana", text: "hel", typing: true }]);
    expect(liveState(events, at(1250)).lines[0]).toMatchObject({ text: "hello you", typing: false });
    expect(liveState(events, at(1500)).lines[0]).toMatchObject({ text: "hello y", typing: true });
    expect(liveState(events, at(3600)).lines[0]).toMatchObject({ text: "hello", typing: false });
    const later = liveState(events, at(3800));
    expect(later.lines).toEqual([]);
    expect(later.trail.map((l) => l.text)).toEqual(["hello"]);
  });

  it("replaces a line at once, clears it with an empty replace, and starts a new line on a fresh type", () => {
    const events: LiveEvent[] = [
      open("bo", 0),
      { kind: "type", who: "bo", at: at(10), text: "first", ms: 0 },
      { kind: "type", who: "bo", at: at(20), text: "second", ms: 0 },
      { kind: "type", who: "bo", at: at(30), text: "swapped", replace: true },
    ];
    const state = liveState(events, at(40));
    expect(state.lines.map((l) => l.text)).toEqual(["swapped"]);
    expect(state.trail.map((l) => l.text)).toEqual(["first"]);
    const cleared = liveState([...events, { kind: "type", who: "bo", at: at(50), text: "", replace: true }], at(60));
    expect(cleared.lines).toEqual([]);
    expect(cleared.trail.map((l) => l.text)).toEqual(["first"]);
  });

  it("keeps the last six lines, fresh reactions and honks, and marks a repeated honk", () => {
    const says: LiveEvent[] = Array.from({ length: 8 }, (_, i) => ({
      kind: "say",
      who: "ana",
      at: at(i),
      text: `line ${i}`,
    }));
    const events: LiveEvent[] = [
      ...says,
      { kind: "react", who: "bo", at: at(100), emoji: "🔥" },
      { kind: "honk", from: "ana", to: "bo", at: at(200) },
      { kind: "honk", from: "ana", to: "bo", at: at(2000) },
    ];
    const state = liveState(events, at(2100));
    expect(state.trail.map((l) => l.text)).toEqual(["line 2", "line 3", "line 4", "line 5", "line 6", "line 7"]);
    expect(state.reactions).toEqual([]);
    expect(state.honks.map((h) => h.again)).toEqual([false, true]);
    expect(liveState(events, at(1000)).reactions).toHaveLength(1);
    expect(liveState(events, at(2800)).honks.map((h) => h.again)).toEqual([true]);
  });

  it("records one visit when the last of three leaves, none for someone alone", () => {
    const three: LiveEvent[] = [
      open("ana", 0),
      open("bo", 10),
      { kind: "say", who: "bo", at: at(20), text: "hi" },
      open("cy", 30),
      leave("ana", 40),
      leave("bo", 50),
    ];
    expect(liveState(three, at(60)).record).toBeNull();
    const done = liveState([...three, leave("cy", 70)], at(80));
    expect(done.people).toEqual([]);
    expect(done.record).toMatchObject({ people: ["ana", "bo", "cy"], from: at(0), at: at(70) });
    expect(done.record!.said.map((s) => s.kind)).toEqual(["join", "join", "line", "join", "leave", "leave", "leave"]);
    expect(liveState([open("ana", 0), leave("ana", 10)], at(20)).record).toBeNull();
  });

  it.each<[string, string, string, object | null]>([
    ["a first line", "", "hi", { kind: "type", text: "hi", ms: 80 }],
    ["more typed", "hi", "hi there", { kind: "type", text: " there", ms: 240, append: true }],
    ["letters removed", "hi there", "hi", { kind: "erase", chars: 6, ms: 120 }],
    ["a different draft", "hi there", "bye", { kind: "type", text: "bye", ms: 0, replace: true }],
    ["cleared", "hi", "", { kind: "type", text: "", ms: 0, replace: true }],
    ["no change", "hi", "hi", null],
  ])("sends %s as the right event", (_name, before, after, event) => {
    expect(typeEventFor(before, after)).toEqual(event);
  });
});

describe("the topic guess", () => {
  const topics: Topic[] = [
    { id: "t-growth", name: "Growth", summary: "new members and outreach", text: "flyers posters outreach campus" },
    {
      id: "t-events",
      name: "Events",
      summary: "meetups and trips",
      text: "venue pizza meetup saturday venue",
      guess: /\bvenue\b/i,
    },
    { id: "t-code", name: "Code night", tags: ["hack"], text: "laptops python projects" },
  ];

  it("lets a #topic decide whatever the other words say", () => {
    expect(guessTopic("#growth pizza venue meetup saturday venue", topics)).toMatchObject({
      topic: "t-growth",
      sure: true,
      tagged: true,
    });
    expect(guessTopic("bring laptops #hack", topics).topic).toBe("t-code");
    // A name word of 3 letters or fewer does not name a topic ("code" is 4, "night" 5).
    expect(guessTopic("#night anything", topics).topic).toBe("t-code");
    expect(guessTopic("#t-events", topics).topic).toBe("t-events");
    expect(guessTopic("#nothing here", topics).tagged).toBe(false);
  });

  it("scores the words, sure only well ahead, general when weak", () => {
    const sure = guessTopic("which venue for the saturday meetup, pizza again?", topics);
    expect(sure).toMatchObject({ topic: "t-events", sure: true });
    expect(guessTopic("good morning everyone", topics)).toMatchObject({ topic: "general", sure: false });
    // Stop words and members' names never count.
    expect(guessTopic("growth growth", topics, { names: ["Growth"] }).topic).toBe("general");
  });

  it("keeps the composer's topic for short or weak drafts", () => {
    expect(guessTopic("venue?", topics, { current: "t-growth" }).topic).toBe("t-growth");
    // Three words that lean elsewhere, but weakly.
    expect(guessTopic("pizza meetup saturday", topics).topic).toBe("t-events");
    expect(guessTopic("pizza meetup saturday", topics, { current: "t-growth" }).topic).toBe("t-growth");
    expect(guessTopic("venue pizza meetup saturday venue meetup", topics, { current: "t-growth" }).topic).toBe(
      "t-events",
    );
  });
});

describe("numbered reloads", () => {
  it("shows the cache first and never lets a late older reply win", async () => {
    const replies: Array<(list: unknown[]) => void> = [];
    const cache = new Map<string, unknown[]>([["g:rules", [{ id: "cached" }]]]);
    const lists = createCoachLists({
      fetchList: () => new Promise((resolve) => replies.push(resolve)),
      cache: { read: (k) => cache.get(k) ?? null, write: (k, v) => cache.set(k, v) },
      onChange: () => {},
    });
    expect(lists.get("g", "rules").items).toEqual([{ id: "cached" }]);
    const first = lists.reload("g", "rules");
    const second = lists.reload("g", "rules");
    replies[1]!([{ id: "new" }]);
    await second;
    replies[0]!([{ id: "old" }]);
    await first;
    expect(lists.get("g", "rules").items).toEqual([{ id: "new" }]);
    expect(cache.get("g:rules")).toEqual([{ id: "new" }]);
  });

  it("highlights newly lent apps once on an update's reload", async () => {
    let answer: unknown[] = [{ app: "gcal" }];
    const lists = createCoachLists({
      fetchList: async () => answer,
      cache: { read: () => null, write: () => {} },
      onChange: () => {},
    });
    await lists.reload("g", "lends");
    answer = [{ app: "gcal" }, { app: "notion" }];
    await lists.reload("g", "lends", { highlight: true });
    expect(lists.get("g", "lends").fresh).toEqual(["notion"]);
    await lists.reload("g", "lends");
    expect(lists.get("g", "lends").fresh).toEqual([]);
  });

  it("puts a decision's reply in place at once, an item or a whole list, then reloads", async () => {
    const seen: unknown[][] = [];
    let answer: unknown[] = [
      { id: "a", status: "open" },
      { id: "b", status: "open" },
    ];
    let release: () => void = () => {};
    const lists = createCoachLists({
      fetchList: () => new Promise((resolve) => (release = () => resolve(answer))),
      cache: { read: () => null, write: () => {} },
      onChange: (_k, state) => seen.push(state.items ?? []),
    });
    const first = lists.reload("g", "offers");
    release();
    await first;
    answer = [
      { id: "a", status: "made" },
      { id: "b", status: "open" },
      { id: "c", status: "open" },
    ];
    const after = lists.replaced("g", "offers", { id: "a", status: "made" });
    expect(lists.get("g", "offers").items).toEqual([
      { id: "a", status: "made" },
      { id: "b", status: "open" },
    ]);
    release();
    await after;
    expect(lists.get("g", "offers").items).toHaveLength(3);
    const whole = lists.replaced("g", "rules", [{ id: "r", undone: true }]);
    expect(lists.get("g", "rules").items).toEqual([{ id: "r", undone: true }]);
    release();
    await whole;
  });
});

describe("the coach's cards", () => {
  it.each([
    ["due_date", "Due date"],
    ["startsAt", "Starts at"],
    ["calendar-id", "Calendar id"],
    ["title", "Title"],
  ])("names the argument %s as %s", (key, words) => {
    expect(humanKey(key)).toBe(words);
  });

  it("orders a lend call's arguments shortest first and keeps every value whole", () => {
    const long = "x".repeat(5000);
    expect(lendCallArguments({ notes: long, to: "ana@example.test", n: 3, tags: ["a", "b"] })).toEqual([
      ["N", "3"],
      ["Tags", '["a","b"]'],
      ["To", "ana@example.test"],
      ["Notes", long],
    ]);
    expect(lendCallArguments(null)).toEqual([]);
  });

  it("keeps a message's readable items only", () => {
    const items = [
      { id: "r1", message_id: "m1", words: "Only speak when asked" },
      { id: "r2", message_id: "m2", words: "Other" },
      { id: "r3", message_id: "m1" },
      "junk",
    ];
    expect(cardsOf("rules", items, "m1").map((r) => r.id)).toEqual(["r1"]);
    expect(cardsOf("rules", null, "m1")).toEqual([]);
  });

  it.each([
    ["pending", "Waiting on Bo"],
    ["approved", "Bo let it run"],
    ["declined", "Bo said not now"],
  ])("words a %s lend call for everyone else", (status, line) => {
    const [call] = cardsOf("lend_calls", [{ id: "c", message_id: "m", app: "gcal", status, lender_name: "Bo" }], "m");
    expect(lendCallLine(call!)).toBe(line);
  });
});

describe("private lanes", () => {
  const place: LanePlace = { communityId: "g", userId: "u1", parentId: null, channelId: "chat" };
  const message = (id: string, sequence: number, fields: Partial<LaneMessage> = {}): LaneMessage => ({
    id,
    exchange_id: "ex",
    sequence,
    role: "assistant",
    body: id,
    status: "complete",
    public_message_id: null,
    ...fields,
  });

  function lanes() {
    let clock = 0;
    let ids = 0;
    const loads: Array<number | null> = [];
    const sends: LaneRequest[] = [];
    let failing = 0;
    const lanes = createPellochLanes({
      fetchPage: async (_p, before) => {
        loads.push(before);
        return { messages: [message("m1", 1)], hasOlder: false };
      },
      send: async (_p, request) => {
        sends.push(request);
        if (failing > 0) {
          failing -= 1;
          throw new Error("Failed to fetch");
        }
        return { messages: [message("m2", 2)], public_messages: [] };
      },
      share: async () => ({ messages: [], public_messages: [] }),
      onPublic: () => {},
      onChange: () => {},
      now: () => clock,
      uuid: () => `req-${++ids}`,
    });
    return {
      lanes,
      loads,
      sends,
      tick: (ms: number) => (clock += ms),
      fail: (n: number) => (failing = n),
    };
  }

  it("loads once for two opens at the same time and within five minutes; again after a change event", async () => {
    const t = lanes();
    await Promise.all([t.lanes.open(place), t.lanes.open(place)]);
    t.tick(LANE_FRESH_MS - 1);
    await t.lanes.open(place);
    expect(t.loads).toHaveLength(1);
    t.lanes.invalidate();
    await t.lanes.open(place);
    expect(t.loads).toHaveLength(2);
    t.tick(LANE_FRESH_MS);
    await t.lanes.open(place);
    expect(t.loads).toHaveLength(3);
  });

  it("retries the same request with its request id, a changed one with a new id", async () => {
    const t = lanes();
    t.fail(2);
    expect(await t.lanes.send(place, { body: "plan it" })).toBe(false);
    expect(t.lanes.state(place).error).toBe("Couldn't send. Please try again.");
    expect(await t.lanes.send(place, { body: "plan it" })).toBe(false);
    expect(await t.lanes.send(place, { body: "plan it", publicRequest: true })).toBe(true);
    expect(await t.lanes.send(place, { body: "plan it", publicRequest: true })).toBe(true);
    expect(t.sends.map((s) => s.request_id)).toEqual(["req-1", "req-1", "req-2", "req-3"]);
    expect(t.sends[0]).toMatchObject({ channel_id: "chat", parent_message_id: null, public_request: false });
    expect(t.lanes.state(place).messages.map((m) => m.id)).toEqual(["m2"]);
  });

  it("refuses a send while the lane is busy", async () => {
    const t = lanes();
    const first = t.lanes.send(place, { body: "one" });
    expect(await t.lanes.send(place, { body: "two" })).toBe(false);
    await first;
    expect(t.sends.map((s) => s.body)).toEqual(["one"]);
  });
});
