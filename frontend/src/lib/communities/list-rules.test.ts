import { describe, expect, it } from "vitest";
import {
  applyCommunityFrame,
  applyServiceChanges,
  communityUnread,
  groupsUnread,
  invitedFirst,
  recentCommunities,
  searchCommunities,
} from "./list-rules";
import type { Community } from "./records";

const ME = "me";
const group = (fields: Partial<Community> = {}): Community => ({ id: "g1", membership_status: "active", ...fields });

describe("communityUnread", () => {
  it.each([
    [
      "an invitation counts nothing, whatever its counts",
      { membership_status: "invited", channel_unread_count: 4, chat_unread_count: 2 },
      0,
    ],
    ["the channel count wins when known", { channel_unread_count: 3, chat_unread_count: 7 }, 3],
    ["a known channel 0 hides the chat count", { channel_unread_count: 0, chat_unread_count: 7 }, 0],
    ["the chat count when the channel one is unknown", { chat_unread_count: 7 }, 7],
    ["nothing known is 0", {}, 0],
  ])("%s", (_name, fields, expected) => {
    expect(communityUnread(group(fields as Partial<Community>))).toBe(expected);
  });

  it("the navigation sums the active groups only", () => {
    expect(
      groupsUnread([
        group({ id: "a", channel_unread_count: 2 }),
        group({ id: "b", membership_status: "invited", chat_unread_count: 5 }),
        group({ id: "c", membership_status: "left", chat_unread_count: 5 }),
        { id: "d", chat_unread_count: 1 },
      ]),
    ).toBe(3);
  });
});

type Frame = Record<string, unknown> & { type: string };
const created = (fields: Record<string, unknown>): Frame => ({
  type: "community.chat.message.created",
  community_id: "g1",
  message: { id: "m", sender_id: "bo" },
  ...fields,
});

describe("a frame's effect on a known group's counts", () => {
  const counts = { chat_message_count: 10, chat_unread_count: 1, channel_unread_count: 1 };
  it.each<[string, Partial<Community>, Frame, Partial<Community>]>([
    [
      "another's chat message counts everywhere",
      counts,
      created({}),
      { chat_message_count: 11, chat_unread_count: 2, channel_unread_count: 2 },
    ],
    [
      "the viewer's own message counts only as a message",
      counts,
      created({ message: { id: "m", sender_id: ME } }),
      { chat_message_count: 11, chat_unread_count: 1, channel_unread_count: 1 },
    ],
    [
      "an explicit unread false keeps the channel count",
      counts,
      created({ unread: false }),
      { chat_message_count: 11, chat_unread_count: 2, channel_unread_count: 1 },
    ],
    [
      "a reply outside the thread view is a message, not an unread",
      counts,
      created({ type: "community.chat.thread.reply.created" }),
      { chat_message_count: 11, chat_unread_count: 1, channel_unread_count: 1 },
    ],
    [
      "a reply the event marks in_thread is unread",
      counts,
      created({ type: "community.chat.thread.reply.created", in_thread: true }),
      { chat_message_count: 11, chat_unread_count: 2, channel_unread_count: 2 },
    ],
    [
      "an unknown count stays unknown",
      { chat_unread_count: 1 },
      created({}),
      { chat_unread_count: 2, chat_message_count: undefined, channel_unread_count: undefined },
    ],
    [
      "a channel message counts only by its unread flag",
      counts,
      created({ type: "community.channel.message.created", unread: true }),
      { chat_message_count: 10, chat_unread_count: 1, channel_unread_count: 2 },
    ],
    [
      "a channel message without the flag counts nothing",
      counts,
      created({ type: "community.channel.message.created" }),
      counts,
    ],
    [
      "community.unread sets the channel count outright",
      counts,
      { type: "community.unread", community_id: "g1", unread: 9 },
      { channel_unread_count: 9 },
    ],
    [
      "community.read clears every count",
      counts,
      { type: "community.read", community_id: "g1" },
      { unread_count: 0, chat_unread_count: 0, channel_unread_count: 0 },
    ],
    [
      "the viewer's chat read takes the community's unread",
      counts,
      { type: "community.chat.read", community_id: "g1", reader_id: ME, community_unread: 4 },
      { chat_unread_count: 0, channel_unread_count: 4 },
    ],
    [
      "the viewer's chat read without it clears a known channel count",
      counts,
      { type: "community.chat.read", community_id: "g1", reader_id: ME },
      { chat_unread_count: 0, channel_unread_count: 0 },
    ],
    [
      "another member's read changes nothing",
      counts,
      { type: "community.chat.read", community_id: "g1", reader_id: "bo" },
      counts,
    ],
    [
      "the viewer's channel read sets the channel count when given",
      counts,
      { type: "community.channel.read", community_id: "g1", reader_id: ME, community_unread: 0 },
      { chat_unread_count: 1, channel_unread_count: 0 },
    ],
  ])("%s", (_name, before, frame, after) => {
    const outcome = applyCommunityFrame([group(before)], frame, ME);
    expect(outcome.refresh).toBe(false);
    const got = (outcome.list ?? [group(before)])[0] as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(after)) expect(got[key], key).toBe(value);
  });

  it("an invitation's own counts may rise, but it still shows 0", () => {
    const outcome = applyCommunityFrame(
      [group({ membership_status: "invited", chat_unread_count: 0 })],
      created({}),
      ME,
    );
    expect(communityUnread(outcome.list![0]!)).toBe(0);
  });
});

describe("a frame's effect on the list", () => {
  const list = [group({ id: "g1" }), group({ id: "g2" })];
  it.each<[string, Frame, string[] | null, boolean]>([
    [
      "a new invitation goes first",
      { type: "community.invite.pending_created", community: { id: "g3", membership_status: "invited" } },
      ["g3", "g1", "g2"],
      false,
    ],
    [
      "the viewer removed loses the group",
      { type: "community.member.removed", community_id: "g2", user_id: ME },
      ["g1"],
      false,
    ],
    ["another removed keeps it", { type: "community.member.removed", community_id: "g2", user_id: "bo" }, null, false],
    ["a deleted group goes", { type: "community.deleted", community_id: "g1" }, ["g2"], false],
    [
      "the viewer joining reads the list again",
      { type: "community.member.joined", community_id: "g9", member: { user_id: ME } },
      null,
      true,
    ],
    [
      "another joining changes nothing here",
      { type: "community.member.joined", community_id: "g1", member: { user_id: "bo" } },
      null,
      false,
    ],
    ["a message in a group the list lacks reads the list again", created({ community_id: "g9" }), null, true],
    ["other frames pass", { type: "dm.message.created", community_id: "g1" }, null, false],
  ])("%s", (_name, frame, ids, refresh) => {
    const outcome = applyCommunityFrame(list, frame, ME);
    expect(outcome.list?.map((c) => c.id) ?? null).toEqual(ids);
    expect(outcome.refresh).toBe(refresh);
  });
});

describe("applyServiceChanges", () => {
  it("keeps the local edit and takes only the fields the service changed since the load began", () => {
    const before = group({ name: "Tango", description: "old", member_count: 3 });
    const local = { ...before, name: "Tango club" };
    const server = { ...before, description: "new", member_count: 3 };
    expect(applyServiceChanges(before, local, server)).toEqual({ ...local, description: "new" });
    // The service changed nothing: the local object itself.
    expect(applyServiceChanges(before, local, { ...before })).toBe(local);
  });
});

describe("ordering, search and the recent groups", () => {
  const list = [
    group({ id: "a", name: "Tango", last_active_at: "2026-01-02T00:00:00Z" }),
    group({ id: "b", name: "Chess", description: "Openings and TANGO", last_active_at: "2026-01-03T00:00:00Z" }),
    group({ id: "c", name: "Cello", membership_status: "invited", last_active_at: "2026-01-09T00:00:00Z" }),
    group({ id: "d", name: "Drums", last_active_at: "2026-01-03T00:00:00Z" }),
  ];
  it("puts invitations first and keeps the rest in order", () => {
    expect(invitedFirst(list).map((c) => c.id)).toEqual(["c", "a", "b", "d"]);
  });
  it("searches name and description in any case", () => {
    expect(searchCommunities(list, "tanGo").map((c) => c.id)).toEqual(["a", "b"]);
  });
  it.each([
    ["latest activity, ties in list order, no invitations", {}, ["b", "d"]],
    ["a later visit counts", { visits: { a: Date.parse("2026-01-05T00:00:00Z") } }, ["a", "b"]],
    ["the current group is newest", { currentId: "d" }, ["d", "b"]],
  ])("%s", (_name, options, ids) => {
    expect(recentCommunities(list, options).map((c) => c.id)).toEqual(ids);
  });
});
