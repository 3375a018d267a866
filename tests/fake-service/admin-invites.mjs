// The invite ledger of the fake service (/api/admin/invites), kept as the service keeps it: e-mail
// invites (one per address; an address that already holds an active invite is skipped, and one at
// `bounce.test` is created but not delivered), one-time codes, reusable codes with a date window,
// revocation and label merges all change what a later list read returns. With `groups`, the admin
// group list and its member add (at most 500 ids a request, `community_full` past `capacity`) are
// served too, for the ledger's bulk add. Each code's poster and card are saved on its row, and
// poster uploads (`posterUploads` to start with) are kept for every code: upload, remove, reprint.
//
//   const invites = installInvites(on, { invites: [...], grants: [...], groups: [{ id, name, capacity }] });
//   ... invites.all() ... invites.members("g1") ...
//
// `on` is the admin model's guarded route function, so every route needs the admin's token.

import { formField, formFiles } from "./multipart.mjs";

const clone = (value) => JSON.parse(JSON.stringify(value));
const CODE_CHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

export function installInvites(
  on,
  {
    invites = [],
    grants = [],
    groups = null,
    emailDefaults = null,
    posterUploads = [],
    admin = { user_id: "a1", name: "Admin" },
  } = {},
) {
  const rows = invites.map((i) => ({
    label: "",
    notes: "",
    assigned_email: null,
    community: null,
    reusable: false,
    max_redemptions: null,
    redemption_count: 0,
    redeemed_by: null,
    redeemed_at: null,
    redeemers: [],
    email_mismatch: false,
    created_by: admin,
    starts_at: null,
    expires_at: null,
    status: "active",
    poster: null,
    poster_image: null,
    poster_logo: null,
    poster_words: null,
    card: null,
    ...i,
  }));
  let serial = rows.length;
  const members = new Map(
    (groups ?? []).map((g) => [g.id, new Set(g.members ?? [])]),
  );

  const nextCode = () => {
    let n = ++serial * 7919;
    let tail = "";
    for (let i = 0; i < 12; i++) {
      tail = CODE_CHARS[n % 36] + tail;
      n = Math.floor(n / 36);
    }
    return `QVR${tail}`;
  };
  const groupOf = (id) => {
    const g = (groups ?? []).find((x) => x.id === id);
    return g ? { id: g.id, name: g.name } : null;
  };
  const create = (fields) => {
    const row = {
      id: `inv${serial + 1}`,
      code: nextCode(),
      label: fields.label ?? "",
      notes: fields.notes ?? "",
      assigned_email: null,
      community: fields.community_id ? groupOf(fields.community_id) : null,
      reusable: false,
      max_redemptions: null,
      redemption_count: 0,
      redeemed_by: null,
      redeemed_at: null,
      redeemers: [],
      email_mismatch: false,
      created_at: new Date().toISOString(),
      created_by: admin,
      starts_at: null,
      expires_at: new Date(
        Date.now() + (fields.expires_in_days ?? 7) * 86_400_000,
      ).toISOString(),
      status: "active",
      ...fields.extra,
    };
    rows.push(row);
    return row;
  };
  const stats = () => {
    const count = (status) => rows.filter((r) => r.status === status).length;
    const weekAgo = Date.now() - 7 * 86_400_000;
    return {
      total: rows.length,
      redeemed: count("redeemed"),
      redeemed_last_7_days: rows.filter(
        (r) => r.redeemed_at && Date.parse(r.redeemed_at) > weekAgo,
      ).length,
      password_grants: grants.length,
      active: count("active"),
      scheduled: count("scheduled"),
      expired: count("expired"),
      revoked: count("revoked"),
    };
  };
  const bad = (detail) => ({ status: 422, json: { detail } });
  // A code's poster and card, as a reusable mint or the poster and card saves set them.
  const posterFields = (body) => {
    const out = {};
    for (const key of ["poster", "poster_image", "poster_logo", "poster_words", "card"])
      if (key in body) out[key] = body[key] ?? null;
    return out;
  };
  const days = (value) =>
    Number.isInteger(value) && value >= 1 && value <= 90
      ? null
      : bad("expires_in_days must be 1 to 90");

  on("GET", "/api/admin/invites", () => ({
    json: {
      invites: clone(rows),
      password_grants: clone(grants),
      stats: stats(),
      email_defaults: emailDefaults,
    },
  }));
  on("GET", "/api/admin/invites/communities", () => ({
    json: {
      communities: (groups ?? []).map((g) => ({ id: g.id, name: g.name })),
    },
  }));
  on("POST", "/api/admin/invites/email", (req) => {
    const body = req.json ?? {};
    if (
      !Array.isArray(body.emails) ||
      body.emails.length === 0 ||
      body.emails.length > 200
    )
      return bad("1 to 200 addresses");
    if (typeof body.subject !== "string" || !body.subject.trim())
      return bad("A subject is needed");
    const refused = days(body.expires_in_days);
    if (refused) return refused;
    const created = [];
    const skipped = [];
    for (const email of body.emails) {
      if (typeof email !== "string" || !email.includes("@"))
        skipped.push({ email: String(email), reason: "invalid" });
      else if (
        rows.some((r) => r.assigned_email === email && r.status === "active")
      )
        skipped.push({ email, reason: "already_invited" });
      else {
        const row = create({ ...body, extra: { assigned_email: email } });
        created.push({
          id: row.id,
          assigned_email: email,
          code: row.code,
          email_sent: !email.endsWith("@bounce.test"),
        });
      }
    }
    return { json: { created, skipped } };
  });
  on("POST", "/api/admin/invites/mint", (req) => {
    const body = req.json ?? {};
    if (!Number.isInteger(body.count) || body.count < 1 || body.count > 200)
      return bad("count must be 1 to 200");
    const refused = days(body.expires_in_days);
    if (refused) return refused;
    const created = Array.from({ length: body.count }, () => create(body)).map(
      ({ id, code }) => ({ id, code }),
    );
    return { json: { created } };
  });
  on("POST", "/api/admin/invites/reusable", (req) => {
    const body = req.json ?? {};
    if (typeof body.label !== "string" || !body.label.trim())
      return bad("A label is needed");
    const starts = Date.parse(body.starts_at);
    const ends = Date.parse(body.expires_at);
    if (
      !Number.isFinite(starts) ||
      !Number.isFinite(ends) ||
      ends < starts ||
      ends < Date.now()
    )
      return bad("The window must end after it starts, and not in the past");
    if (body.code && rows.some((r) => r.code === body.code))
      return { status: 409, json: { detail: "That code is taken" } };
    const row = create({
      ...body,
      extra: {
        ...(body.code ? { code: body.code } : {}),
        reusable: true,
        max_redemptions: body.max_redemptions,
        ...posterFields(body),
        starts_at: body.starts_at,
        expires_at: body.expires_at,
        status: starts > Date.now() ? "scheduled" : "active",
      },
    });
    return { json: { created: [clone(row)] } };
  });
  const revokeRoute = /^\/api\/admin\/invites\/([^/]+)\/revoke$/;
  on("POST", revokeRoute, (req) => {
    const row = rows.find(
      (r) => r.id === decodeURIComponent(revokeRoute.exec(req.path)[1]),
    );
    if (!row) return { status: 404, json: { detail: "No such invite" } };
    if (row.status !== "active" && row.status !== "scheduled")
      return {
        status: 409,
        json: { detail: "Only active codes can be revoked" },
      };
    row.status = "revoked";
    return { json: { ok: true } };
  });
  on("POST", "/api/admin/invites/labels/merge", (req) => {
    const { sources, target } = req.json ?? {};
    if (!Array.isArray(sources) || typeof target !== "string" || !target.trim())
      return bad("sources and target");
    let updated = 0;
    for (const r of rows)
      if (sources.includes(r.label)) {
        r.label = target;
        updated++;
      }
    return { json: { updated, target } };
  });

  // Poster and card settings of one code, and the poster uploads every code can use.
  const uploads = clone(posterUploads);
  let uploadSerial = 0;
  const rowOf = (pattern, req) =>
    rows.find((r) => r.id === decodeURIComponent(pattern.exec(req.path)[1]));
  const posterRoute = /^\/api\/admin\/invites\/([^/]+)\/poster$/;
  on("POST", posterRoute, (req) => {
    const row = rowOf(posterRoute, req);
    if (!row) return { status: 404, json: { detail: "No such invite" } };
    const { poster = null, image = null, logo = null, words = null } = req.json ?? {};
    Object.assign(row, {
      poster,
      poster_image: image,
      poster_logo: logo,
      poster_words: words,
    });
    return { json: clone(row) };
  });
  const cardRoute = /^\/api\/admin\/invites\/([^/]+)\/card$/;
  on("POST", cardRoute, (req) => {
    const row = rowOf(cardRoute, req);
    if (!row) return { status: 404, json: { detail: "No such invite" } };
    row.card = req.json?.card ?? null;
    return { json: clone(row) };
  });
  on("GET", "/api/admin/invites/poster-uploads", () => ({
    json: { posters: clone(uploads) },
  }));
  on("POST", "/api/admin/invites/poster-uploads", (req) => {
    const kind = formField(req.form, "kind");
    const file = formFiles(req.form, "file")[0];
    if (!file || !["poster", "logo"].includes(kind) || !/^image\//.test(file.type ?? ""))
      return bad("That picture didn't upload. Try another.");
    const url = `https://cdn.orrivale.com/${kind}s/${++uploadSerial}-${file.filename}`;
    if (kind === "logo") return { json: { url } };
    const poster = { url, paper: "#f4efe4", ink: "#1d1a16", accent: "#d0432b" };
    uploads.unshift(poster);
    return { json: { poster: clone(poster) } };
  });
  on("POST", "/api/admin/invites/poster-uploads/remove", (req) => {
    const at = uploads.findIndex((u) => u.url === req.json?.url);
    if (at < 0) return { status: 404, json: { detail: "No such poster" } };
    uploads.splice(at, 1);
    return { json: { ok: true } };
  });
  on("POST", "/api/admin/invites/poster-uploads/reprint", (req) => {
    const poster = uploads.find((u) => u.url === req.json?.url);
    if (!poster) return { status: 404, json: { detail: "No such poster" } };
    poster.url = `${poster.url.replace(/\?.*$/, "")}?print=${++uploadSerial}`;
    return { json: { poster: clone(poster) } };
  });

  if (groups) {
    on("GET", "/api/admin/communities", () => ({
      json: {
        communities: groups.map((g) => ({
          id: g.id,
          name: g.name,
          owner: { display_name: "Admin", username: "admin" },
          member_count: members.get(g.id).size,
          created_at: "2026-11-01T00:00:00Z",
        })),
      },
    }));
    const addRoute = /^\/api\/admin\/communities\/([^/]+)\/members$/;
    on("POST", addRoute, (req) => {
      const id = decodeURIComponent(addRoute.exec(req.path)[1]);
      const group = groups.find((g) => g.id === id);
      const ids = req.json?.user_ids;
      if (!group) return { status: 404, json: { detail: "No such group" } };
      if (!Array.isArray(ids) || ids.length > 500)
        return bad("At most 500 ids a request");
      const held = members.get(id);
      const answer = { added: 0, already_members: 0, failed: [] };
      for (const user of ids) {
        if (held.has(user)) answer.already_members++;
        else if (group.capacity !== undefined && held.size >= group.capacity)
          answer.failed.push({ user_id: user, reason: "community_full" });
        else {
          held.add(user);
          answer.added++;
        }
      }
      return { json: answer };
    });
  }

  return {
    uploads: () => clone(uploads),
    all: () => clone(rows),
    members: (id) => [...(members.get(id) ?? [])],
  };
}
