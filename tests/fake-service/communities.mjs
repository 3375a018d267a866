// The groups (communities) side of the fake service as a model: groups with members and roles,
// personal and link invites, join requests, invite codes, the main chat's messages and read marks,
// notifications, custom emoji, each user's order of groups and the admin pages' bulk add. A
// request changes the state a later GET reads, and the frames the service would push reach the
// members' realtime sockets through `push` (the direct-message model's, so one socket carries
// both).
//
//   const dms = installDms(fake, { accounts });
//   const groups = installCommunities(fake, { accounts, push: dms.push });
//   const g = groups.create("u1", { name: "Tango" });          // u1 is its owner
//   groups.join(g.id, "u2");                                    // u2 is an active member
//   groups.say(g.id, "u2", "hello");                            // a main-chat message, counted unread
//   groups.code("TANGO", g.id);                                 // an invite code for /join/TANGO
//   groups.pushed                                               // every frame, with its user
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.
import { randomUUID } from "node:crypto";
import { installCommunityShares } from "./community-shares.mjs";
import { formField, formFiles } from "./multipart.mjs";

const json = (status, value) => ({ status, json: value });
const ROLES = new Set(["owner", "admin", "member"]);
const EMOJI_NAME = /^[a-z0-9_+-]{2,30}$/;
/** How many ids one admin bulk-add call takes, as the service limits it. */
export const BULK_ADD_LIMIT = 500;

export function installCommunities(fake, { accounts = [], push = () => {}, admins = [] } = {}) {
  const users = new Map(accounts.map((a) => [a.user.id, a.user]));
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const communities = new Map();
  const invites = new Map(); // token → { id, community_id, invite_kind, invited_user_id, role }
  const codes = new Map(); // upper-cased code → community id
  const codeInviters = new Map(); // upper-cased code → the name of whoever made it
  const orders = new Map(); // user id → keys
  const notifications = new Map(); // user id → [notification], newest first
  const linkPreviews = new Map(); // url → preview
  let clock = Date.UTC(2026, 0, 5, 9, 0, 0);
  let nextId = 1;

  const now = () => new Date((clock = Math.max(clock + 1000, Date.now()))).toISOString();
  const id = (prefix) => `${prefix}${nextId++}`;

  const service = {
    /** Every frame pushed, each `{ userId, frame }`, in order. */
    pushed: [],
    /** Every community, as stored (tests read and change it directly). */
    communities,
    /** The reply to GET /api/link-previews by URL; unknown URLs answer 404. */
    linkPreviews,

    user(userId) {
      return users.get(userId);
    },
    /** Adds an account after installation (the admin bulk add needs many users). */
    addUser(user, token = null) {
      users.set(user.id, user);
      if (token) tokens.set(token, user.id);
    },
    /** Creates a group owned by `ownerId`, as POST /api/communities does. */
    create(ownerId, fields = {}) {
      const at = now();
      const c = {
        id: fields.id ?? randomUUID(),
        name: fields.name ?? "Group",
        description: fields.description ?? "",
        plan_brief: fields.plan_brief ?? "",
        banner_url: fields.banner_url ?? null,
        icon_url: fields.icon_url ?? null,
        join_policy: fields.join_policy ?? "approval",
        room_edition: fields.room_edition ?? null,
        welcome_line: fields.welcome_line ?? null,
        showcase_channel_id: fields.showcase_channel_id ?? null,
        one_chat: fields.one_chat ?? false,
        coach_id: null,
        from_discord: false,
        can_bring: true,
        personal_of: fields.personal_of ?? null,
        created_at: fields.created_at ?? at,
        last_active_at: at,
        members: new Map(),
        messages: [],
        joinRequests: new Map(),
        emojis: [],
        media: {},
        // What the invite page shows: the poster's template, picture, logo and words, the card.
        poster: fields.poster ?? null,
        poster_image: fields.poster_image ?? null,
        poster_logo: fields.poster_logo ?? null,
        poster_words: fields.poster_words ?? null,
        card: fields.card ?? null,
        member_faces: fields.member_faces ?? [],
      };
      c.members.set(ownerId, member(ownerId, "owner", "active"));
      communities.set(c.id, c);
      return c;
    },
    /** Makes `userId` an active member without an invite (a join the test does not play). */
    join(communityId, userId, role = "member") {
      const c = communities.get(communityId);
      const m = member(userId, role, "active");
      c.members.set(userId, m);
      announce(c, { type: "community.member.joined", community_id: c.id, member: memberView(m) });
      return m;
    },
    /** A main-chat message from `userId`, pushed to every active member. */
    say(communityId, userId, body) {
      const c = communities.get(communityId);
      const at = now();
      const message = {
        id: id("cm"),
        number: c.messages.length + 1,
        community_id: c.id,
        channel_id: null,
        sender_id: userId,
        body,
        created_at: at,
      };
      c.messages.push(message);
      c.last_active_at = at;
      for (const m of active(c)) {
        send(m.user_id, {
          type: "community.chat.message.created",
          community_id: c.id,
          channel_id: null,
          message,
          unread: m.user_id !== userId,
        });
      }
      return message;
    },
    /** An invite code (made on the admin pages) for a group. */
    code(code, communityId, { invitedBy = null } = {}) {
      codes.set(code.toUpperCase(), communityId);
      if (invitedBy) codeInviters.set(code.toUpperCase(), invitedBy);
    },
    /** A notification for a user, pushed to their sockets. */
    notify(userId, fields) {
      const n = {
        id: id("n"),
        type: "mention",
        target_type: "chat_message",
        target_id: null,
        payload: {},
        community_id: null,
        read_at: null,
        created_at: now(),
        ...fields,
      };
      const list = notifications.get(userId) ?? [];
      list.unshift(n);
      notifications.set(userId, list);
      send(userId, { type: "community.notification.created", notification: n });
      return n;
    },
    /** A community as `userId` reads it. */
    view(communityId, userId) {
      return view(communities.get(communityId), userId);
    },
  };

  function member(userId, role, status) {
    return {
      user_id: userId,
      role,
      status,
      leaderboard_hidden: false,
      joined_at: now(),
      last_read_at: null,
      xp: 0,
    };
  }

  function userView(userId) {
    const u = users.get(userId) ?? { id: userId };
    return {
      id: u.id,
      username: u.username ?? null,
      display_name: u.display_name ?? null,
      avatar_url: null,
    };
  }

  function memberView(m) {
    return {
      user_id: m.user_id,
      user: userView(m.user_id),
      role: m.role,
      status: m.status,
      leaderboard_hidden: m.leaderboard_hidden,
    };
  }

  const active = (c) => [...c.members.values()].filter((m) => m.status === "active");

  function send(userId, frame) {
    service.pushed.push({ userId, frame });
    push(userId, frame);
  }

  /** Sends a frame to every active member of a group (and to `also`, who may have just left). */
  function announce(c, frame, also = []) {
    const to = new Set([...active(c).map((m) => m.user_id), ...also]);
    for (const userId of to) send(userId, frame);
  }

  function chatUnread(c, m) {
    return c.messages.filter((x) => x.sender_id !== m.user_id && (!m.last_read_at || x.created_at > m.last_read_at))
      .length;
  }

  function view(c, userId) {
    const m = c.members.get(userId);
    const invited = m?.status === "invited";
    const unread = m && !invited ? chatUnread(c, m) : 0;
    const pending = invited
      ? [...invites.values()].find((i) => i.community_id === c.id && i.invited_user_id === userId)
      : null;
    return {
      id: c.id,
      name: c.name,
      description: c.description,
      plan_brief: c.plan_brief,
      banner_url: c.banner_url,
      icon_url: c.icon_url,
      member_count: active(c).length,
      membership_status: m?.status ?? null,
      current_user_role: m?.role ?? null,
      unread_count: unread,
      chat_unread_count: unread,
      channel_unread_count: unread,
      chat_message_count: c.messages.length,
      last_active_at: c.last_active_at,
      created_at: c.created_at,
      join_policy: c.join_policy,
      room_edition: c.room_edition,
      welcome_line: c.welcome_line,
      showcase_channel_id: c.showcase_channel_id,
      one_chat: c.one_chat,
      coach_id: c.coach_id,
      from_discord: c.from_discord,
      can_bring: c.can_bring,
      ...(pending ? { invite_token: pending.token } : {}),
    };
  }

  function userOf(req) {
    const header = req.headers.authorization ?? "";
    if (header.startsWith("Bearer ")) return tokens.get(header.slice(7));
    // A browser signed in by the service's cookie sends no header.
    const cookie = /(?:^|;\s*)orrivale_session=([^;]+)/.exec(req.headers.cookie ?? "")?.[1];
    return cookie ? tokens.get(cookie) : undefined;
  }

  const managerOf = (c, userId) => {
    const role = c.members.get(userId);
    return role?.status === "active" && (role.role === "owner" || role.role === "admin");
  };

  const C = "/api/communities";
  const seg = "([^/]+)";
  // A community id: any segment but the names of the routes that sit beside C/{id}.
  const cid = "((?!(?:notifications|order|personal|invites)(?:/|$))[^/]+)";

  /**
   * A route that checks the bearer token; a pattern whose first group is a community id also
   * checks that the group exists and that the caller is an active member (or, with `invited`,
   * at least invited), else 404, as the service hides groups from outsiders.
   */
  function route(method, tail, handler, { community = true, invited = false, prefix = C } = {}) {
    const pattern = new RegExp(`^${prefix}${tail}$`);
    fake.on(method, pattern, (req) => {
      const userId = userOf(req);
      if (!userId) return json(401, { detail: "Not authenticated" });
      const groups = pattern.exec(req.path).slice(1).map(decodeURIComponent);
      if (!community) return handler(req, userId, groups);
      const c = communities.get(groups[0]);
      const m = c?.members.get(userId);
      const allowed = m && (m.status === "active" || (invited && m.status === "invited"));
      if (!c || (!allowed && !admins.includes(userId))) return json(404, { detail: "Community not found" });
      return handler(req, userId, groups, c);
    });
  }

  const forbid = (text = "Only the group's admins can do that") => json(403, { detail: text });

  // --- the viewer's communities -------------------------------------------------------------

  route(
    "GET",
    "",
    (req, userId) => {
      const mine = [...communities.values()].filter((c) => c.members.has(userId) && !c.personal_of);
      return json(
        200,
        mine.map((c) => view(c, userId)),
      );
    },
    { community: false },
  );

  route(
    "POST",
    "",
    (req, userId) => {
      const { name, description = "", plan_brief = "" } = req.json ?? {};
      if (typeof name !== "string" || !name.trim()) return json(422, { detail: "A group needs a name" });
      if (name.length > 80) return json(422, { detail: "The name is longer than 80 characters" });
      if (typeof description !== "string" || description.length > 500)
        return json(422, {
          detail: "The description is longer than 500 characters",
        });
      const c = service.create(userId, {
        name: name.trim(),
        description,
        plan_brief,
      });
      return json(200, view(c, userId));
    },
    { community: false },
  );

  route(
    "GET",
    "/personal",
    (req, userId) => {
      let c = [...communities.values()].find((x) => x.personal_of === userId);
      if (!c)
        c = service.create(userId, {
          name: `${users.get(userId)?.display_name ?? "My"}'s space`,
          personal_of: userId,
        });
      return json(200, view(c, userId));
    },
    { community: false },
  );

  route("GET", "/order", (req, userId) => json(200, { keys: orders.get(userId) ?? [] }), { community: false });
  route(
    "PUT",
    "/order",
    (req, userId) => {
      const keys = req.json?.keys;
      if (!Array.isArray(keys) || !keys.every((k) => typeof k === "string"))
        return json(422, { detail: "keys must be a list of texts" });
      orders.set(userId, keys);
      return json(200, { keys });
    },
    { community: false },
  );

  // --- notifications (before C/{id}, whose pattern would take "notifications" as an id) --------

  route(
    "GET",
    "/notifications",
    (req, userId) => {
      const limit = Math.min(Number(req.query.limit ?? 30) || 30, 100);
      let list = (notifications.get(userId) ?? []).filter(
        (n) => !req.query.community_id || n.community_id === req.query.community_id,
      );
      const unread = list.filter((n) => !n.read_at).length;
      if (req.query.cursor) {
        const at = list.findIndex((n) => n.id === req.query.cursor);
        list = at < 0 ? [] : list.slice(at + 1);
      }
      const page = list.slice(0, limit);
      const next = list.length > limit ? page.at(-1).id : null;
      return json(200, {
        notifications: page,
        unread_count: unread,
        next_cursor: next,
      });
    },
    { community: false },
  );
  route(
    "GET",
    "/notifications/unread-count",
    (req, userId) => {
      const list = (notifications.get(userId) ?? []).filter(
        (n) => !req.query.community_id || n.community_id === req.query.community_id,
      );
      return json(200, { unread_count: list.filter((n) => !n.read_at).length });
    },
    { community: false },
  );
  route(
    "POST",
    "/notifications/read",
    (req, userId) => {
      const { notification_ids = null, community_id = null } = req.json ?? {};
      const list = notifications.get(userId) ?? [];
      const at = now();
      const named = Array.isArray(notification_ids) ? new Set(notification_ids) : null;
      const marked = [];
      for (const n of list) {
        if (n.read_at) continue;
        if (named ? !named.has(n.id) : community_id !== null && n.community_id !== community_id) continue;
        n.read_at = at;
        marked.push(n.id);
      }
      send(userId, {
        type: "community.notifications.read",
        notification_ids: named ? marked : null,
        community_id,
      });
      return json(200, { unread_count: list.filter((n) => !n.read_at).length });
    },
    { community: false },
  );

  // --- personal and link invites -----------------------------------------------------------

  /** The invite of a token and its group, either of them undefined when gone. */
  const inviteOf = (token) => {
    const invite = invites.get(token);
    return { invite, c: invite && communities.get(invite.community_id) };
  };
  const badInvite = () => json(404, { detail: "This invite link is invalid or has expired." });

  route(
    "GET",
    `/invites/${seg}`,
    (req, userId, [token]) => {
      const { invite, c } = inviteOf(token);
      if (!c) return badInvite();
      const owner = [...c.members.values()].find((m) => m.role === "owner");
      return json(200, {
        community: {
          id: c.id,
          name: c.name,
          description: c.description,
          member_count: active(c).length,
          creator: owner ? userView(owner.user_id) : null,
        },
      });
    },
    { community: false },
  );

  route(
    "POST",
    `/invites/${seg}/accept`,
    (req, userId, [token]) => {
      const { invite, c } = inviteOf(token);
      if (!c) return badInvite();
      if (invite.invite_kind === "handle" && invite.invited_user_id !== userId)
        return json(403, { detail: "This invite is for someone else" });
      const known = c.members.get(userId);
      if (known?.status === "active") return json(200, memberView(known));
      if (invite.invite_kind === "handle") invites.delete(token);
      const m = service.join(c.id, userId, invite.role);
      return json(200, memberView(m));
    },
    { community: false },
  );

  route(
    "DELETE",
    `/invites/${seg}`,
    (req, userId, [token]) => {
      const { invite, c } = inviteOf(token);
      if (!c || invite.invited_user_id !== userId) return badInvite();
      invites.delete(token);
      c.members.delete(userId);
      send(userId, {
        type: "community.member.removed",
        community_id: c.id,
        user_id: userId,
      });
      return json(204);
    },
    { community: false },
  );

  route("POST", `/${cid}/invites`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    const role = req.json?.role ?? "member";
    if (role !== "member" && role !== "admin") return json(422, { detail: "Unknown role" });
    const invite = {
      id: id("inv"),
      token: randomUUID(),
      community_id: c.id,
      invite_kind: "link",
      invited_user_id: null,
      role,
    };
    invites.set(invite.token, invite);
    return json(200, pendingView(invite));
  });

  function pendingView(invite) {
    return {
      id: invite.id,
      invite_kind: invite.invite_kind,
      token: invite.invite_kind === "link" ? invite.token : null,
      invited_user: invite.invited_user_id ? userView(invite.invited_user_id) : null,
      role: invite.role,
    };
  }

  route("GET", `/${cid}/invites/pending`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    return json(200, [...invites.values()].filter((i) => i.community_id === c.id).map(pendingView));
  });

  route("DELETE", `/${cid}/invites/${seg}`, (req, userId, [, inviteId], c) => {
    if (!managerOf(c, userId)) return forbid();
    const invite = [...invites.values()].find((i) => i.community_id === c.id && i.id === inviteId);
    if (!invite) return json(404, { detail: "Invite not found" });
    invites.delete(invite.token);
    if (invite.invited_user_id && c.members.get(invite.invited_user_id)?.status === "invited") {
      c.members.delete(invite.invited_user_id);
      send(invite.invited_user_id, {
        type: "community.member.removed",
        community_id: c.id,
        user_id: invite.invited_user_id,
      });
    }
    return json(204);
  });

  // --- invite codes and group cards ---------------------------------------------------------

  route(
    "POST",
    `/${cid}/join`,
    (req, userId, [code]) => {
      const c = communities.get(codes.get(code.toUpperCase()));
      if (!c) return json(404, { detail: "That link didn't work." });
      if (c.members.get(userId)?.status !== "active") {
        service.join(c.id, userId);
      }
      return json(200, { community_id: c.id });
    },
    { community: false, prefix: "/api/invites" },
  );

  // The preview of a code answers anyone, signed in or not: the invite page reads it first.
  const codePreview = /^\/api\/invites\/([^/]+)\/community$/;
  fake.on("GET", codePreview, (req) => {
    const code = decodeURIComponent(codePreview.exec(req.path)[1]).toUpperCase();
    const c = communities.get(codes.get(code));
    if (!c) return json(200, { community: null });
    return json(200, {
      community: {
        id: c.id,
        name: c.name,
        description: c.description,
        member_count: active(c).length,
        member_faces: c.member_faces,
        invited_by: codeInviters.get(code) ?? null,
        icon_url: c.icon_url,
        banner_url: c.banner_url,
        poster: c.poster,
        poster_image: c.poster_image,
        poster_logo: c.poster_logo,
        poster_words: c.poster_words,
        card: c.card,
      },
    });
  });

  route(
    "GET",
    "",
    (req, userId) => {
      const { code, invite, community } = req.query;
      if ([code, invite, community].filter((x) => x !== undefined).length !== 1)
        return json(422, { detail: "Give one of code, invite or community" });
      const join = (c) => (code !== undefined ? "code" : invite !== undefined ? "invite" : c.join_policy);
      const c =
        code !== undefined
          ? communities.get(codes.get(code.toUpperCase()))
          : invite !== undefined
            ? communities.get(invites.get(invite)?.community_id)
            : communities.get(community.toLowerCase());
      if (!c || c.personal_of) return json(404, { detail: "Group not found" });
      const m = c.members.get(userId);
      const asked = [...c.joinRequests.values()].some((r) => r.user_id === userId && r.status === "pending");
      return json(200, {
        id: c.id,
        name: c.name,
        member_count: active(c).length,
        join: join(c),
        viewer: m?.status === "active" ? "member" : asked ? "pending" : "none",
      });
    },
    { community: false, prefix: "/api/group-cards" },
  );

  route(
    "GET",
    "",
    (req) => {
      const preview = linkPreviews.get(req.query.url);
      return preview ? json(200, preview) : json(404, { detail: "No preview" });
    },
    { community: false, prefix: "/api/link-previews" },
  );

  // --- one community -------------------------------------------------------------------------

  route("GET", `/${cid}`, (req, userId, groups, c) => json(200, view(c, userId)), { invited: true });

  route("PATCH", `/${cid}`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    const body = req.json ?? {};
    for (const key of ["name", "description", "plan_brief", "welcome_line", "one_chat", "showcase_channel_id"]) {
      if (key in body) c[key] = body[key];
    }
    if (typeof c.name !== "string" || !c.name.trim()) return json(422, { detail: "A group needs a name" });
    return json(200, view(c, userId));
  });

  route("DELETE", `/${cid}`, (req, userId, groups, c) => {
    if (c.members.get(userId)?.role !== "owner") return forbid("Only the owner can delete the group");
    const to = [...c.members.keys()];
    communities.delete(c.id);
    for (const other of to) send(other, { type: "community.deleted", community_id: c.id });
    return json(204);
  });

  /** Keeps an uploaded file as one of the group's media; its address (a new one per version). */
  function storeMedia(c, key, file) {
    const version = (c.media[key]?.version ?? 0) + 1;
    c.media[key] = { data: file.data, type: file.type ?? "application/octet-stream", version };
    return `${fake.origin}${C}/${encodeURIComponent(c.id)}/media/${encodeURIComponent(key)}?v=${version}`;
  }

  // A group's stored files, open to anyone who has their address (as the service's media host is).
  fake.on("GET", new RegExp(`^${C}/([^/]+)/media/([^/]+)$`), (req) => {
    const [id, , key] = req.path.split("/").slice(3).map(decodeURIComponent);
    const media = communities.get(id)?.media[key];
    return media
      ? { status: 200, body: media.data, headers: { "Content-Type": media.type } }
      : json(404, { detail: "No such file" });
  });

  for (const kind of ["banner", "icon"]) {
    route("PUT", `/${cid}/${kind}`, (req, userId, groups, c) => {
      if (!managerOf(c, userId)) return forbid();
      const file = formFiles(req.form, "file")[0];
      if (!file || file.data.length === 0) return json(422, { detail: "No file" });
      c[`${kind}_url`] = storeMedia(c, kind, file);
      return json(200, view(c, userId));
    });
  }

  route("POST", `/${cid}/uploads`, (req, userId, groups, c) => {
    const file = formFiles(req.form, "file")[0];
    if (!file) return json(422, { detail: "No file" });
    const url = storeMedia(c, `upload-${nextId++}`, file);
    return json(200, { name: file.filename, url, content_type: file.type ?? null, size_bytes: file.data.length });
  });

  route("PATCH", `/${cid}/join-policy`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    const policy = req.json?.join_policy;
    if (policy !== "approval" && policy !== "open") return json(422, { detail: "Unknown join policy" });
    c.join_policy = policy;
    return json(204);
  });

  route("PATCH", `/${cid}/room-edition`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    c.room_edition = req.json?.room_edition ?? null;
    return json(204);
  });

  route("GET", `/${cid}/walkthrough/showcase`, (req, userId, groups, c) =>
    c.showcase_channel_id ? json(200, { channel_id: c.showcase_channel_id }) : json(404, { detail: "No showcase" }),
  );

  route("POST", `/${cid}/read`, (req, userId, groups, c) => {
    const m = c.members.get(userId);
    m.last_read_at = now();
    send(userId, { type: "community.read", community_id: c.id });
    return json(204);
  });

  // --- members and roles ---------------------------------------------------------------------

  route("GET", `/${cid}/members`, (req, userId, groups, c) => json(200, [...c.members.values()].map(memberView)));

  route("POST", `/${cid}/members`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    const { handle, user_id, role = "member" } = req.json ?? {};
    const name = typeof handle === "string" ? handle.replace(/^@/, "").toLowerCase() : null;
    const target = user_id ? users.get(user_id) : [...users.values()].find((u) => u.username?.toLowerCase() === name);
    if (!target) return json(404, { detail: "No one goes by that handle" });
    if (role !== "member" && role !== "admin") return json(422, { detail: "Unknown role" });
    const known = c.members.get(target.id);
    if (known)
      return json(409, {
        detail: known.status === "active" ? "Already a member" : "Already invited",
      });
    const m = member(target.id, role, "invited");
    c.members.set(target.id, m);
    const invite = {
      id: id("inv"),
      token: randomUUID(),
      community_id: c.id,
      invite_kind: "handle",
      invited_user_id: target.id,
      role,
    };
    invites.set(invite.token, invite);
    send(target.id, {
      type: "community.invite.pending_created",
      community: view(c, target.id),
    });
    return json(200, memberView(m));
  });

  route("DELETE", `/${cid}/members/${seg}`, (req, userId, [, targetId], c) => {
    const target = c.members.get(targetId);
    if (!target) return json(404, { detail: "Not a member" });
    const self = targetId === userId;
    if (target.role === "owner")
      return forbid(self ? "Transfer the group before you leave it" : "The owner cannot be removed");
    if (!self && !managerOf(c, userId)) return forbid();
    c.members.delete(targetId);
    for (const [token, invite] of invites)
      if (invite.community_id === c.id && invite.invited_user_id === targetId) invites.delete(token);
    announce(
      c,
      {
        type: "community.member.removed",
        community_id: c.id,
        user_id: targetId,
      },
      [targetId],
    );
    return json(204);
  });

  route("PATCH", `/${cid}/members/${seg}/role`, (req, userId, [, targetId], c) => {
    if (c.members.get(userId)?.role !== "owner") return forbid("Only the owner changes roles");
    const target = c.members.get(targetId);
    const role = req.json?.role;
    if (!target) return json(404, { detail: "Not a member" });
    if (role !== "member" && role !== "admin") return json(422, { detail: "Unknown role" });
    if (target.role === "owner") return forbid("Transfer the group to change the owner");
    target.role = role;
    announce(c, {
      type: "community.member.updated",
      community_id: c.id,
      member: memberView(target),
    });
    return json(204);
  });

  route("PATCH", `/${cid}/members/${seg}/leaderboard`, (req, userId, [, targetId], c) => {
    const viewer = c.members.get(userId);
    const target = c.members.get(targetId);
    if (!target) return json(404, { detail: "Not a member" });
    const allowed =
      viewer.role === "owner" || targetId === userId || (viewer.role === "admin" && target.role === "member");
    if (!allowed) return forbid();
    target.leaderboard_hidden = req.json?.hidden === true;
    announce(c, {
      type: "community.member.updated",
      community_id: c.id,
      member: memberView(target),
    });
    return json(204);
  });

  route("GET", `/${cid}/leaderboard`, (req, userId, groups, c) => {
    const shown = active(c).filter((m) => !m.leaderboard_hidden);
    const byXp = shown
      .slice()
      .sort((a, b) => b.xp - a.xp || (a.user_id < b.user_id ? -1 : 1))
      .map((m) => ({
        user_id: m.user_id,
        user: userView(m.user_id),
        xp: m.xp,
      }));
    const rank = byXp.findIndex((e) => e.user_id === userId);
    return json(200, {
      by_xp: byXp,
      total_xp: shown.reduce((n, m) => n + m.xp, 0),
      xp_rank: rank < 0 ? null : rank + 1,
    });
  });

  route("POST", `/${cid}/transfer-ownership`, (req, userId, groups, c) => {
    if (c.members.get(userId)?.role !== "owner") return forbid("Only the owner can transfer the group");
    const target = c.members.get(req.json?.new_owner_user_id);
    if (!target || target.status !== "active") return json(404, { detail: "Not a member" });
    const owner = c.members.get(userId);
    owner.role = "admin";
    target.role = "owner";
    for (const m of [owner, target])
      announce(c, {
        type: "community.member.updated",
        community_id: c.id,
        member: memberView(m),
      });
    return json(204);
  });

  // --- join requests -------------------------------------------------------------------------

  // Asking to join is open to outsiders, so this route finds the group itself.
  route(
    "POST",
    `/${cid}/join-requests`,
    (req, userId, [communityId]) => {
      const c = communities.get(communityId);
      if (!c || c.personal_of) return json(404, { detail: "Community not found" });
      if (c.members.get(userId)?.status === "active") return json(200, { status: "member" });
      if (c.join_policy === "open") {
        service.join(c.id, userId);
        return json(200, { status: "member" });
      }
      const known = [...c.joinRequests.values()].find((r) => r.user_id === userId && r.status === "pending");
      if (known) return json(200, { status: "pending", request_id: known.id });
      const request = {
        id: id("jr"),
        user_id: userId,
        status: "pending",
        source: req.json?.source ?? null,
        note: req.json?.note ?? null,
      };
      c.joinRequests.set(request.id, request);
      for (const m of active(c)) {
        if (m.role === "owner" || m.role === "admin")
          service.notify(m.user_id, {
            type: "join_request",
            target_type: "join_request",
            target_id: request.id,
            community_id: c.id,
            payload: {
              request_id: request.id,
              community_id: c.id,
              community_name: c.name,
              asker: { id: userId, name: users.get(userId)?.display_name ?? null, username: users.get(userId)?.username ?? null },
              note: request.note,
            },
          });
      }
      return json(200, { status: "pending", request_id: request.id });
    },
    { community: false },
  );

  route("GET", `/${cid}/join-requests/${seg}`, (req, userId, [, requestId], c) => {
    const request = c.joinRequests.get(requestId);
    return request ? json(200, { status: request.status }) : json(404, { detail: "Request not found" });
  });

  for (const verdict of ["accept", "decline"]) {
    route("POST", `/${cid}/join-requests/${seg}/${verdict}`, (req, userId, [, requestId], c) => {
      if (!managerOf(c, userId)) return forbid();
      const request = c.joinRequests.get(requestId);
      if (!request) return json(404, { detail: "Request not found" });
      if (request.status !== "pending") return json(409, { detail: `Already ${request.status}` });
      request.status = verdict === "accept" ? "accepted" : "declined";
      if (verdict === "accept") {
        service.join(c.id, request.user_id);
      }
      return json(204);
    });
  }

  // --- the main chat (only as far as reads and counts need it) -------------------------------

  route("POST", `/${cid}/chat/messages`, (req, userId, groups, c) => {
    const body = req.json?.body;
    if (typeof body !== "string" || !body.trim()) return json(422, { detail: "A message needs a body" });
    return json(200, service.say(c.id, userId, body));
  });

  route("GET", `/${cid}/numbered-messages/${seg}`, (req, userId, [, n], c) => {
    const message = c.messages.find((m) => String(m.number) === n);
    return message
      ? json(200, { id: message.id, channel_id: message.channel_id })
      : json(404, { detail: "No such message" });
  });

  route("GET", `/${cid}/search`, (req, userId, groups, c) => {
    const q = String(req.query.q ?? "").toLowerCase();
    const limit = Number(req.query.limit ?? 12) || 12;
    const hits = q
      ? c.messages
          .filter((m) => m.body.toLowerCase().includes(q))
          .slice(-limit)
          .reverse()
      : [];
    return json(200, {
      results: hits.map((m) => ({
        kind: "message",
        id: m.id,
        channel_id: m.channel_id,
        body: m.body,
        number: m.number,
      })),
    });
  });

  route("GET", `/${cid}/chat/recent-reactions`, () => json(200, { emojis: [] }));

  // --- custom emoji ---------------------------------------------------------------------------

  const emojiList = (c) => c.emojis.map((e) => ({ name: e.name, url: e.url }));

  route("GET", `/${cid}/emojis`, (req, userId, groups, c) => json(200, emojiList(c)));

  route("POST", `/${cid}/emojis`, (req, userId, groups, c) => {
    if (!managerOf(c, userId)) return forbid();
    const name = formField(req.form, "name") ?? "";
    const file = formFiles(req.form, "file")[0];
    if (!EMOJI_NAME.test(name)) return json(422, { detail: "2-30 letters, numbers, _, - or +" });
    if (!file) return json(422, { detail: "No file" });
    if (c.emojis.some((e) => e.name === name)) return json(409, { detail: "That name is taken" });
    c.emojis.push({ name, url: storeMedia(c, `emoji-${name}`, file) });
    announce(c, { type: "community.emojis.updated", community_id: c.id });
    return json(200, emojiList(c));
  });

  route("DELETE", `/${cid}/emojis/${seg}`, (req, userId, [, name], c) => {
    if (!managerOf(c, userId)) return forbid();
    const before = c.emojis.length;
    c.emojis = c.emojis.filter((e) => e.name !== name);
    if (c.emojis.length === before) return json(404, { detail: "No such emoji" });
    delete c.media[`emoji-${name}`];
    announce(c, { type: "community.emojis.updated", community_id: c.id });
    return json(200, emojiList(c));
  });

  // --- admin pages ---------------------------------------------------------------------------

  const admin = (method, tail, handler) =>
    route(
      method,
      tail,
      (req, userId, groups) => {
        if (!admins.includes(userId)) return json(403, { detail: "Admins only" });
        const c = groups.length > 0 ? communities.get(groups[0]) : undefined;
        if (groups.length > 0 && !c) return json(404, { detail: "Community not found" });
        return handler(req, userId, groups, c);
      },
      { community: false, prefix: "/api/admin/communities" },
    );

  const ownerOf = (c) => [...c.members.values()].find((m) => m.role === "owner" && m.status === "active");
  admin("GET", "", () =>
    json(200, {
      communities: [...communities.values()]
        .filter((c) => !c.personal_of)
        .map((c) => {
          const owner = ownerOf(c);
          const u = owner ? users.get(owner.user_id) : null;
          return {
            id: c.id,
            name: c.name,
            owner: u ? { display_name: u.display_name ?? null, username: u.username ?? null } : null,
            member_count: active(c).length,
            created_at: c.created_at,
          };
        }),
    }),
  );
  admin("GET", `/${cid}`, (req, userId, groups, c) =>
    json(200, {
      community: { id: c.id, name: c.name, join_policy: c.join_policy },
      members: active(c).map((m) => ({ id: `${c.id}:${m.user_id}`, ...memberView(m), joined_at: m.joined_at })),
    }),
  );
  admin("DELETE", `/${cid}`, (req, userId, groups, c) => {
    const to = [...c.members.keys()];
    communities.delete(c.id);
    for (const other of to) send(other, { type: "community.deleted", community_id: c.id });
    return json(204);
  });
  admin("POST", `/${cid}/members/by-handle`, (req, userId, groups, c) => {
    const name = String(req.json?.username ?? "")
      .replace(/^@/, "")
      .toLowerCase();
    const target = [...users.values()].find((u) => u.username?.toLowerCase() === name);
    if (!target) return json(404, { detail: "No one goes by that handle" });
    if (c.members.get(target.id)?.status === "active") return json(409, { detail: "Already a member" });
    const m = member(target.id, "member", "active");
    c.members.set(target.id, m);
    announce(c, { type: "community.member.joined", community_id: c.id, member: memberView(m) });
    return json(204);
  });
  admin("PATCH", `/${cid}/members/${seg}/role`, (req, userId, [, targetId], c) => {
    const target = c.members.get(targetId);
    const role = req.json?.role;
    if (!target || target.status !== "active") return json(404, { detail: "Not a member" });
    if (role !== "member" && role !== "admin") return json(422, { detail: "Unknown role" });
    if (target.role === "owner") return forbid("Hand the group over to change the owner");
    target.role = role;
    announce(c, { type: "community.member.updated", community_id: c.id, member: memberView(target) });
    return json(204);
  });
  admin("POST", `/${cid}/owner`, (req, userId, groups, c) => {
    const target = c.members.get(req.json?.user_id);
    if (!target || target.status !== "active") return json(404, { detail: "Not a member" });
    const owner = ownerOf(c);
    if (owner && owner !== target) owner.role = "admin";
    target.role = "owner";
    for (const m of [owner, target].filter(Boolean))
      announce(c, { type: "community.member.updated", community_id: c.id, member: memberView(m) });
    return json(204);
  });
  admin("DELETE", `/${cid}/members/${seg}`, (req, userId, [, targetId], c) => {
    const target = c.members.get(targetId);
    if (!target) return json(404, { detail: "Not a member" });
    if (target.role === "owner") return forbid("Hand the group over before removing its owner");
    c.members.delete(targetId);
    announce(c, { type: "community.member.removed", community_id: c.id, user_id: targetId }, [targetId]);
    return json(204);
  });
  admin("POST", `/${cid}/members`, (req, userId, groups, c) => {
    const ids = req.json?.user_ids;
    if (!Array.isArray(ids)) return json(422, { detail: "user_ids must be a list" });
    if (ids.length > BULK_ADD_LIMIT) return json(422, { detail: `At most ${BULK_ADD_LIMIT} ids at a time` });
    const added = [];
    const already = [];
    const failed = [];
    for (const uid of ids) {
      if (!users.has(uid)) failed.push(uid);
      else if (c.members.get(uid)?.status === "active") already.push(uid);
      else {
        const m = member(uid, "member", "active");
        c.members.set(uid, m);
        added.push(uid);
      }
    }
    return json(200, {
      community: view(c, null),
      added,
      already_members: already,
      failed,
    });
  });

  // Installed last, so its paths win over the one-community routes above.
  service.shares = installCommunityShares(fake, { communities, userOf });
  return service;
}
