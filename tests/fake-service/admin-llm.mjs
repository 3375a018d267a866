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
  } = {},
) {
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
    return { json: clone(task) };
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
