/**
 * Model routing: every task that calls a model, the model and effort it runs on, its usage, and a
 * pinned route an admin can save, discard or reset. A change stays pending until the service
 * takes it; a save on a route changed meanwhile fails and the row stays pending. Chat tasks open
 * a cost and capability comparison whose Pareto front is joined.
 */
import { Fragment, useCallback, useEffect, useState } from "react";
import { ApiError } from "../../lib/core/api";
import {
  candidatePoints,
  outputScaleNote,
  listTasks,
  orderTasks,
  usageTotals,
  type TaskOrder,
  loadModels,
  loadUsage,
  resetRoute,
  saveRoute,
  type LlmTask,
  type ModelCatalogue,
  type Usage,
} from "../../lib/admin/llm-routes";
import { Button } from "../../ui/Button";
import { ParetoChart } from "./ParetoChart";
import { TaskDetails } from "./TaskDetails";

const USAGE_EVERY_MS = 60_000;
const EFFORTS = ["minimal", "low", "medium", "high"];
const inputClass =
  "type-body-sm h-8 max-w-[12rem] rounded border border-(--color-input-border) bg-(--color-input-bg) px-2 text-(--color-input-text)";

interface Pending {
  model: string;
  effort: string;
}

const money = (n: number) => `$${n.toFixed(2)}`;

function AdminLlmRoutes() {
  const [tasks, setTasks] = useState<LlmTask[] | null>(null);
  const [models, setModels] = useState<ModelCatalogue | null>(null);
  const [usage, setUsage] = useState<Map<string, Usage> | null>(null);
  const [usageFailed, setUsageFailed] = useState(false);
  const [loadError, setLoadError] = useState(false);
  const [pending, setPending] = useState<Record<string, Pending>>({});
  const [busy, setBusy] = useState<string | null>(null);
  const [rowError, setRowError] = useState<Record<string, string>>({});
  const [open, setOpen] = useState<string | null>(null);
  const [order, setOrder] = useState<TaskOrder>("cost");
  const [asOf, setAsOf] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      setTasks(await listTasks());
      setLoadError(false);
    } catch {
      setLoadError(true);
    }
    loadModels()
      .then(setModels)
      .catch(() => setModels(null));
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  // Usage is read again every minute while the page is visible.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = async () => {
      const u = await loadUsage();
      setUsage(u?.byTask ?? null);
      setAsOf(u?.as_of || null);
      setUsageFailed(u === null);
      if (document.visibilityState === "visible") timer = setTimeout(() => void tick(), USAGE_EVERY_MS);
    };
    const onVisible = () => {
      if (document.visibilityState === "visible" && timer === null) void tick();
      if (document.visibilityState !== "visible" && timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
    };
    void tick();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      if (timer !== null) clearTimeout(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);

  const act = async (task: LlmTask, run: () => Promise<LlmTask | null>, clearPending: boolean) => {
    if (busy) return;
    setBusy(task.task);
    setRowError((e) => ({ ...e, [task.task]: "" }));
    try {
      const next = await run();
      if (next) setTasks((list) => (list ?? []).map((t) => (t.task === next.task ? next : t)));
      if (clearPending)
        setPending(({ [task.task]: _, ...rest }) => {
          void _;
          return rest;
        });
    } catch (error) {
      const detail = error instanceof ApiError && error.message ? ` ${error.message}` : "";
      setRowError((e) => ({ ...e, [task.task]: `The route couldn't be changed.${detail}` }));
    } finally {
      setBusy(null);
    }
  };

  const modelIds = (task: LlmTask) => {
    const providers = models?.kinds[task.kind] ?? {};
    const ids = Object.entries(providers)
      .filter(([p]) => task.providers.length === 0 || task.providers.includes(p))
      .flatMap(([, list]) => list);
    return [...new Set([task.effective_model, ...ids].filter(Boolean))];
  };

  return (
    <section data-component="AdminLlmRoutes" data-screen="AdminLlmRoutes" className="flex flex-col gap-4 p-4 sm:p-6">
      <h1 className="type-heading-md">Model routing</h1>
      {loadError && (
        <div role="alert" className="type-body-sm flex items-center gap-2 text-(--color-state-error-strong)">
          Routes couldn't be loaded
          <Button size="xs" variant="secondary" onClick={() => void load()}>
            Try again
          </Button>
        </div>
      )}
      {usageFailed && (
        <p className="type-body-sm text-(--color-text-secondary)">
          Usage figures are unavailable. Apply the llm_task_usage_stats migration to this database to see calls and
          spend per task.
        </p>
      )}
      {usage && (
        <p data-part="route-totals" className="type-body-sm">
          {(() => {
            const t = usageTotals(usage);
            const when = asOf && Number.isFinite(Date.parse(asOf)) ? new Date(asOf).toLocaleTimeString() : null;
            return `24h: ${t.calls_24h} calls, ${money(t.cost_24h)} · 30d: ${t.calls_30d} calls, ${money(t.cost_30d)}${when ? ` · as of ${when}` : ""}`;
          })()}
        </p>
      )}
      <div className="flex gap-1" role="group" aria-label="Order the tasks">
        {(
          [
            ["cost", "By cost"],
            ["area", "By area"],
          ] as const
        ).map(([key, name]) => (
          <Button
            key={key}
            size="xs"
            variant={order === key ? "primary" : "ghost"}
            aria-pressed={order === key}
            onClick={() => setOrder(key)}
          >
            {name}
          </Button>
        ))}
      </div>
      {!tasks && !loadError && <p className="type-body-sm">Loading routes…</p>}
      {tasks && (
        <div className="relative overflow-x-auto" tabIndex={0} role="region" aria-label="Tasks">
          <table className="type-body-sm w-full border-collapse text-left">
            <thead>
              <tr className="border-b border-(--color-border-default)">
                {["Task", "Model", "Setting", "24h", "7d", "30d", "30d cost", ""].map((h, i) => (
                  <th key={i} scope="col" className="p-2">
                    {h || <span className="sr-only">Actions</span>}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {orderTasks(tasks, usage, order).map((group) => (
                <Fragment key={group.area ?? "all"}>
                  {group.area && (
                    <tr data-area={group.area} className="border-b border-(--color-border-default)">
                      <th scope="colgroup" colSpan={8} className="type-label-md p-2">
                        {group.area}
                      </th>
                    </tr>
                  )}
                  {group.tasks.map((t) => {
                    const p = pending[t.task];
                    const model = p?.model ?? t.effective_model;
                    const effort = p?.effort ?? t.effective_effort;
                    const u = usage?.get(t.task);
                    const change = (next: Partial<Pending>) => {
                      const merged = { model, effort, ...next };
                      setPending((all) => {
                        const { [t.task]: _, ...rest } = all;
                        void _;
                        return merged.model === t.effective_model && merged.effort === t.effective_effort
                          ? rest
                          : { ...rest, [t.task]: merged };
                      });
                    };
                    return (
                      <tr
                        key={t.task}
                        data-task={t.task}
                        data-pending={p ? "true" : undefined}
                        className="border-b border-(--color-border-subtle) align-top"
                      >
                        <th scope="row" className="p-2 font-normal">
                          <button
                            type="button"
                            className="font-medium text-(--color-text-link) underline-offset-2 hover:underline"
                            aria-expanded={open === t.task}
                            onClick={() => setOpen(open === t.task ? null : t.task)}
                          >
                            {t.task}
                          </button>
                          {t.route && <span title="Pinned by an admin"> 📌</span>}
                          {!t.model_routable && (
                            <div className="text-(--color-text-secondary)">
                              Model locked: changing it would orphan stored data
                            </div>
                          )}
                          {!t.priced && <div className="text-(--color-state-warning-strong)">Unpriced model id</div>}
                        </th>
                        <td className="p-2">
                          <input
                            list={`models-${t.task}`}
                            aria-label={`Model for ${t.task}`}
                            value={model}
                            disabled={!t.model_routable}
                            onChange={(e) => change({ model: e.target.value })}
                            className={inputClass}
                          />
                          <datalist id={`models-${t.task}`}>
                            {modelIds(t).map((id) => (
                              <option key={id} value={id} />
                            ))}
                          </datalist>
                        </td>
                        <td className="p-2">
                          <select
                            aria-label={`Effort for ${t.task}`}
                            value={effort}
                            disabled={!t.effort_routable}
                            onChange={(e) => change({ effort: e.target.value })}
                            className={inputClass}
                          >
                            {[...new Set([effort, ...EFFORTS])].map((e) => (
                              <option key={e} value={e}>
                                {e}
                              </option>
                            ))}
                          </select>
                        </td>
                        <td className="p-2">{u?.calls_24h ?? "–"}</td>
                        <td className="p-2">{u?.calls_7d ?? "–"}</td>
                        <td className="p-2">{u?.calls_30d ?? "–"}</td>
                        <td className="p-2">{u ? money(u.cost_30d) : "–"}</td>
                        <td className="p-2">
                          <div className="flex flex-wrap gap-1">
                            {p && (
                              <>
                                <Button
                                  size="xs"
                                  disabled={!!busy}
                                  aria-label={`Save route for ${t.task}`}
                                  onClick={() =>
                                    void act(
                                      t,
                                      () => saveRoute(t.task, p.model.trim(), p.effort, t.route?.version ?? 0),
                                      true,
                                    )
                                  }
                                >
                                  Save
                                </Button>
                                <Button
                                  size="xs"
                                  variant="ghost"
                                  aria-label={`Discard changes to ${t.task}`}
                                  onClick={() =>
                                    setPending(({ [t.task]: _, ...rest }) => {
                                      void _;
                                      return rest;
                                    })
                                  }
                                >
                                  Discard
                                </Button>
                              </>
                            )}
                            {t.route && (
                              <Button
                                size="xs"
                                variant="secondary"
                                disabled={!!busy}
                                aria-label={`Reset ${t.task} to its fallback`}
                                onClick={() => void act(t, () => resetRoute(t.task, t.route?.version ?? 0), true)}
                              >
                                Reset
                              </Button>
                            )}
                          </div>
                          {rowError[t.task] && (
                            <p role="alert" className="text-(--color-state-error-strong)">
                              {rowError[t.task]}
                            </p>
                          )}
                        </td>
                      </tr>
                    );
                  })}
                </Fragment>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {open &&
        tasks &&
        (() => {
          const t = tasks.find((x) => x.task === open);
          if (!t) return null;
          const points = models && t.kind === "chat" ? candidatePoints(t, models) : [];
          return (
            <aside
              aria-label={`Details of ${t.task}`}
              className="flex flex-col gap-2 rounded border border-(--color-border-default) p-3"
            >
              <h2 className="type-heading-sm">{t.task}</h2>
              {t.description && <p className="type-body-sm">{t.description}</p>}
              <p className="type-body-sm">
                Running {t.effective_model} at {t.effective_effort} ({t.source})
                {t.route && t.default_model ? ` · Reset to ${t.default_model}` : ""}
                {t.providers.length > 0 && t.providers.length < 5 ? ` · Only on ${t.providers.join(", ")}` : ""}
              </p>
              <TaskDetails task={t} />
              {points.length > 0 && (
                <ParetoChart
                  points={points}
                  selected={pending[t.task]?.model ?? t.effective_model}
                  note={outputScaleNote(
                    models!,
                    pending[t.task]?.model ?? t.effective_model,
                    pending[t.task]?.effort ?? t.effective_effort,
                  )}
                  onPick={(model) =>
                    t.model_routable &&
                    setPending((all) => ({
                      ...all,
                      [t.task]: { model, effort: all[t.task]?.effort ?? t.effective_effort },
                    }))
                  }
                />
              )}
            </aside>
          );
        })()}
    </section>
  );
}

export default AdminLlmRoutes;
