import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onSignedOut } from "../core/api";
import { USER_ID_KEY } from "../keys/storage-keys";
import { resetAllStores } from "../stores/factory";
import { keptList, KEPT_LIST_MAX_CHARS } from "../stores/local-cache";
import {
  adminAddMembers,
  applyFrameToCommunities,
  applyMemberFrame,
  applyNotificationFrame,
  bannerOf,
  CommunityAuthenticationError,
  communitiesStore,
  createGroup,
  defaultBanners,
  getCommunity,
  listCommunities,
  listMembers,
  loadCommunity,
  markNotificationsRead,
  memberActions,
  presetForNewGroup,
  readCommunity,
  readMember,
  recordOf,
  SCENE_PRESETS,
  BANNER_PRESETS,
  searchEmoji,
  searchGroupEmoji,
  suggestEmojiName,
  isEmojiName,
  uploadCommunityImage,
  loadLinkPreview,
  numberedMessageLink,
  saveOrder,
  useCommunityOrder,
  useCommunityNotifications,
  type Community,
  type CreateDeps,
  type Member,
} from "./index";
import { fnv1a } from "../covers/random";
import { readChannelListCache, writeChannelListCache } from "../stores/channel-list-cache";

interface Sent {
  method: string;
  path: string;
  search: string;
  body: unknown;
}

let sent: Sent[] = [];
let reply: (sent: Sent) => Response | Promise<Response> = () => Response.json([]);

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(USER_ID_KEY, "me");
  resetAllStores();
  sent = [];
  reply = () => Response.json([]);
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), window.location.href);
      const body =
        init.body instanceof FormData ? init.body : typeof init.body === "string" ? JSON.parse(init.body) : undefined;
      const request = { method: init.method ?? "GET", path: url.pathname, search: url.search, body };
      sent.push(request);
      return reply(request);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

/** A reply the test settles by hand. */
function held() {
  let settle!: (r: Response) => void;
  const promise = new Promise<Response>((r) => (settle = r));
  return { promise, settle };
}

describe("requests", () => {
  it("a 401 raises the groups' own sign-in error and signs no one out", async () => {
    const signedOut = vi.fn();
    const stop = onSignedOut(signedOut);
    reply = () => Response.json({ detail: "Not authenticated" }, { status: 401 });
    await expect(listCommunities()).rejects.toThrow(new CommunityAuthenticationError());
    await expect(listCommunities()).rejects.toThrow("Please sign in again to use groups.");
    expect(signedOut).not.toHaveBeenCalled();
    stop();
  });

  it.each([
    ["the reply's detail", () => Response.json({ detail: "No such group" }, { status: 404 }), "No such group"],
    ["the reply's text", () => new Response("Service down", { status: 503 }), "Service down"],
    ["the generic text", () => new Response("", { status: 500 }), "Group request failed"],
    [
      "a success that is not JSON",
      () => new Response("<html>", { status: 200 }),
      "Group request failed: the answer is not JSON",
    ],
    ["a group without an id", () => Response.json({ name: "x" }), "The service sent a group without an id"],
  ])("a failure reads %s", async (_name, answer, text) => {
    reply = answer;
    await expect(getCommunity("g1")).rejects.toThrow(text);
  });

  it("an image saved without detail reads as such", async () => {
    reply = () => new Response("", { status: 500 });
    await expect(uploadCommunityImage("g1", "banner", new Blob(["x"]))).rejects.toThrow("Could not save that image");
  });

  it("encodes every id as one path segment", async () => {
    reply = () => Response.json([]);
    await listMembers("a/b?c");
    expect(sent[0]!.path).toBe("/api/communities/a%2Fb%3Fc/members");
  });

  it("drops the wrongly typed fields of a record and keeps the rest", () => {
    expect(readCommunity({ id: "g", name: 5, member_count: 3, welcome_line: null, shelf: { n: 1 } })).toEqual({
      id: "g",
      member_count: 3,
      welcome_line: null,
      shelf: { n: 1 },
    });
    expect(readMember({ user_id: "u", role: "admin", user: { name: "no id" } })).toEqual({
      user_id: "u",
      role: "admin",
    });
  });

  it("a list keeps its good entries and refuses a non-list", async () => {
    reply = () => Response.json([{ id: "g1" }, { name: "no id" }, 7]);
    expect((await listCommunities()).map((c) => c.id)).toEqual(["g1"]);
    reply = () => Response.json({ detail: "x" });
    await expect(listCommunities()).rejects.toThrow("not a list");
  });

  it("marks notifications read and takes the count the service answers", async () => {
    reply = () => Response.json({ unread_count: 2 });
    expect(await markNotificationsRead(["n1"], null)).toBe(2);
    expect(sent[0]!.body).toEqual({ notification_ids: ["n1"], community_id: null });
  });
});

describe("the admin bulk add", () => {
  const ids = Array.from({ length: 1_250 }, (_, i) => `u${i}`);

  it("sends 1,250 ids as 500, 500 and 250 and merges the replies", async () => {
    reply = ({ body }) => {
      const batch = (body as { user_ids: string[] }).user_ids;
      return Response.json({
        community: { id: "g1", member_count: batch.length },
        added: batch.slice(1),
        already_members: batch.slice(0, 1),
        failed: [],
      });
    };
    const result = await adminAddMembers("g1", ids);
    expect(sent.map((s) => (s.body as { user_ids: string[] }).user_ids.length)).toEqual([500, 500, 250]);
    expect(sent.flatMap((s) => (s.body as { user_ids: string[] }).user_ids)).toEqual(ids);
    expect(result.community).toEqual({ id: "g1", member_count: 500 });
    expect(result.added).toHaveLength(1_247);
    expect(result.already_members).toEqual(["u0", "u500", "u1000"]);
  });

  it("a failed batch stops the rest and says what is left undone", async () => {
    reply = ({ body }) =>
      (body as { user_ids: string[] }).user_ids[0] === "u500"
        ? Response.json({ detail: "Too many" }, { status: 429 })
        : Response.json({ added: (body as { user_ids: string[] }).user_ids, already_members: [], failed: [] });
    const failure = (await adminAddMembers("g1", ids).catch((e: unknown) => e)) as Error & {
      partial: { added: string[]; failed: string[] };
    };
    expect(failure.message).toBe("Too many");
    expect(sent).toHaveLength(2);
    expect(failure.partial.added).toHaveLength(500);
    expect(failure.partial.failed).toEqual(ids.slice(500));
  });
});

describe("the list of groups", () => {
  it("shows the kept list at once, with its unread stored as 0, then merges a load with what changed meanwhile", async () => {
    keptList<Community>("groups", KEPT_LIST_MAX_CHARS.groups).write([
      { id: "g1", name: "Tango", channel_unread_count: 0 },
      { id: "g2", name: "Chess" },
      { id: "g3", name: "Cello" },
    ]);
    const answer = held();
    reply = () => answer.promise;
    const loaded = communitiesStore.ensureLoaded();
    expect(communitiesStore.useStore.getState().items.map((c) => c.name)).toEqual(["Tango", "Chess", "Cello"]);

    // While the load runs: a local rename, a group that goes, a new invitation.
    communitiesStore.patch(
      (c) => c.id === "g1",
      (c) => ({ ...c, name: "Tango club" }),
    );
    applyFrameToCommunities({ type: "community.deleted", community_id: "g2" }, "me");
    applyFrameToCommunities(
      {
        type: "community.invite.pending_created",
        community: { id: "g4", name: "Drums", membership_status: "invited" },
      },
      "me",
    );
    answer.settle(
      Response.json([
        { id: "g1", name: "Tango", description: "new words", channel_unread_count: 5 },
        { id: "g2", name: "Chess" },
        { id: "g3", name: "Cello", channel_unread_count: 2 },
      ]),
    );
    await loaded;
    const items = communitiesStore.useStore.getState().items;
    expect(items.map((c) => `${c.id}:${c.name}`)).toEqual(["g4:Drums", "g1:Tango club", "g3:Cello"]);
    expect(items.find((c) => c.id === "g1")).toMatchObject({ description: "new words", channel_unread_count: 5 });
    // The kept list is the service's answer, its counts at 0.
    expect(keptList<Community>("groups", KEPT_LIST_MAX_CHARS.groups).read()).toEqual([
      { id: "g1", name: "Tango", description: "new words", channel_unread_count: 0 },
      { id: "g2", name: "Chess" },
      { id: "g3", name: "Cello", channel_unread_count: 0 },
    ]);
  });

  it.each([
    ["a lost sign-in says so", 401, "Please sign in again to use groups."],
    ["any other failure is a failed load", 500, "Failed to load groups"],
  ])("a failed load keeps what is shown: %s", async (_name, status, error) => {
    keptList<Community>("groups", KEPT_LIST_MAX_CHARS.groups).write([{ id: "g1", name: "Tango" }]);
    reply = () => new Response("", { status });
    await communitiesStore.ensureLoaded();
    expect(communitiesStore.useStore.getState()).toMatchObject({ error, items: [{ id: "g1", name: "Tango" }] });
  });

  it("a group the viewer is removed from leaves the list; a frame about an unknown group reads it again", async () => {
    reply = () => Response.json([{ id: "g1" }, { id: "g2" }]);
    await communitiesStore.ensureLoaded();
    applyFrameToCommunities({ type: "community.member.removed", community_id: "g1", user_id: "me" }, "me");
    expect(communitiesStore.useStore.getState().items.map((c) => c.id)).toEqual(["g2"]);
    const before = sent.length;
    applyFrameToCommunities({ type: "community.unread", community_id: "g7", unread: 1 }, "me");
    expect(sent.length).toBe(before + 1);
  });
});

describe("a community's screen record", () => {
  const member = (user_id: string, role = "member"): Member => ({ user_id, role, status: "active" });

  it("shows the listed detail at once and applies member frames heard while the members load", async () => {
    reply = () => Response.json([{ id: "g1", name: "Tango" }]);
    await communitiesStore.ensureLoaded();
    const members = held();
    reply = ({ path }) =>
      path.endsWith("/members")
        ? members.promise
        : path.endsWith("/leaderboard")
          ? Response.json({ by_xp: [], total_xp: 0 })
          : Response.json({ id: "g1", name: "Tango", member_count: 2 });
    const loading = loadCommunity("g1");
    expect(recordOf("g1")).toMatchObject({ detail: { name: "Tango" }, loading: true });

    applyMemberFrame({ type: "community.member.joined", community_id: "g1", member: member("cy") });
    applyMemberFrame({ type: "community.member.removed", community_id: "g1", user_id: "bo" });
    applyMemberFrame({ type: "community.member.updated", community_id: "g1", member: member("me", "admin") });
    members.settle(Response.json([member("me", "owner"), member("bo")]));
    await loading;
    expect(recordOf("g1").members.map((m) => `${m.user_id}:${m.role}`)).toEqual(["me:admin", "cy:member"]);
    expect(recordOf("g1")).toMatchObject({ membersLoaded: true, loading: false, error: null });
  });

  it.each([
    ["no detail known: the load error shows", false, "Couldn't load this group."],
    ["a known detail: it stays, with no error", true, null],
  ])("%s", async (_name, listed, error) => {
    reply = () => Response.json(listed ? [{ id: "g1", name: "Tango" }] : []);
    await communitiesStore.ensureLoaded();
    reply = () => new Response("", { status: 500 });
    await loadCommunity("g1");
    expect(recordOf("g1").error).toBe(error);
  });
});

describe("the community's kept entry", () => {
  it("paints a group the list lacks from its kept detail, and keeps the fresh detail without counts or members", async () => {
    writeChannelListCache("g1", { list: [{ id: "c1", name: "general", unread_count: 4 }] });
    writeChannelListCache("g1", {
      detail: { id: "g1", name: "Tango", chat_unread_count: 3, members: [{ user_id: "x" }] },
    });
    expect(readChannelListCache("g1")).toEqual({
      list: [{ id: "c1", name: "general" }],
      detail: { id: "g1", name: "Tango", chat_unread_count: 0 },
    });
    const answer = held();
    reply = ({ path }) => (path === "/api/communities/g1" ? answer.promise : Response.json([]));
    const loading = loadCommunity("g1");
    expect(recordOf("g1").detail).toMatchObject({ name: "Tango" });
    answer.settle(Response.json({ id: "g1", name: "Tango club", channel_unread_count: 2 }));
    await loading;
    expect(readChannelListCache("g1")!.detail).toEqual({ id: "g1", name: "Tango club", channel_unread_count: 0 });
    expect(readChannelListCache("g1")!.list).toEqual([{ id: "c1", name: "general" }]);
  });
});

describe("lookups", () => {
  it("asks for a link's preview once, and again after a failure", async () => {
    reply = () => new Response("", { status: 502 });
    const [a, b] = await Promise.all([loadLinkPreview("https://x.org/a"), loadLinkPreview("https://x.org/a")]);
    expect([a, b, sent.length]).toEqual([null, null, 1]);
    reply = () => Response.json({ url: "https://x.org/a", title: "A" });
    expect(await loadLinkPreview("https://x.org/a")).toEqual({ url: "https://x.org/a", title: "A" });
    await loadLinkPreview("https://x.org/a");
    expect(sent).toHaveLength(2);
    expect(sent[1]!.search).toBe("?url=https%3A%2F%2Fx.org%2Fa");
  });

  it("finds a numbered message's link, or says it could not", async () => {
    reply = () => Response.json({ id: "m9", channel_id: "c2" });
    expect(await numberedMessageLink("g1", 7)).toEqual({ link: "/social/g1?message=m9&channel=c2" });
    expect(sent[0]!.path).toBe("/api/communities/g1/numbered-messages/7");
    reply = () => Response.json({ detail: "No such message" }, { status: 404 });
    expect(await numberedMessageLink("g1", 8)).toEqual({ error: "Couldn't find that message" });
  });

  it("a failed save of the order puts the old one back", async () => {
    useCommunityOrder.setState({ keys: ["a", "b"], hasLoaded: true });
    reply = () => Response.json({ detail: "Nope" }, { status: 500 });
    expect(await saveOrder(["b", "a"])).toBe("Nope");
    expect(useCommunityOrder.getState().keys).toEqual(["a", "b"]);
    expect(sent[0]).toMatchObject({ method: "PUT", path: "/api/communities/order", body: { keys: ["b", "a"] } });
  });
});

describe("the members panel", () => {
  const owner = { userId: "o", role: "owner" };
  const admin = { userId: "a", role: "admin" };
  const plain = { userId: "p", role: "member" };
  const m = (user_id: string, role: string): Member => ({ user_id, role });
  it.each([
    [
      "the owner manages an admin fully",
      owner,
      m("a", "admin"),
      { remove: true, changeRole: true, transfer: true, leaderboard: true },
    ],
    [
      "an admin removes another admin but changes no role",
      admin,
      m("a2", "admin"),
      { remove: true, changeRole: false, transfer: false, leaderboard: false },
    ],
    [
      "an admin hides a plain member",
      admin,
      m("p", "member"),
      { remove: true, changeRole: false, transfer: false, leaderboard: true },
    ],
    [
      "an admin leaves the owner alone",
      admin,
      m("o", "owner"),
      { remove: false, changeRole: false, transfer: false, leaderboard: false },
    ],
    [
      "an admin hides themself",
      admin,
      m("a", "admin"),
      { remove: false, changeRole: false, transfer: false, leaderboard: true },
    ],
    [
      "the owner hides themself",
      owner,
      m("o", "owner"),
      { remove: false, changeRole: false, transfer: false, leaderboard: true },
    ],
    [
      "a plain member manages no one, not even themself",
      plain,
      m("p", "member"),
      { remove: false, changeRole: false, transfer: false, leaderboard: false },
    ],
  ])("%s", (_name, viewer, target, actions) => {
    expect(memberActions(viewer, target)).toEqual(actions);
  });
});

describe("banners", () => {
  const scene = (id: string) => SCENE_PRESETS[fnv1a(id) % 13];

  it("gives each bare group its hashed scene, or the next least-used one, in order of creation", () => {
    // Two groups whose ids hash to the same scene: the older takes it, the younger the next one.
    const ids = Array.from({ length: 200 }, (_, i) => `group-${i}`);
    const [a, b] = ids.filter((id) => scene(id) === scene(ids[0]!));
    const list: Community[] = [
      { id: b!, created_at: "2026-01-02T00:00:00Z" },
      { id: a!, created_at: "2026-01-01T00:00:00Z" },
      { id: "pictured", banner_url: "https://x/b.png", created_at: "2025-01-01T00:00:00Z" },
    ];
    const chosen = defaultBanners(list, {});
    const at = SCENE_PRESETS.indexOf(scene(a!)!);
    expect(chosen.get(a!)).toBe(scene(a!));
    expect(chosen.get(b!)).toBe(SCENE_PRESETS[(at + 1) % 13]);
    expect(chosen.has("pictured")).toBe(false);
    // A preset remembered for another group counts as used.
    expect(defaultBanners([{ id: a! }], { other: scene(a!)! }).get(a!)).toBe(SCENE_PRESETS[(at + 1) % 13]);
    // Without the list: the hashed scene; with a picture: the picture.
    expect(bannerOf({ id: b! }, null, {})).toBe(`/community-banners/${scene(b!)}.webp`);
    expect(bannerOf(list[2]!, list, {})).toBe("https://x/b.png");
  });

  it("picks the least-used preset of all 18 for a new group, at random among ties", () => {
    const used = [
      { id: "g1", banner_url: "x" },
      { id: "g2", banner_url: "x" },
    ];
    // Every preset but the last is remembered once, so only "technology" is unused.
    const remembered = Object.fromEntries(BANNER_PRESETS.slice(0, -1).map((p, i) => [`k${i}`, p])) as Record<
      string,
      (typeof SCENE_PRESETS)[number]
    >;
    const list = [...used, ...Object.keys(remembered).map((id) => ({ id, banner_url: "x" }))];
    expect(presetForNewGroup(list, () => 0.99, remembered)).toBe("technology");
    expect(presetForNewGroup([], () => 0, {})).toBe("summit");
    expect(presetForNewGroup([], () => 0.999, {})).toBe("technology");
  });
});

describe("starting a group", () => {
  const deps = (overrides: Partial<CreateDeps> = {}): CreateDeps => ({
    create: async (fields) => ({ id: "new", name: fields.name }),
    fetchBanner: async () => new Blob(["webp"]),
    upload: async (id) => ({ id, name: "Tango", banner_url: "https://cdn/banner" }),
    invite: async (_id, who) => {
      if (who.handle === "bo" || who.user_id === "cy") throw new Error("nope");
      return { user_id: who.user_id ?? who.handle! };
    },
    random: () => 0,
    ...overrides,
  });

  it("creates, gives a banner, invites in parallel and names those it could not invite", async () => {
    let inFlight = 0;
    let most = 0;
    const invite: CreateDeps["invite"] = async (id, who) => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, 0));
      inFlight -= 1;
      return deps().invite(id, who);
    };
    const created = await createGroup(
      { name: "Tango" },
      [
        { name: "Ana", handle: "ana" },
        { name: "Bo", handle: "bo" },
        { name: "Cy", user_id: "cy" },
      ],
      deps({ invite }),
    );
    expect(most).toBe(3);
    expect(created).toMatchObject({ bannerError: null, inviteError: "Couldn't invite Bo, Cy", preset: "summit" });
    expect(JSON.parse(localStorage.getItem("orrivale.community.banner-presets")!)).toEqual({ new: "summit" });
    expect(communitiesStore.useStore.getState().items).toEqual([
      { id: "new", name: "Tango", banner_url: "https://cdn/banner" },
    ]);
  });

  it.each([
    [
      "a banner that does not load is reported, and the group stands",
      { fetchBanner: () => Promise.reject(new Error("404")) },
      null,
      "Couldn't load that banner.",
    ],
    ["a failed creation says why", { create: () => Promise.reject(new Error("Name taken")) }, "Name taken", null],
    [
      "a failed creation without words",
      { create: () => Promise.reject(new Error("")) },
      "Failed to create the group.",
      null,
    ],
  ])("%s", async (_name, overrides, thrown, bannerError) => {
    const run = createGroup({ name: "Tango" }, [], deps(overrides as Partial<CreateDeps>));
    if (thrown) return void (await expect(run).rejects.toThrow(thrown));
    expect((await run).bannerError).toBe(bannerError);
    expect(localStorage.getItem("orrivale.community.banner-presets")).toBeNull();
  });
});

describe("notifications from frames", () => {
  it("puts a created one first, keeps 50, counts it, and a read frame marks the named ones", () => {
    useCommunityNotifications.setState({ unreadCount: 0, items: [] });
    for (let i = 0; i < 52; i++)
      applyNotificationFrame({
        type: "community.notification.created",
        notification: { id: `n${i}`, community_id: i % 2 ? "a" : "b" },
      });
    applyNotificationFrame({ type: "community.notification.created", notification: { id: "n51" } });
    const state = useCommunityNotifications.getState();
    expect(state.items).toHaveLength(50);
    expect(state.items[0]!.id).toBe("n51");
    expect(state.unreadCount).toBe(52);

    reply = () => Response.json({ unread_count: 40 });
    applyNotificationFrame({ type: "community.notifications.read", notification_ids: null, community_id: "a" });
    const read = useCommunityNotifications
      .getState()
      .items.filter((n) => n.read_at)
      .map((n) => n.community_id);
    expect(new Set(read)).toEqual(new Set(["a"]));
    expect(sent.at(-1)!.path).toBe("/api/communities/notifications/unread-count");
  });
});

describe("custom emoji", () => {
  it.each([
    ["ok", true],
    ["party_parrot+1", true],
    ["a", false],
    ["UPPER", false],
    ["x".repeat(31), false],
    ["with space", false],
  ])("the name %j is allowed: %s", (name, ok) => {
    expect(isEmojiName(name)).toBe(ok);
  });
  it("suggests a name from a file and searches without colons", () => {
    expect(suggestEmojiName("Party Parrot!.PNG")).toBe("party_parrot");
    expect(suggestEmojiName("x.png")).toBe("");
    expect(searchEmoji([{ name: "tango" }, { name: "go" }, { name: "chess" }], ":go:").map((e) => e.name)).toEqual([
      "tango",
      "go",
    ]);
  });
  it("searches the group's pictures first, then the standard emoji by name", () => {
    const hits = searchGroupEmoji([{ name: "party_tango" }, { name: "chess" }], ":party:");
    expect(hits[0]).toEqual({ kind: "custom", emoji: { name: "party_tango" } });
    const standard = hits.filter((h) => h.kind === "standard");
    expect(standard.map((h) => h.kind === "standard" && h.emoji)).toContain("🥳");
    // Names only: "woohoo" is one of 🥳's keywords but no emoji's name.
    expect(searchGroupEmoji([], "woohoo")).toEqual([]);
    expect(searchGroupEmoji([{ name: "chess" }], "")).toEqual([{ kind: "custom", emoji: { name: "chess" } }]);
  });
});
