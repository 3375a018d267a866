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
