// The admin endpoints for the fake service (/api/admin/), kept as the service keeps them: the
// account list that archive, restore, delete and birthday mode change; impersonation, which signs
// the fake in as the chosen user (with `impersonated_by`) and back as the admin on stop; and the
// admin settings, whose saves and resets must name the stored version (409 otherwise).
//
//   const admin = installAdmin(fake, { token, admin: { id: "a1", ... }, users: [{ user_id: "u2", ... }] });
//   ... admin.users() ... admin.tokens ... (impersonation tokens handed out, oldest first)
//   admin.bumpSetting("beta.enabled", true);   // another admin saved meanwhile
//
// With `invites`, the invite ledger of admin-invites.mjs is served as well (`model.invites`);
// with `traces`, the trace explorer and trace-sync health of admin-traces.mjs (`model.traces`);
// with `llm`, model routing of admin-llm.mjs (`model.llm`); with `costs`, the cost explorer of
// admin-costs.mjs (`model.costs`); with `qr`, the QR-code links of admin-qr.mjs (`model.qr`).
//
// Every route is guarded by the admin's token (403 for a signed-in non-admin). Routes are added
// with `fake.on`, so a test can still answer any of them its own way.

import { installInvites } from "./admin-invites.mjs";
import { installCosts } from "./admin-costs.mjs";
import { installLlmRoutes } from "./admin-llm.mjs";
import { installLinkQr } from "./admin-qr.mjs";
import { installTraces } from "./admin-traces.mjs";

const isoAt = (n) => new Date(Date.UTC(2026, 11, 1, 9, 0, n)).toISOString();
const clone = (value) => JSON.parse(JSON.stringify(value));
const userRoute = (tail = "") =>
  new RegExp(`^/api/admin/users/([^/]+)${tail}$`);
const idFrom = (pattern, path) => decodeURIComponent(pattern.exec(path)[1]);

const DEFAULT_SETTINGS = [
  {
    key: "beta.enabled",
    title: "Beta features",
    area: "features",
    description: "Turns the beta features on for everyone.",
    kind: "switch",
    default: false,
  },
  {
    key: "chat.max_turns",
    title: "Turns per conversation",
    area: "limits",
    description: "How many turns a conversation keeps.",
    kind: "integer",
    minimum: 1,
    maximum: 200,
    unit: "turns",
    default: 40,
  },
];

export function installAdmin(
  fake,
  { token, admin, users = [], settings = DEFAULT_SETTINGS, invites, traces, llm, costs, qr, profiles = {} } = {},
) {
  const adminUser = { is_admin: true, ...admin };
  const rows = new Map();
  const tokens = [];
  let clock = 0;
  const addRow = (fields) => {
    const row = {
      user_id: fields.user_id,
      display_name: null,
      email: null,
      username: null,
      created_at: isoAt(clock++),
      last_login_at: null,
      last_activity_at: null,
      path_count: 0,
      event_count: 0,
      is_admin: false,
      archived_at: null,
      deletion_eligible: false,
      birthday: null,
      birthday_mode_enabled_at: null,
      ...fields,
    };
    rows.set(row.user_id, row);
  };
  addRow({
    user_id: adminUser.id,
    display_name: adminUser.display_name ?? adminUser.name,
    is_admin: true,
  });
  for (const fields of users) addRow(fields);

  const stored = new Map();
  const settingRow = (s) => {
    const kept = stored.get(s.key) ?? null;
    return {
      ...clone(s),
      value: kept ? kept.value : s.default,
      stored: kept ? clone(kept) : null,
    };
  };

  let current = token;
  const guarded = (answer) => (req) => {
    if (req.headers.authorization !== `Bearer ${current}`)
      return { status: 401, json: { detail: "Not authenticated" } };
    if (current !== token)
      return { status: 403, json: { detail: "Admins only" } };
    return answer(req);
  };
  const on = (method, path, answer) => fake.on(method, path, guarded(answer));
  const withRow = (pattern, act) => (req) => {
    const row = rows.get(idFrom(pattern, req.path));
    return row
      ? act(row, req)
      : { status: 404, json: { detail: "No such user" } };
  };
  const signInAsAdmin = () => {
    current = token;
    fake.signIn({ token, user: adminUser });
  };
  signInAsAdmin();

  on("GET", "/api/admin/users", () => ({
    json: { users: [...rows.values()].map(clone) },
  }));
  on(
    "POST",
    userRoute("/archive"),
    withRow(userRoute("/archive"), (row) => {
      if (row.user_id === adminUser.id || row.is_admin)
        return { status: 400, json: { detail: "Admins stay" } };
      row.archived_at = new Date().toISOString();
      return { json: { ok: true } };
    }),
  );
  on(
    "POST",
    userRoute("/unarchive"),
    withRow(userRoute("/unarchive"), (row) => {
      row.archived_at = null;
      row.deletion_eligible = false;
      return { json: { ok: true } };
    }),
  );
  on(
    "DELETE",
    userRoute(),
    withRow(userRoute(), (row) => {
      if (!row.deletion_eligible)
        return { status: 409, json: { detail: "Not yet deletable" } };
      rows.delete(row.user_id);
      return { status: 204 };
    }),
  );
  on(
    "POST",
    userRoute("/birthday-mode"),
    withRow(userRoute("/birthday-mode"), (row, req) => {
      const birthday = req.json?.birthday;
      if (typeof birthday !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(birthday))
        return { status: 422, json: { detail: "A birthday is a date" } };
      row.birthday = birthday;
      row.birthday_mode_enabled_at = isoAt(clock++);
      return { json: { ok: true } };
    }),
  );
  on(
    "DELETE",
    userRoute("/birthday-mode"),
    withRow(userRoute("/birthday-mode"), (row) => {
      row.birthday_mode_enabled_at = null;
      return { json: { ok: true } };
    }),
  );

  // Learning profiles by user id, as `profiles` gives them: {profile, last_analysis_at, events_since_analysis}.
  on(
    "GET",
    userRoute("/learning-profile"),
    withRow(userRoute("/learning-profile"), (row) => ({
      json: clone(profiles[row.user_id] ?? { profile: null, last_analysis_at: null, events_since_analysis: 0 }),
    })),
  );

  const startRoute = /^\/api\/admin\/impersonation\/([^/]+)\/start$/;
  on("POST", startRoute, (req) => {
    const row = rows.get(idFrom(startRoute, req.path));
    if (!row) return { status: 404, json: { detail: "No such user" } };
    if (row.user_id === adminUser.id || row.archived_at)
      return {
        status: 400,
        json: { detail: "Cannot impersonate this account" },
      };
    const issued = ["imp", row.user_id, String(tokens.length + 1)].join("_");
    tokens.push(issued);
    current = issued;
    fake.signIn({
      token: issued,
      user: {
        id: row.user_id,
        display_name: row.display_name,
        username: row.username,
        has_app_access: true,
        impersonated_by: adminUser.id,
      },
    });
    return { json: { token: issued } };
  });
  // Stopping is the impersonated session's own call: it answers the admin's token again.
  fake.on("POST", "/api/admin/impersonation/stop", (req) => {
    if (current === token || req.headers.authorization !== `Bearer ${current}`)
      return { status: 400, json: { detail: "Not impersonating" } };
    signInAsAdmin();
    return { json: { token } };
  });

  on("GET", "/api/admin/settings", () => ({
    json: {
      areas: [...new Set(settings.map((s) => s.area))].map((name) => ({
        name,
        description: "",
      })),
      settings: settings.map(settingRow),
    },
  }));
  const settingKey = /^\/api\/admin\/settings\/([^/]+)$/;
  const save = (req, value, reset) => {
    const key = idFrom(settingKey, req.path);
    const setting = settings.find((s) => s.key === key);
    if (!setting) return { status: 404, json: { detail: "No such setting" } };
    const kept = stored.get(key);
    if ((req.json?.version ?? null) !== (kept?.version ?? 0))
      return {
        status: 409,
        json: {
          detail: "Someone else changed this setting. Reload and try again.",
        },
      };
    if (reset) stored.delete(key);
    else
      stored.set(key, {
        value,
        version: (kept?.version ?? 0) + 1,
        updated_at: isoAt(clock++),
        updated_by: adminUser.id,
      });
    return { json: settingRow(setting) };
  };
  on("PUT", settingKey, (req) => save(req, req.json?.value, false));
  on("DELETE", settingKey, (req) => save(req, undefined, true));

  const inviteModel = invites
    ? installInvites(on, {
        ...invites,
        admin: { user_id: adminUser.id, name: adminUser.display_name ?? adminUser.name },
      })
    : null;

  const traceModel = traces ? installTraces(on, fake, traces) : null;

  const llmModel = llm ? installLlmRoutes(on, llm) : null;

  const costModel = costs ? installCosts(on, costs) : null;

  const qrModel = qr ? installLinkQr(on, fake, { ...qr, admin: adminUser.id }) : null;

  return {
    qr: qrModel,
    costs: costModel,
    llm: llmModel,
    invites: inviteModel,
    traces: traceModel,
    users: () => [...rows.values()].map(clone),
    tokens,
    adminToken: token,
    /** Another admin saves a setting: the stored version moves on. */
    bumpSetting(key, value) {
      const kept = stored.get(key);
      stored.set(key, {
        value,
        version: (kept?.version ?? 0) + 1,
        updated_at: isoAt(clock++),
        updated_by: "other",
      });
    },
  };
}
