// The Discord import side of the fake service as a model: imports the bot was added for, their
// channels as Discord shows them (a scan reads them again), plan changes, and a scripted run that
// the test moves on. A POST or PATCH changes what a later GET reads.
//
//   const discord = installDiscordImport(fake, { tokens: [token] });
//   const i = discord.add({ guild_name: "Owl Club", channels: [] });   // "linked", no channels yet
//   discord.scanGives(i.id, [{ id: "c1", name: "general", category: "Text", readable: true }]);
//   discord.delayNextPatch(800);        // the next PATCH's reply comes late
//   discord.progress(i.id, 0.5);        // the run moves
//   discord.stall(i.id);                // ...or stops moving
//   discord.finish(i.id, { messages: 120, skipped: 2 });   // the bot stays unless the plan leaves
//   discord.groups.set("g1", { from_discord: true, guild_name, import_id, bot_in_server, claim })
//   discord.patches                     // every PATCH body, in the order it arrived

const json = (status, value) => ({ status, json: value });
const clone = (value) => JSON.parse(JSON.stringify(value));

export function installDiscordImport(fake, { tokens = [] } = {}) {
  const imports = new Map();
  let nextId = 1;
  let patchDelay = 0;
  const scans = new Map();

  const model = {
    imports,
    patches: [],
    /** Groups whose members may claim their Discord messages. */
    claimable: new Set(),
    /** Group id → its Discord state (`from_discord`, `guild_name`, `bot_in_server`, …). */
    groups: new Map(),
    add(fields = {}) {
      const id = fields.id ?? `imp${nextId++}`;
      const item = {
        id,
        status: "linked",
        stalled: false,
        error: null,
        guild_name: "Discord server",
        guild_icon_url: null,
        community_id: null,
        opt_out_url: `https://orrivale.com/discord/opt-out/${id}`,
        progress: null,
        counts: { messages: 0, skipped: 0 },
        ...fields,
        plan: {
          group_name: fields.guild_name ?? "Discord server",
          into_group: false,
          channels: [],
          chat_from: null,
          reactions: false,
          leave_when_done: true,
          filter_words: false,
          ...(fields.plan ?? {}),
        },
      };
      delete item.channels;
      if (fields.channels) item.plan.channels = clone(fields.channels);
      imports.set(id, item);
      return item;
    },
    scanGives(id, channels) {
      scans.set(id, clone(channels));
    },
    delayNextPatch(ms) {
      patchDelay = ms;
    },
    progress(id, at) {
      Object.assign(imports.get(id), {
        status: "importing",
        stalled: false,
        progress: at,
      });
    },
    stall(id) {
      imports.get(id).stalled = true;
    },
    finish(id, counts) {
      const item = imports.get(id);
      // The bot stays in the server unless the plan said to leave once everything is in.
      Object.assign(item, {
        status: "done",
        stalled: false,
        progress: 1,
        counts,
        bot_in_server: !item.plan.leave_when_done,
      });
    },
    /** Groups whose member took their Discord picture (`POST …/avatar`). */
    avatars: [],
  };

  const signedIn = (req) => tokens.includes((req.headers.authorization ?? "").replace(/^Bearer /, ""));
  const B = "/api/discord-import";
  const route = (method, pattern, handler) =>
    fake.on(method, pattern, (req) => (signedIn(req) ? handler(req) : json(401, { detail: "Not authenticated" })));
  const idOf = (req) => decodeURIComponent(/\/imports\/([^/]+)/.exec(req.path)[1]);
  const found = (req, then) => {
    const item = imports.get(idOf(req));
    return item ? then(item) : json(404, { detail: "That import could not be found." });
  };

  route("GET", `${B}/availability`, () => json(200, { available: true }));
  route("GET", `${B}/imports`, () => json(200, { imports: [...imports.values()].filter((i) => !i.hidden) }));
  route("GET", new RegExp(`^${B}/imports/[^/]+$`), (req) => found(req, (i) => json(200, i)));
  route("POST", new RegExp(`^${B}/imports/[^/]+/scan$`), (req) =>
    found(req, (i) => {
      if (scans.has(i.id)) i.plan.channels = clone(scans.get(i.id));
      return json(200, i);
    }),
  );
  route("PATCH", new RegExp(`^${B}/imports/[^/]+$`), (req) =>
    found(req, (i) => {
      const change = JSON.parse(req.body || "{}");
      model.patches.push(change);
      if (Array.isArray(change.selected))
        for (const c of i.plan.channels) c.selected = c.readable && change.selected.includes(c.id);
      for (const key of ["group_name", "chat_from", "reactions", "leave_when_done", "filter_words"])
        if (key in change) i.plan[key] = change[key];
      const delayMs = patchDelay;
      patchDelay = 0;
      // The reply is the import as it stands once this change is in.
      return { status: 200, json: clone(i), delayMs };
    }),
  );
  for (const action of ["start", "cancel", "leave", "hide"])
    route("POST", new RegExp(`^${B}/imports/[^/]+/${action}$`), (req) =>
      found(req, (i) => {
        if (action === "start")
          Object.assign(i, {
            status: "importing",
            stalled: false,
            progress: i.progress ?? 0,
          });
        if (action === "cancel") i.status = "cancelled";
        if (action === "leave") {
          i.bot_in_server = false;
          for (const g of model.groups.values()) if (g.import_id === i.id) g.bot_in_server = false;
        }
        if (action === "hide") i.hidden = true;
        return json(200, i);
      }),
    );
  // A group's Discord state, as `model.groups` holds it (a group absent there never came from Discord).
  route("GET", new RegExp(`^${B}/communities/[^/]+$`), (req) => {
    const id = decodeURIComponent(/\/communities\/([^/]+)$/.exec(req.path)[1]);
    return json(200, { from_discord: false, can_bring: true, bot_in_server: false, ...(model.groups.get(id) ?? {}) });
  });
  // Claims: a group the model knows (`claimable`) answers Discord's sign-in, any other is unknown.
  route("POST", new RegExp(`^${B}/communities/[^/]+/claim$`), (req) => {
    const id = decodeURIComponent(/\/communities\/([^/]+)\/claim$/.exec(req.path)[1]);
    return model.claimable.has(id)
      ? json(200, {
          url: `https://discord.com/oauth2/authorize?client_id=orrivale&state=${id}`,
        })
      : json(404, { detail: "Group not found" });
  });
  route("POST", new RegExp(`^${B}/communities/[^/]+/avatar$`), (req) => {
    const id = decodeURIComponent(/\/communities\/([^/]+)\/avatar$/.exec(req.path)[1]);
    if (!model.groups.get(id)?.claim) return json(404, { detail: "No Discord account connected" });
    model.avatars.push(id);
    return json(200, { avatar_url: `https://cdn.discordapp.com/avatars/${id}.png` });
  });
  route("POST", `${B}/connect`, () =>
    json(200, {
      url: "https://discord.com/oauth2/authorize?client_id=orrivale",
    }),
  );
  return model;
}
