// The fake service's channels model on its own (no browser): a request changes what a later read
// and the other members' frames show — messages, threads, reactions, read marks, revisions.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { startFakeService } from "../../tests/fake-service/server.mjs";

interface Frame {
  type: string;
  [key: string]: unknown;
}

const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
const people = ["ana", "bo", "cy"].map((name, i) => ({ id: `u${i + 1}`, username: name, display_name: name }));
const [ana, bo, cy] = people.map((p) => p.id) as [string, string, string];

let fake: { origin: string; reset(): void; close(): Promise<void> };
let channels: {
  pushed: Array<{ userId: string; frame: Frame }>;
  add(g: string, user: string, fields?: Record<string, unknown>): { id: string };
  section(g: string, name: string): { id: string };
  post(g: string, place: string, user: string, body: string): { id: string };
  fill(g: string, place: string, user: string, n: number): Array<{ id: string }>;
  revision(g: string, place: string): number;
};
let group: string;

beforeAll(async () => {
  fake = await startFakeService({});
});
afterAll(async () => fake?.close());
beforeEach(() => {
  fake.reset();
  const accounts = people.map((user) => ({ token: tokenOf(user.username), user }));
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  channels = installChannels(fake, { accounts, groups, dms });
  group = groups.create(ana, { name: "Tango" }).id;
  groups.join(group, bo);
});

async function call(who: string, method: string, path: string, body?: unknown) {
  const user = people.find((p) => p.id === who)!;
  const response = await fetch(`${fake.origin}/api/communities/${group}${path}`, {
    method,
    headers: { Authorization: `Bearer ${tokenOf(user.username)}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : undefined };
}
const framesOf = (user: string) => channels.pushed.filter((p) => p.userId === user).map((p) => p.frame);

describe("the channel list", () => {
  it("reports new channels, sections and revisions, and keeps private channels from others", async () => {
    expect((await call(bo, "POST", "/channels", { name: "ideas" })).status).toBe(403);
    const made = await call(ana, "POST", "/channels", { name: "ideas", kind: "text" });
    expect(made.status).toBe(200);
    await call(ana, "POST", "/channels", { name: "owners", visibility: "private" });
    expect(framesOf(bo).at(-1)).toMatchObject({ type: "community.channels.updated", scope: "list" });
    const list = (await call(bo, "GET", "/channels")).json;
    expect(list.channels.map((c: { name: string }) => c.name)).toEqual(["ideas"]);
    expect(list).toMatchObject({ chat_channel_id: "chat", sections: [{ id: "main", name: "Main" }] });
    expect(list.revisions[made.json.id]).toEqual({ messages: 1, items: 0 });
    expect((await call(cy, "GET", "/channels")).status).toBe(404);
  });

  it("moves a deleted section's channels to the section above and never deletes Main", async () => {
    const upper = channels.section(group, "Upper");
    const lower = channels.section(group, "Lower");
    const ch = channels.add(group, ana, { name: "x", section_id: lower.id });
    expect((await call(ana, "DELETE", `/channels/sections/${lower.id}`)).status).toBe(204);
    const list = (await call(ana, "GET", "/channels")).json;
    expect(list.channels.find((c: { id: string }) => c.id === ch.id).section_id).toBe(upper.id);
    expect((await call(ana, "DELETE", "/channels/sections/main")).status).toBe(422);
  });
});

describe("messages of a place", () => {
  it("stores a post once per client id, tells the members, and counts it unread for the other", async () => {
    const ch = channels.add(group, ana, { name: "general" });
    const first = await call(ana, "POST", `/channels/${ch.id}/messages`, { body: "hi", client_message_id: "c1" });
    const again = await call(ana, "POST", `/channels/${ch.id}/messages`, { body: "hi", client_message_id: "c1" });
    expect(again.json.id).toBe(first.json.id);
    expect(framesOf(bo).filter((f) => f.type === "community.channel.message.created")).toHaveLength(2);
    expect(framesOf(bo).at(-1)).toMatchObject({ channel_id: ch.id, unread: true, message: { body: "hi" } });
    const list = (await call(bo, "GET", "/channels")).json;
    expect(list.channels[0].unread_count).toBe(1);
    await call(bo, "POST", `/channels/${ch.id}/read`, { last_read_message_id: first.json.id });
    expect((await call(bo, "GET", "/channels")).json.channels[0].unread_count).toBe(0);
    expect(framesOf(bo).at(-1)).toMatchObject({ type: "community.channel.read", reader_id: bo, community_unread: 0 });
  });

  it("pages newest first, before and around a message, and answers unchanged for the same revision", async () => {
    const ch = channels.add(group, ana, { name: "general" });
    const made = channels.fill(group, ch.id, ana, 120);
    const newest = (await call(bo, "GET", `/channels/${ch.id}/messages?limit=50&compact=true`)).json;
    expect(newest.messages.map((m: { body: string }) => m.body).at(-1)).toBe("Message 120");
    expect(newest).toMatchObject({ has_older: true, read_receipts: [] });
    const older = (await call(bo, "GET", `/channels/${ch.id}/messages?limit=50&before_message_id=${made[70]!.id}`))
      .json;
    expect(older.messages.map((m: { body: string }) => m.body)).toEqual(
      made.slice(20, 70).map((_, i) => `Message ${i + 21}`),
    );
    const around = (await call(bo, "GET", `/channels/${ch.id}/messages?limit=50&around_message_id=${made[10]!.id}`))
      .json;
    expect(around.messages[0].body).toBe("Message 1");
    const same = await call(bo, "GET", `/channels/${ch.id}/messages?since_revision=${newest.revision}`);
    expect(same.json).toEqual({ unchanged: true, revision: newest.revision });
    channels.post(group, ch.id, ana, "one more");
    expect(
      (await call(bo, "GET", `/channels/${ch.id}/messages?since_revision=${newest.revision}`)).json.unchanged,
    ).toBeUndefined();
  });

  it("keeps thread replies out of the channel's pages and counts them on the parent", async () => {
    const ch = channels.add(group, ana, { name: "general" });
    const parent = channels.post(group, ch.id, ana, "question");
    const answer = await call(bo, "POST", `/channels/${ch.id}/messages/${parent.id}/replies`, { body: "answer" });
    expect(answer.json).toMatchObject({
      message: { parent_message_id: parent.id },
      parent_message: { reply_count: 1 },
    });
    expect(framesOf(ana).at(-1)).toMatchObject({ type: "community.channel.thread.reply.created", in_thread: true });
    const page = (await call(ana, "GET", `/channels/${ch.id}/messages`)).json;
    expect(page.messages.map((m: { body: string }) => m.body)).toEqual(["question"]);
    const replies = (await call(ana, "GET", `/channels/${ch.id}/messages/${parent.id}/replies`)).json;
    expect(replies.replies.map((m: { body: string }) => m.body)).toEqual(["answer"]);
    // Deleting the reply lowers the count; deleting the parent takes what is left with it.
    await call(bo, "DELETE", `/channels/${ch.id}/messages/${answer.json.message.id}`);
    expect((await call(ana, "GET", `/channels/${ch.id}/messages/${parent.id}`)).json.reply_count).toBe(0);
  });

  it("keeps reactions per user and tells each member whether they reacted", async () => {
    const m = channels.post(group, "chat", ana, "hello");
    const put = await call(bo, "PUT", `/chat/messages/${m.id}/reactions`, { emoji: "🔥" });
    expect(put.json.message.reactions).toEqual([{ emoji: "🔥", count: 1, reacted_by_me: true }]);
    const seen = framesOf(ana)
      .filter((f) => f.type === "community.chat.message.updated")
      .at(-1)!;
    expect((seen.message as { reactions: unknown }).reactions).toEqual([
      { emoji: "🔥", count: 1, reacted_by_me: false },
    ]);
    const gone = await call(bo, "DELETE", `/chat/messages/${m.id}/reactions?emoji=${encodeURIComponent("🔥")}`);
    expect(gone.json.message.reactions).toEqual([]);
    expect(channels.revision(group, "chat")).toBeGreaterThan(1);
  });
});
