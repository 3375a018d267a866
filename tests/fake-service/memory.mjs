// What the assistant remembers about one user, for the fake service: the two switches, the things
// the user told it, the things it noticed (by section) and what was forgotten lately. Commands
// (add, edit, forget, restore) carry an operation id: a repeated id is answered with the overview
// and changes nothing again. An edit or forget with an older `expected_version` is a 409, as when
// another device changed the item first. `failNext(status)` makes the next command fail.
//
//   const memory = installMemory(fake, { told: [...], noticed: [...] });
//   memory.failNext(503); memory.bump("t1");   // someone else edits t1
//   ... memory.commands, memory.items ...

let serial = 0;

export function installMemory(fake, { told = [], noticed = [], forgotten = [] } = {}) {
  const item = (fields, state) => ({
    id: fields.id ?? `m${++serial}`,
    lineage_id: fields.lineage_id ?? fields.id ?? `l${serial}`,
    version: fields.version ?? 1,
    kind: fields.kind ?? "preference",
    section: fields.section ?? "learning",
    content: fields.content,
    conditions: fields.conditions ?? [],
    expires_at: fields.expires_at ?? null,
    applies: fields.applies ?? "everywhere",
    place: fields.place ?? null,
    state,
  });
  const model = {
    learning_enabled: true,
    recall_enabled: true,
    items: [
      ...told.map((f) => item(f, "told")),
      ...noticed.map((f) => item(f, "noticed")),
      ...forgotten.map((f) => item(f, "forgotten")),
    ],
    commands: [],
    applied: new Set(),
    failures: [],
  };
  const overview = () => {
    const of = (state) => model.items.filter((i) => i.state === state).map(({ state: _state, was: _was, ...rest }) => rest);
    return {
      learning_enabled: model.learning_enabled,
      recall_enabled: model.recall_enabled,
      told: of("told"),
      noticed: of("noticed"),
      forgotten: of("forgotten"),
    };
  };
  const expiresAt = (day) => (day ? `${day}T23:59:59Z` : null);

  fake.on("GET", "/api/memory/overview", () => ({ json: overview() }));
  fake.on("PATCH", "/api/memory/settings", (req) => {
    const status = model.failures.shift();
    if (status) return { status, json: { detail: "Could not change that" } };
    for (const key of ["learning_enabled", "recall_enabled"])
      if (typeof req.json?.[key] === "boolean") model[key] = req.json[key];
    return { json: overview() };
  });
  fake.on("POST", "/api/memory/commands", (req) => {
    const command = req.json ?? {};
    model.commands.push(command);
    const status = model.failures.shift();
    if (status) return { status, json: { detail: status < 500 ? "That memory is locked." : "Internal error" } };
    if (model.applied.has(command.operation_id)) return { json: overview() };
    const target = model.items.find((i) => i.id === command.item_id);
    if (command.action === "add") {
      model.items.push(
        item(
          {
            kind: command.kind,
            content: command.content,
            conditions: command.conditions,
            expires_at: expiresAt(command.expires_on),
          },
          "told",
        ),
      );
    } else {
      if (!target) return { status: 404, json: { detail: "No such memory" } };
      if (target.version !== command.expected_version)
        return { status: 409, json: { detail: "This changed somewhere else." } };
      target.version += 1;
      if (command.action === "edit") {
        target.content = command.content;
        target.conditions = command.conditions;
        target.expires_at = expiresAt(command.expires_on);
      } else if (command.action === "forget") {
        target.was = target.state;
        target.state = "forgotten";
      } else if (command.action === "restore") target.state = target.was ?? "told";
    }
    model.applied.add(command.operation_id);
    return { json: overview() };
  });

  return Object.assign(model, {
    failNext(status) {
      model.failures.push(status);
    },
    /** Someone else changes an item: its content and version move on. */
    bump(id, content) {
      const target = model.items.find((i) => i.id === id);
      target.version += 1;
      if (content) target.content = content;
    },
  });
}
