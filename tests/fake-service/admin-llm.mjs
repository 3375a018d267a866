// Model routing of the fake service (/api/admin/llm-routes): the task list, the model catalogue
// and usage, and admin routes whose saves and resets must name the route's version (409
// otherwise). `bumpRoute` is another admin saving meanwhile.
//
//   const llm = installLlmRoutes(on, { tasks: [...], models: { kinds, prices, capability }, usage: { "chat.reply": {...} } });
//   llm.bumpRoute("chat.reply", "gpt-y"); ... llm.tasks() ...
//
// `on` is the admin model's guarded route function.

const clone = (value) => JSON.parse(JSON.stringify(value));

export function installLlmRoutes(
  on,
  {
    tasks = [],
    models = { kinds: {}, prices: {}, capability: {} },
    usage = {},
    history = {},
    calls = {},
  } = {},
) {
  // Route changes as the drawer's history lists them, newest first.
  const changes = new Map();
  const changed = (task, action, by = "Admin") =>
    changes.set(task.task, [
      {
        at: new Date().toISOString(),
        model: task.effective_model,
        effort: task.effective_effort,
        by,
        action,
      },
      ...(changes.get(task.task) ?? []),
    ]);
  const held = tasks.map((t) => ({
    kind: "chat",
    description: "",
    providers: [],
    source: "default",
    route: null,
    model_routable: true,
    effort_routable: true,
    priced: true,
    effective_effort: "medium",
    ...t,
    effective_model: t.effective_model ?? t.default_model,
  }));
  const find = (req) => {
    const name = decodeURIComponent(
      /^\/api\/admin\/llm-routes\/([^/]+)$/.exec(req.path)[1],
    );
    return held.find((t) => t.task === name);
  };
  const stale = (task, version) =>
    (version ?? null) !== (task.route?.version ?? 0);
  const conflict = {
    status: 409,
    json: { detail: "This route changed since you loaded it." },
  };

  on("GET", "/api/admin/llm-routes", () => ({ json: { tasks: clone(held) } }));
  on("GET", "/api/admin/llm-routes/models", () => ({ json: clone(models) }));
  on("GET", "/api/admin/llm-routes/usage", () => ({
    json: { tasks: clone(usage), as_of: new Date().toISOString() },
  }));
  const taskRoute = /^\/api\/admin\/llm-routes\/([^/]+)$/;
  on("PUT", taskRoute, (req) => {
    const task = find(req);
    if (!task) return { status: 404, json: { detail: "No such task" } };
    if (!task.model_routable)
      return { status: 400, json: { detail: "This task's model is locked" } };
    if (stale(task, req.json?.version)) return conflict;
    const { model, effort, note } = req.json;
    task.route = {
      model,
      effort,
      note: note ?? null,
      version: (task.route?.version ?? 0) + 1,
    };
    Object.assign(task, {
      effective_model: model,
      effective_effort: effort,
      source: "admin",
    });
    changed(task, "pinned");
    return { json: clone(task) };
  });
  on("DELETE", taskRoute, (req) => {
    const task = find(req);
    if (!task) return { status: 404, json: { detail: "No such task" } };
    if (stale(task, req.json?.version)) return conflict;
    task.route = null;
    Object.assign(task, {
      effective_model: task.default_model,
      source: "default",
    });
    changed(task, "reset to");
    return { json: clone(task) };
  });

  // The drawer's reads: daily figures and route changes, the 30 days priced on every other
  // model of the task's kind (the task's cost scaled by the blended 3 : 1 price), the last calls.
  const sub = (name) =>
    new RegExp(`^/api/admin/llm-routes/([^/]+)/${name}$`);
  const taskOf = (pattern, req) =>
    held.find(
      (t) => t.task === decodeURIComponent(pattern.exec(req.path)[1]),
    );
  on("GET", sub("history"), (req) => {
    const task = taskOf(sub("history"), req);
    if (!task) return { status: 404, json: { detail: "No such task" } };
    return {
      json: {
        days: clone(history[task.task] ?? []),
        changes: clone(changes.get(task.task) ?? []),
      },
    };
  });
  on("GET", sub("projection"), (req) => {
    const task = taskOf(sub("projection"), req);
    if (!task) return { status: 404, json: { detail: "No such task" } };
    const blended = (m) =>
      models.prices[m] ? (3 * models.prices[m].input + models.prices[m].output) / 4 : null;
    const base = blended(task.effective_model);
    const spent = usage[task.task]?.cost_30d ?? 0;
    const ids = Object.values(models.kinds[task.kind] ?? {}).flat();
    return {
      json: {
        days: Number(req.query.days ?? 30),
        models: base
          ? ids
              .filter((m) => blended(m) !== null)
              .map((m) => ({ model: m, cost_usd: (spent * blended(m)) / base }))
          : [],
      },
    };
  });
  on("GET", sub("calls"), (req) => {
    const task = taskOf(sub("calls"), req);
    if (!task) return { status: 404, json: { detail: "No such task" } };
    const limit = Number(req.query.limit ?? 5);
    return { json: { calls: clone((calls[task.task] ?? []).slice(0, limit)) } };
  });

  return {
    tasks: () => clone(held),
    bumpRoute(name, model) {
      const task = held.find((t) => t.task === name);
      task.route = {
        model,
        effort: task.effective_effort,
        note: null,
        version: (task.route?.version ?? 0) + 1,
      };
      Object.assign(task, { effective_model: model, source: "admin" });
    },
  };
}
