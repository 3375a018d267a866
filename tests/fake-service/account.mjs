// One account's lifetime for the fake service: signed in with a token, signed out (the token stops
// working) or deleted (it stops working and the account is gone); its handle, checked against the
// handles other people hold and changed by a PATCH that later reads see. A deletion can be made to
// fail once with a status.
//
//   const account = installAccount(fake, { token, user });
//   account.failNextDelete(500);
//   ... account.deleted, account.signedOut ...

export function installAccount(fake, { token, user, username = null, taken = [] }) {
  const model = { deleted: false, signedOut: false, failures: [], username, taken: new Set(taken) };
  const live = (req) => !model.deleted && !model.signedOut && req.headers.authorization === `Bearer ${token}`;
  const refused = { status: 401, json: { detail: "Not authenticated" } };
  fake.on("GET", "/api/auth/me", (req) => (live(req) ? { json: { user_id: user.id, user } } : refused));
  fake.on("GET", `/api/auth/user/${encodeURIComponent(user.id)}`, (req) => (live(req) ? { json: user } : refused));
  fake.on("GET", "/api/user-profile", (req) =>
    live(req) ? { json: { user_id: user.id, username: model.username } } : refused,
  );
  fake.on("GET", /^\/api\/user-profile\/check-username\/([^/]+)$/, (req) => {
    if (!live(req)) return refused;
    const name = decodeURIComponent(req.path.split("/").pop());
    return model.taken.has(name)
      ? { json: { available: false, message: `@${name} belongs to someone else.` } }
      : { json: { available: true, message: "" } };
  });
  fake.on("PATCH", "/api/user-profile", (req) => {
    if (!live(req)) return refused;
    const next = req.json?.username;
    if (typeof next !== "string" || model.taken.has(next)) return { status: 409, json: { detail: "Taken" } };
    model.username = next;
    return { json: { user_id: user.id, username: next } };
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
  });
}
