// Other people's profiles for the fake service, read by handle (/api/user-profile/@name) or by id,
// each with a year of activity (/activity-summary; `activity: 403` keeps it private), and the own
// profile's activity. The own profile itself is the account's (account.mjs, `profile` fields), and
// the own profile's own addresses (its learning activity) are never read as someone's id.
//
//   const profiles = installProfiles(fake, { people: [{ id: "u2", username: "grace", ... }],
//                                            activity: { u2: [{ date, lessons }], own: [...] } });

export function installProfiles(fake, { people = [], activity = {} } = {}) {
  const model = {
    people: new Map(people.map((p) => [p.id, p])),
    activity: { ...activity },
  };
  const summary = (days) => ({
    days,
    total_lessons: days.reduce((sum, d) => sum + (d.lessons ?? 0), 0),
    streak: { current: 0, best: 0 },
  });
  const find = (segment) => {
    const key = decodeURIComponent(segment);
    if (key.startsWith("@"))
      return [...model.people.values()].find(
        (p) => p.username === key.slice(1),
      );
    return model.people.get(key);
  };
  fake.on(
    "GET",
    /^\/api\/user-profile\/(?!learning-activity$|activity-summary$)([^/]+)(\/activity-summary)?$/,
    (req) => {
      const [, segment, isActivity] = req.path.match(
        /^\/api\/user-profile\/(?!learning-activity$|activity-summary$)([^/]+)(\/activity-summary)?$/,
      );
      const person = find(segment);
      if (!person) return { status: 404, json: { detail: "Not found" } };
      if (!isActivity) return { json: { ...person, is_own_profile: false } };
      const days = model.activity[person.id];
      if (days === 403) return { status: 403, json: { detail: "Private" } };
      return { json: summary(days ?? []) };
    },
  );
  fake.on("GET", "/api/user-profile/activity-summary", () => ({
    json: summary(model.activity.own ?? []),
  }));
  return model;
}

// Several members' own profiles, each read and changed by its owner's token (the card by PUT
// /api/user-profile/member, the bio by PATCH) and read by the others by handle or id, so what one
// member writes on their card is what another sees.
//
//   const shared = installSharedProfiles(fake, [{ token, profile: { id: "u1", username: "ada", ... } }]);
//   ... shared.profiles.get("u1").member_profile ...
export function installSharedProfiles(fake, accounts) {
  const profiles = new Map(accounts.map((a) => [a.profile.id, { ...a.profile }]));
  const byToken = new Map(accounts.map((a) => [a.token, a.profile.id]));
  const owner = (req) => profiles.get(byToken.get((req.headers.authorization ?? "").replace(/^Bearer /, "")));
  const refused = { status: 401, json: { detail: "Not authenticated" } };
  const own = (change) => (req) => {
    const me = owner(req);
    return me ? change(me, req) : refused;
  };
  const OTHER = /^\/api\/user-profile\/(?!learning-activity$|activity-summary$|member$)([^/]+)(\/activity-summary)?$/;
  fake.on("GET", OTHER, (req) => {
    if (!owner(req)) return refused;
    const [, segment, isActivity] = req.path.match(OTHER);
    const key = decodeURIComponent(segment);
    const person = key.startsWith("@")
      ? [...profiles.values()].find((p) => p.username === key.slice(1))
      : profiles.get(key);
    if (!person) return { status: 404, json: { detail: "Not found" } };
    if (isActivity) return { json: { days: [], total_lessons: 0, streak: { current: 0, best: 0 } } };
    return { json: { ...person, is_own_profile: person === owner(req) } };
  });
  fake.on("GET", "/api/user-profile", own((me) => ({ json: { user_id: me.id, ...me, is_own_profile: true } })));
  fake.on("GET", "/api/user-profile/activity-summary", own(() => ({ json: { days: [], total_lessons: 0 } })));
  fake.on(
    "PUT",
    "/api/user-profile/member",
    own((me, req) => {
      me.member_profile = req.json?.member_profile;
      return { status: 204 };
    }),
  );
  fake.on(
    "PATCH",
    "/api/user-profile",
    own((me, req) => {
      for (const key of ["display_name", "bio"]) if (typeof req.json?.[key] === "string") me[key] = req.json[key];
      return { json: me };
    }),
  );
  return { profiles };
}
