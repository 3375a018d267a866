// The fake service's groups model on its own (no browser): what a request changes is what a
// later read and the other members' frames show, and the rules the service enforces on roles.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { startFakeService } from "../../tests/fake-service/server.mjs";

interface Frame {
  type: string;
  [key: string]: unknown;
}
interface Model {
  pushed: Array<{ userId: string; frame: Frame }>;
  create(owner: string, fields?: Record<string, unknown>): { id: string };
  join(id: string, user: string, role?: string): void;
  say(id: string, user: string, body: string): { id: string; number: number };
  code(code: string, id: string): void;
  addUser(user: { id: string; username?: string }, token?: string): void;
  shares: {
    attach(id: string, messageId: string, attachments: Array<Record<string, unknown>>): void;
    pin(id: string, messageId: string): void;
    readAlongs: Array<{ community_id: string; user_id: string; path_id: string }>;
  };
}

const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
const people = ["ana", "bo", "cy", "di"].map((name, i) => ({ id: `u${i + 1}`, username: name, display_name: name }));
const [ana, bo, cy, di] = people.map((p) => p.id) as [string, string, string, string];

let fake: { origin: string; reset(): void; close(): Promise<void> };
let model: Model;

beforeAll(async () => {
  fake = await startFakeService({});
});
afterAll(async () => fake?.close());
beforeEach(() => {
  fake.reset();
  model = installCommunities(fake, {
    accounts: people.map((user) => ({ token: tokenOf(user.username), user })),
    admins: [di],
  }) as Model;
});

async function call(who: string, method: string, path: string, body?: unknown) {
  const user = people.find((p) => p.id === who)!;
  const response = await fetch(`${fake.origin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${tokenOf(user.username)}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : undefined };
}

const framesOf = (user: string) => model.pushed.filter((p) => p.userId === user).map((p) => p.frame);
const mine = async (who: string) =>
  (await call(who, "GET", "/api/communities")).json as Array<{
    id: string;
    membership_status: string;
    unread_count: number;
    chat_unread_count: number;
    member_count: number;
    invite_token?: string;
  }>;

describe("joining by a personal invite", () => {
  it("shows the invitee an invited group with no unread, then makes them a member the others hear of", async () => {
    const { json: group } = await call(ana, "POST", "/api/communities", { name: "Tango" });
    const added = await call(ana, "POST", `/api/communities/${group.id}/members`, { handle: "@Bo", role: "member" });
    expect(added).toMatchObject({ status: 200, json: { user_id: bo, status: "invited" } });
    model.say(group.id, ana, "welcome");

    const [invited] = await mine(bo);
    expect(invited).toMatchObject({ id: group.id, membership_status: "invited", unread_count: 0, member_count: 1 });
    expect(framesOf(bo).map((f) => f.type)).toEqual(["community.invite.pending_created"]);
    // An invited person reads the group itself but not what only members see.
    expect((await call(bo, "GET", `/api/communities/${group.id}`)).status).toBe(200);
    expect((await call(bo, "GET", `/api/communities/${group.id}/members`)).status).toBe(404);

    expect((await call(cy, "POST", `/api/communities/invites/${invited!.invite_token}/accept`)).status).toBe(403);
    expect((await call(bo, "POST", `/api/communities/invites/${invited!.invite_token}/accept`)).status).toBe(200);
    expect(await mine(bo)).toMatchObject([{ membership_status: "active", member_count: 2, chat_unread_count: 1 }]);
    expect(framesOf(ana).at(-1)).toMatchObject({
      type: "community.member.joined",
      community_id: group.id,
      member: { user_id: bo },
    });
    // The personal invite is used up.
    expect((await call(bo, "GET", `/api/communities/invites/${invited!.invite_token}`)).status).toBe(404);
  });

  it("a declined invite leaves the invitee's list and the pending list", async () => {
    const g = model.create(ana, { name: "Tango" });
    await call(ana, "POST", `/api/communities/${g.id}/members`, { user_id: bo });
    const [invited] = await mine(bo);
    expect((await call(bo, "DELETE", `/api/communities/invites/${invited!.invite_token}`)).status).toBe(204);
    expect(await mine(bo)).toEqual([]);
    expect((await call(ana, "GET", `/api/communities/${g.id}/invites/pending`)).json).toEqual([]);
  });
});

describe("main-chat counts", () => {
  it("counts others' messages for each member, tells each whether it is unread, and a read clears it", async () => {
    const g = model.create(ana);
    model.join(g.id, bo);
    model.say(g.id, ana, "one");
    model.say(g.id, ana, "two");
    model.say(g.id, bo, "three");
    const counts = async (who: string) => (await mine(who)).map((c) => c.chat_unread_count);
    expect(await counts(ana)).toEqual([1]);
    expect(await counts(bo)).toEqual([2]);
    const created = (who: string) =>
      framesOf(who)
        .filter((f) => f.type === "community.chat.message.created")
        .map((f) => f.unread);
    expect(created(bo)).toEqual([true, true, false]);

    expect((await call(bo, "POST", `/api/communities/${g.id}/read`)).status).toBe(204);
    expect(await counts(bo)).toEqual([0]);
    expect(framesOf(bo).at(-1)).toEqual({ type: "community.read", community_id: g.id });
    expect((await call(bo, "GET", `/api/communities/${g.id}/numbered-messages/3`)).json).toMatchObject({
      channel_id: null,
    });
  });
});

describe("roles", () => {
  // Ana owns the group, Bo is an admin, Cy a member.
  let g: { id: string };
  beforeEach(() => {
    g = model.create(ana);
    model.join(g.id, bo, "admin");
    model.join(g.id, cy);
  });

  it.each([
    ["the owner makes a member an admin", ana, "PATCH", `members/${"u3"}/role`, { role: "admin" }, 204],
    ["an admin cannot change roles", bo, "PATCH", `members/u3/role`, { role: "admin" }, 403],
    ["no one is made owner through a role", ana, "PATCH", `members/u3/role`, { role: "owner" }, 422],
    ["an admin removes a member", bo, "DELETE", "members/u3", undefined, 204],
    ["a member removes no one else", cy, "DELETE", "members/u2", undefined, 403],
    ["the owner cannot be removed", bo, "DELETE", "members/u1", undefined, 403],
    ["a member may leave", cy, "DELETE", "members/u3", undefined, 204],
    ["an admin hides a plain member from the board", bo, "PATCH", "members/u3/leaderboard", { hidden: true }, 204],
    ["an admin cannot hide the owner", bo, "PATCH", "members/u1/leaderboard", { hidden: true }, 403],
    ["a member hides themself", cy, "PATCH", "members/u3/leaderboard", { hidden: true }, 204],
    ["only the owner hands the group over", bo, "POST", "transfer-ownership", { new_owner_user_id: "u3" }, 403],
    ["a member does not set the join policy", cy, "PATCH", "join-policy", { join_policy: "open" }, 403],
    ["a join policy must be known", ana, "PATCH", "join-policy", { join_policy: "anyone" }, 422],
  ])("%s", async (_name, who, method, tail, body, status) => {
    expect((await call(who, method, `/api/communities/${g.id}/${tail}`, body)).status).toBe(status);
  });

  it("a removed member loses the group and hears of it, as the others do", async () => {
    await call(bo, "DELETE", `/api/communities/${g.id}/members/${cy}`);
    expect(await mine(cy)).toEqual([]);
    expect((await call(cy, "GET", `/api/communities/${g.id}`)).status).toBe(404);
    for (const who of [ana, bo, cy])
      expect(framesOf(who).at(-1)).toEqual({ type: "community.member.removed", community_id: g.id, user_id: cy });
  });

  it("a transfer makes the old owner an admin and tells the members of both changes", async () => {
    expect(
      (await call(ana, "POST", `/api/communities/${g.id}/transfer-ownership`, { new_owner_user_id: cy })).status,
    ).toBe(204);
    const roles = (await call(bo, "GET", `/api/communities/${g.id}/members`)).json.map(
      (m: { user_id: string; role: string }) => `${m.user_id}:${m.role}`,
    );
    expect(roles).toEqual(["u1:admin", "u2:admin", "u3:owner"]);
    const updates = framesOf(bo).filter((f) => f.type === "community.member.updated");
    expect(updates.map((f) => (f.member as { role: string }).role)).toEqual(["admin", "owner"]);
  });
});

describe("ways in from a link", () => {
  it("a code works in any case, a community id in upper case, and a pending request shows on the card", async () => {
    const g = model.create(ana, { name: "Tango" });
    model.code("TaNgO9", g.id);
    const card = async (query: string) => (await call(bo, "GET", `/api/group-cards?${query}`)).json;
    expect(await card("code=tango9")).toMatchObject({ id: g.id, join: "code", viewer: "none" });
    expect(await card(`community=${g.id.toUpperCase()}`)).toMatchObject({ id: g.id, join: "approval" });
    expect((await call(bo, "GET", `/api/group-cards?code=x&community=${g.id}`)).status).toBe(422);

    const asked = await call(bo, "POST", `/api/communities/${g.id}/join-requests`, { source: "link", note: "hi" });
    expect(asked.json).toMatchObject({ status: "pending" });
    expect(await card(`community=${g.id}`)).toMatchObject({ viewer: "pending" });
    expect(framesOf(ana).map((f) => f.type)).toEqual(["community.notification.created"]);
    const unread = await call(ana, "GET", "/api/communities/notifications/unread-count");
    expect(unread.json).toEqual({ unread_count: 1 });

    expect(
      (await call(ana, "POST", `/api/communities/${g.id}/join-requests/${asked.json.request_id}/accept`)).status,
    ).toBe(204);
    expect(await card(`community=${g.id}`)).toMatchObject({ viewer: "member", member_count: 2 });
    expect((await call(cy, "POST", "/api/invites/TANGO9/join")).json).toEqual({ community_id: g.id });
    expect(await mine(cy)).toMatchObject([{ id: g.id, membership_status: "active", member_count: 3 }]);
  });
});

describe("notifications", () => {
  it("pages by cursor and marks the named ones, a community's or all read", async () => {
    const notify = (community_id: string) =>
      (model as unknown as { notify(u: string, f: object): { id: string } }).notify(ana, { community_id });
    const made = ["g1", "g1", "g2", "g2", "g2"].map(notify);
    const first = await call(ana, "GET", "/api/communities/notifications?limit=2");
    expect(first.json.notifications.map((n: { id: string }) => n.id)).toEqual([made[4]!.id, made[3]!.id]);
    const second = await call(ana, "GET", `/api/communities/notifications?limit=2&cursor=${first.json.next_cursor}`);
    expect(second.json.notifications.map((n: { id: string }) => n.id)).toEqual([made[2]!.id, made[1]!.id]);

    const read = (body: unknown) => call(ana, "POST", "/api/communities/notifications/read", body);
    expect((await read({ notification_ids: [made[0]!.id], community_id: null })).json).toEqual({ unread_count: 4 });
    expect((await read({ notification_ids: null, community_id: "g2" })).json).toEqual({ unread_count: 1 });
    expect((await read({ notification_ids: null, community_id: null })).json).toEqual({ unread_count: 0 });
  });
});

describe("files", () => {
  async function upload(who: string, method: string, path: string, fields: Record<string, string | Blob>) {
    const form = new FormData();
    for (const [name, value] of Object.entries(fields))
      if (typeof value === "string") form.append(name, value);
      else form.append(name, value, "picture.png");
    const user = people.find((p) => p.id === who)!;
    const response = await fetch(`${fake.origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${tokenOf(user.username)}` },
      body: form,
    });
    return { status: response.status, json: await response.json() };
  }
  const bytesAt = async (url: string) => Buffer.from(await (await fetch(url)).arrayBuffer()).toString();

  it("keeps a banner, an emoji and an upload, each served at the address the answer gives", async () => {
    const g = model.create(ana);
    model.join(g.id, bo);
    const picture = new Blob(["banner bytes"], { type: "image/png" });
    const banner = await upload(ana, "PUT", `/api/communities/${g.id}/banner`, { file: picture });
    expect(await bytesAt(banner.json.banner_url)).toBe("banner bytes");
    expect((await upload(bo, "PUT", `/api/communities/${g.id}/banner`, { file: picture })).status).toBe(403);

    expect(
      (await upload(ana, "POST", `/api/communities/${g.id}/emojis`, { name: "Bad Name", file: picture })).status,
    ).toBe(422);
    const emojis = await upload(ana, "POST", `/api/communities/${g.id}/emojis`, {
      name: "tango",
      file: new Blob(["e"]),
    });
    expect(emojis.json.map((e: { name: string }) => e.name)).toEqual(["tango"]);
    expect(await bytesAt(emojis.json[0].url)).toBe("e");
    expect(framesOf(bo).at(-1)).toEqual({ type: "community.emojis.updated", community_id: g.id });

    const file = await upload(bo, "POST", `/api/communities/${g.id}/uploads?channel_id=c1`, {
      file: new Blob(["doc"]),
    });
    expect(file.json).toMatchObject({ name: "picture.png", size_bytes: 3 });
    expect(await bytesAt(file.json.url)).toBe("doc");
  });
});

describe("the admin pages' bulk add", () => {
  it("takes at most 500 ids a call and sorts each id into added, already a member or failed", async () => {
    const g = model.create(ana);
    model.join(g.id, bo);
    const tooMany = Array.from({ length: 501 }, (_, i) => `x${i}`);
    expect((await call(di, "POST", `/api/admin/communities/${g.id}/members`, { user_ids: tooMany })).status).toBe(422);
    expect((await call(ana, "POST", `/api/admin/communities/${g.id}/members`, { user_ids: [cy] })).status).toBe(403);
    const answer = await call(di, "POST", `/api/admin/communities/${g.id}/members`, { user_ids: [bo, cy, "nobody"] });
    expect(answer.json).toMatchObject({ added: [cy], already_members: [bo], failed: ["nobody"] });
  });
});

describe("the paths beside a community's", () => {
  it("are not read as community ids", async () => {
    expect((await call(ana, "GET", "/api/communities/order")).json).toEqual({ keys: [] });
    expect((await call(ana, "PUT", "/api/communities/order", { keys: ["b", "a"] })).json).toEqual({ keys: ["b", "a"] });
    expect((await call(ana, "GET", "/api/communities/order")).json).toEqual({ keys: ["b", "a"] });
    expect((await call(ana, "GET", "/api/communities/personal")).json).toMatchObject({ current_user_role: "owner" });
    // The personal space is not one of the groups.
    expect(await mine(ana)).toEqual([]);
    expect((await call(ana, "GET", "/api/communities/notifications")).json).toMatchObject({ notifications: [] });
  });
});

describe("what the groups share", () => {
  it("publishes a path version only to the publisher's own groups, and read-alongs join only where it is shared", async () => {
    const tango = model.create(ana, { name: "Tango" });
    const chess = model.create(bo, { name: "Chess" });
    model.join(tango.id, bo);
    const put = (who: string, ids: string[]) =>
      call(who, "PUT", "/api/communities/path-publications/p1", { path_version: 2, community_ids: ids });
    expect((await put(ana, [tango.id, chess.id])).status).toBe(403);
    expect((await put(ana, [tango.id])).json).toMatchObject({ path_version: 2, community_ids: [tango.id] });
    expect((await call(ana, "GET", "/api/communities/path-publications/p1?path_version=2")).json).toMatchObject({
      community_ids: [tango.id],
    });
    expect((await call(ana, "GET", "/api/communities/path-publications/p1?path_version=3")).json).toMatchObject({
      community_ids: [],
    });
    // Each user's publications are their own.
    expect((await call(ana, "GET", "/api/communities/path-publications")).json).toHaveLength(1);
    expect((await call(bo, "GET", "/api/communities/path-publications")).json).toEqual([]);

    const along = (who: string, id: string) =>
      call(who, "POST", `/api/communities/${id}/path-publications/read-along`, { path_id: "p1" });
    expect((await along(bo, chess.id)).status).toBe(404);
    expect((await along(cy, tango.id)).status).toBe(404);
    expect((await along(bo, tango.id)).status).toBe(204);
    expect((await along(bo, tango.id)).status).toBe(204);
    expect(model.shares.readAlongs).toMatchObject([{ community_id: tango.id, user_id: bo, path_id: "p1" }]);
    // Taken back from every group, nobody new can join it.
    expect((await put(ana, [])).json).toMatchObject({ community_ids: [] });
    expect((await along(ana, tango.id)).status).toBe(404);
  });

  it("browses a group's things by kind, newest first, paged with before", async () => {
    const g = model.create(ana, { name: "Tango" });
    const first = model.say(g.id, ana, "see https://a.example/x and https://b.example/y");
    const second = model.say(g.id, ana, "clip");
    model.say(g.id, ana, "notes https://c.example/z");
    model.shares.attach(g.id, second.id, [
      { id: "f1", filename: "dance.mp4", media_type: "video" },
      { id: "f2", filename: "steps.pdf", media_type: "file" },
    ]);
    model.shares.pin(g.id, first.id);
    const browse = async (query: string) =>
      (await call(ana, "GET", `/api/communities/${g.id}/search/browse?${query}`)).json as {
        items: Array<{ id: string; kind: string; url?: string }>;
        next_before: string | null;
      };
    const links = await browse("kind=links&limit=2");
    expect(links.items.map((i) => i.url)).toEqual(["https://c.example/z", "https://a.example/x"]);
    const rest = await browse(`kind=links&limit=2&before=${encodeURIComponent(links.next_before!)}`);
    expect(rest).toEqual({ items: [expect.objectContaining({ url: "https://b.example/y" })], next_before: null });
    expect((await browse("kind=media")).items.map((i) => i.id)).toEqual(["f1"]);
    expect((await browse("kind=files")).items.map((i) => i.id)).toEqual(["f2"]);
    expect((await browse("kind=pins")).items.map((i) => i.id)).toEqual([first.id]);
    expect((await browse("kind=links&q=NOTES")).items.map((i) => i.url)).toEqual(["https://c.example/z"]);
    expect((await call(ana, "GET", `/api/communities/${g.id}/search/browse?kind=everything`)).status).toBe(422);
    expect((await call(bo, "GET", `/api/communities/${g.id}/search/browse?kind=links`)).status).toBe(404);
  });
});
