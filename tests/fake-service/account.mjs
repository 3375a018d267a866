// One account's lifetime for the fake service: signed in with a token, signed out (the token stops
// working) or deleted (it stops working and the account is gone); its handle, checked against the
// handles other people hold and changed by a PATCH that later reads see. A deletion can be made to
// fail once with a status. Its phone number (a code sent by text is "2468" here), its town, its
// notification switches and its learning reminders, each changed by the calls the Settings cards make;
// `failNext(name)` makes the next such change fail with a 500. `profile` adds fields to the profile it
// answers (a display name, statistics, privacy settings), changed by the profile's PATCH; uploaded
// portraits are kept in `portraits` (each part's `filename`, `type` and `data`). The member card is
// replaced by PUT /api/user-profile/member (each body kept in `memberPuts`) and later reads answer it;
// covers are "drawn" as addresses on the fake (each asked-for `things` list kept in `coverRequests`);
// the links a member who joined by invite gave are kept in `links`.
//
//   const account = installAccount(fake, { token, user, phone_number: "+4915123456789" });
//   account.failNextDelete(500);
//   account.failNext("notifications");
//   ... account.deleted, account.signedOut, account.phone_number, account.reminders ...

import { formFiles } from "./multipart.mjs";

export const SMS_CODE = "2468";
const CITIES = [
  { city: "Berlin", region: "Berlin", country: "Germany" },
  { city: "Bern", region: "Bern", country: "Switzerland" },
  { city: "Lisbon", region: "Lisbon", country: "Portugal" },
];

export function installAccount(
  fake,
  {
    token,
    user,
    username = null,
    taken = [],
    phone_number = null,
    phone_verified = false,
    location = null,
    email_available = true,
    text_available = false,
    profile: extra = {},
  },
) {
  const model = {
    deleted: false,
    signedOut: false,
    failures: [],
    username,
    taken: new Set(taken),
    phone_number,
    phone_verified,
    location,
    notification_preferences: {
      text_on_mention: true,
      email_on_plan_ready: true,
      sms_on_plan_ready: true,
    },
    reminders: {
      reminders_email: true,
      reminders_push: false,
      reminders_text: false,
      weekly_digest: false,
      email_available,
      text_available,
    },
    failing: new Set(),
    patches: [],
    portraits: [],
    memberPuts: [],
    coverRequests: [],
    links: [],
  };
  const failed = (name) => model.failing.delete(name);
  const profile = () => ({
    id: user.id,
    is_own_profile: true,
    ...extra,
    user_id: user.id,
    username: model.username,
    phone_number: model.phone_number,
    phone_verified: model.phone_verified,
    location: model.location,
    notification_preferences: model.notification_preferences,
  });
  // The shell signs in by bearer token, a browser by the session cookie the sign-in set.
  const cookie = (req) =>
    /(?:^|;\s*)orrivale_session=([^;]+)/.exec(req.headers.cookie ?? "")?.[1];
  const live = (req) =>
    !model.deleted &&
    !model.signedOut &&
    (req.headers.authorization === `Bearer ${token}` || cookie(req) === token);
  const refused = { status: 401, json: { detail: "Not authenticated" } };
  fake.on("GET", "/api/auth/me", (req) =>
    live(req) ? { json: { user_id: user.id, user } } : refused,
  );
  fake.on("GET", `/api/auth/user/${encodeURIComponent(user.id)}`, (req) =>
    live(req) ? { json: user } : refused,
  );
  fake.on("GET", "/api/user-profile", (req) =>
    live(req) ? { json: profile() } : refused,
  );
  fake.on("GET", /^\/api\/user-profile\/check-username\/([^/]+)$/, (req) => {
    if (!live(req)) return refused;
    const name = decodeURIComponent(req.path.split("/").pop());
    return model.taken.has(name)
      ? {
          json: {
            available: false,
            message: `@${name} belongs to someone else.`,
          },
        }
      : { json: { available: true, message: "" } };
  });
  fake.on("PATCH", "/api/user-profile", (req) => {
    if (!live(req)) return refused;
    const { username: next, ...rest } = req.json ?? {};
    if (
      next !== undefined &&
      (typeof next !== "string" || model.taken.has(next))
    )
      return { status: 409, json: { detail: "Taken" } };
    if (next === undefined && !("display_name" in rest) && !("bio" in rest))
      return { status: 422, json: { detail: "Nothing to change" } };
    if (next !== undefined) model.username = next;
    for (const key of ["display_name", "bio"])
      if (typeof rest[key] === "string") extra[key] = rest[key];
    model.patches.push(req.json);
    return { json: profile() };
  });
  fake.on("PUT", "/api/user-profile/member", (req) => {
    if (!live(req)) return refused;
    if (failed("member"))
      return { status: 500, json: { detail: "Internal error" } };
    model.memberPuts.push(req.json?.member_profile);
    extra.member_profile = req.json?.member_profile;
    return { status: 204 };
  });
  fake.on("POST", "/api/user-profile/member/cover", (req) => {
    if (!live(req)) return refused;
    if (failed("cover"))
      return { status: 500, json: { detail: "Internal error" } };
    model.coverRequests.push(req.json?.things);
    return {
      json: { url: `${fake.origin}/covers/${model.coverRequests.length}.png` },
    };
  });
  fake.on("POST", "/api/user-profile/member/links", (req) => {
    if (!live(req)) return refused;
    model.links.push(...(req.json?.links ?? []));
    return { status: 204 };
  });
  fake.on("POST", "/api/user-profile/avatar", (req) => {
    if (!live(req)) return refused;
    const [file] = formFiles(req.form, "file");
    if (!file) return { status: 422, json: { detail: "No file" } };
    model.portraits.push(file);
    extra.avatar_url = `${fake.origin}/portraits/${model.portraits.length}.jpg`;
    return { json: { avatar_url: extra.avatar_url } };
  });
  fake.on("DELETE", "/api/user-profile/avatar", (req) => {
    if (!live(req)) return refused;
    extra.avatar_url = null;
    return { status: 204 };
  });
  fake.on("POST", "/api/sms/verify/start", (req) => {
    if (!live(req)) return refused;
    if (failed("sms"))
      return { status: 502, json: { detail: "The text service is down." } };
    return { json: { ok: true } };
  });
  fake.on("POST", "/api/sms/verify/check", (req) => {
    if (!live(req)) return refused;
    if (req.json?.code !== SMS_CODE)
      return {
        json: { success: false, verified: false, message: "Wrong code." },
      };
    model.phone_number = req.json.phone_number;
    model.phone_verified = true;
    return { json: { success: true, verified: true, message: "" } };
  });
  fake.on("DELETE", "/api/user-profile/phone", (req) => {
    if (!live(req)) return refused;
    model.phone_number = null;
    model.phone_verified = false;
    return { status: 204 };
  });
  fake.on("GET", "/api/user-profile/location/cities", (req) => {
    if (!live(req)) return refused;
    const q = (req.query.q ?? "").toLowerCase();
    return { json: CITIES.filter((c) => c.city.toLowerCase().startsWith(q)) };
  });
  fake.on("PATCH", "/api/user-profile/location", (req) => {
    if (!live(req)) return refused;
    if (failed("location"))
      return { status: 500, json: { detail: "Internal error" } };
    const { city, region, country } = req.json ?? {};
    model.location = { city, region, country, confirmed: true };
    return { json: { location: model.location } };
  });
  fake.on("DELETE", "/api/user-profile/location", (req) => {
    if (!live(req)) return refused;
    model.location = null;
    return { json: { location: null } };
  });
  fake.on("PATCH", "/api/user-profile/notifications", (req) => {
    if (!live(req)) return refused;
    if (failed("notifications"))
      return { status: 500, json: { detail: "Internal error" } };
    const changes = Object.entries(req.json ?? {}).filter(
      ([key]) => key in model.notification_preferences,
    );
    if (changes.length !== 1)
      return { status: 422, json: { detail: "Change one switch at a time" } };
    model.notification_preferences = {
      ...model.notification_preferences,
      ...Object.fromEntries(changes),
    };
    return {
      json: { notification_preferences: model.notification_preferences },
    };
  });
  fake.on("GET", "/api/notifications/settings", (req) =>
    live(req) ? { json: model.reminders } : refused,
  );
  fake.on("PATCH", "/api/notifications/settings", (req) => {
    if (!live(req)) return refused;
    if (failed("reminders"))
      return { status: 500, json: { detail: "Internal error" } };
    const keys = [
      "reminders_email",
      "reminders_push",
      "reminders_text",
      "weekly_digest",
    ];
    for (const key of keys)
      if (typeof req.json?.[key] === "boolean")
        model.reminders[key] = req.json[key];
    return { json: model.reminders };
  });
  fake.on("DELETE", "/api/auth/account", (req) => {
    if (!live(req)) return refused;
    const status = model.failures.shift();
    if (status) return { status, json: { detail: "Could not delete" } };
    model.deleted = true;
    return { status: 204 };
  });
  fake.on("POST", "/api/auth/logout", (req) => {
    if (!live(req)) return refused;
    model.signedOut = true;
    return { json: { ok: true } };
  });
  return Object.assign(model, {
    failNextDelete(status) {
      model.failures.push(status);
    },
    failNext(name) {
      model.failing.add(name);
    },
  });
}
