/**
 * The trace explorer: model calls grouped by conversation or by request, with their totals, and a
 * selected item's timeline of messages, calls and tool events. Payloads are shown as text only.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useSearchParams } from "react-router-dom";
import {
  addNewSpans,
  buildTimeline,
  CATEGORY_NAMES,
  compact,
  kindName,
  listTraceConversations,
  listTraceSpans,
  loadEntity,
  resumeAuthorJob,
  stopAuthorJob,
  jobStatusName,
  type AuthorJob,
  loadMoreSpans,
  loadRequest,
  requestGroups,
  traceFacets,
  traceTotals,
  WINDOWS,
  type Category,
  type Conversation,
  type Facets,
  type RequestGroup,
  type TimelineEvent,
  type TraceDetail,
  type TraceFilters,
  type TraceTotals,
} from "../../lib/admin/traces";
import { serviceMessage } from "../../lib/admin/records";
import { Button } from "../../ui/Button";
import { PayloadText } from "./PayloadText";

type Grouping = "conversations" | "requests";
type Selection = { kind: "request"; id: string } | { kind: "entity"; type: string; id: string } | null;

const EMPTY: TraceFilters = {
  hours: 24,
  user_id: "",
  kind: "",
  search: "",
  pipeline: "",
  provider: "",
  model: "",
  status: "",
};
const inputClass =
  "type-body-sm h-9 rounded border border-(--color-input-border) bg-(--color-input-bg) px-2 text-(--color-input-text)";

function Select({
  label,
  value,
  onChange,
  options,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  options: ReadonlyArray<[string, string]>;
}) {
  return (
    <label className="type-label-sm flex flex-col gap-1">
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)} className={inputClass}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function AdminTraces() {
  const [params] = useSearchParams();
  const linked = params.get("trace");
  const [grouping, setGrouping] = useState<Grouping>(linked ? "requests" : "conversations");
  const [filters, setFilters] = useState<TraceFilters>(EMPTY);
  const [facets, setFacets] = useState<Facets | null>(null);
  const [totals, setTotals] = useState<TraceTotals | null>(null);
  const [groups, setGroups] = useState<RequestGroup[] | null>(null);
  const [conversations, setConversations] = useState<Conversation[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [selection, setSelection] = useState<Selection>(linked ? { kind: "request", id: linked } : null);
  const [refreshes, setRefreshes] = useState(0);
  const [lookupType, setLookupType] = useState("conversation");
  const [lookupId, setLookupId] = useState("");

  useEffect(() => {
    const abort = new AbortController();
    setListError(null);
    void traceFacets(filters.hours, abort.signal).then((f) => !abort.signal.aborted && setFacets(f));
    void traceTotals(filters, grouping, abort.signal).then((t) => !abort.signal.aborted && setTotals(t));
    const load =
      grouping === "requests"
        ? listTraceSpans(filters, abort.signal).then((spans) => setGroups(requestGroups(spans)))
        : listTraceConversations(filters, abort.signal).then(setConversations);
    load.catch((error: unknown) => {
      if (!abort.signal.aborted) setListError(serviceMessage(error, "Failed to load."));
    });
    return () => abort.abort();
  }, [filters, grouping, refreshes]);

  const switchGrouping = (next: Grouping) => {
    if (next === grouping) return;
    setGrouping(next);
    setSelection(null);
    setFilters((f) => ({ ...f, pipeline: "", provider: "", model: "", status: "" }));
  };
  const set = (key: keyof TraceFilters) => (value: string) =>
    setFilters((f) => ({ ...f, [key]: key === "hours" ? Number(value) : value }));
  const opts = (list: readonly string[] | undefined, any: string): Array<[string, string]> => [
    ["", any],
    ...(list ?? []).map((v): [string, string] => [v, v]),
  ];

  return (
    <section data-component="AdminTraces" data-screen="AdminTraces" className="flex flex-col gap-4 p-4 sm:p-6">
      <h1 className="type-heading-md">Intelligence traces</h1>
      <div role="group" aria-label="Group by" className="flex gap-1">
        {(["conversations", "requests"] as const).map((g) => (
          <Button
            key={g}
            size="sm"
            variant={grouping === g ? "primary" : "secondary"}
            aria-pressed={grouping === g}
            onClick={() => switchGrouping(g)}
          >
            {g === "conversations" ? "Conversations" : "Requests"}
          </Button>
        ))}
      </div>
      <div className="flex flex-wrap items-end gap-2" data-part="filters">
        <Select
          label="Time window"
          value={String(filters.hours)}
          onChange={set("hours")}
          options={WINDOWS.map(([h, t]) => [String(h), t])}
        />
        <Select
          label="User"
          value={filters.user_id}
          onChange={set("user_id")}
          options={[["", "Any user"], ...(facets?.users ?? []).map((u): [string, string] => [u.id, u.name])]}
        />
        <Select
          label="Session kind"
          value={filters.kind}
          onChange={set("kind")}
          options={[["", "Any kind"], ...(facets?.kinds ?? []).map((k): [string, string] => [k, kindName(k)])]}
        />
        {grouping === "requests" && (
          <>
            <Select
              label="Pipeline"
              value={filters.pipeline}
              onChange={set("pipeline")}
              options={opts(facets?.pipelines, "Any pipeline")}
            />
            <Select
              label="Provider"
              value={filters.provider}
              onChange={set("provider")}
              options={opts(facets?.providers, "Any provider")}
            />
            <Select
              label="Model"
              value={filters.model}
              onChange={set("model")}
              options={opts(facets?.models, "Any model")}
            />
            <Select
              label="Status"
              value={filters.status}
              onChange={set("status")}
              options={[
                ["", "Any status"],
                ["ok", "Successful"],
                ["error", "Errors"],
              ]}
            />
          </>
        )}
        <label className="type-label-sm flex flex-col gap-1">
          Search
          <input
            type="search"
            value={filters.search}
            onChange={(e) => set("search")(e.target.value)}
            className={inputClass}
          />
        </label>
        <Button size="sm" variant="ghost" onClick={() => setFilters({ ...EMPTY, hours: filters.hours })}>
          Clear filters
        </Button>
        <Button size="sm" variant="secondary" onClick={() => setRefreshes((n) => n + 1)}>
          Refresh
        </Button>
      </div>
      <form
        className="flex flex-wrap items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          if (lookupId.trim()) setSelection({ kind: "entity", type: lookupType, id: lookupId.trim() });
        }}
      >
        <Select
          label="Activity type"
          value={lookupType}
          onChange={setLookupType}
          options={[
            ["conversation", "Conversation"],
            ["pursuit", "Pursuit"],
            ["path", "Learning path"],
          ]}
        />
        <label className="type-label-sm flex flex-col gap-1">
          Open an exact conversation, pursuit, or path ID
          <input value={lookupId} onChange={(e) => setLookupId(e.target.value)} className={inputClass} />
        </label>
        <Button size="sm" type="submit" disabled={!lookupId.trim()}>
          Open
        </Button>
      </form>
      {totals && (
        <dl data-part="totals" className="type-body-sm flex flex-wrap gap-x-6 gap-y-1">
          {(
            [
              ["Calls", compact(totals.calls)],
              ["Errors", compact(totals.errors)],
              ["Tokens", compact(totals.tokens)],
              ["Cost", `$${totals.cost.toFixed(2)}`],
            ] as const
          ).map(([k, v]) => (
            <div key={k} className="flex gap-1">
              <dt>{k}</dt>
              <dd className="font-medium">{v}</dd>
            </div>
          ))}
        </dl>
      )}
      <div className="grid gap-4 lg:grid-cols-[minmax(16rem,24rem)_1fr]">
        <div className="flex min-w-0 flex-col gap-1" data-part="list">
          {listError && (
            <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
              Traces failed to load. {listError}
            </p>
          )}
          {grouping === "requests" ? (
            <ul className="flex flex-col gap-1">
              {(groups ?? []).map((g) => (
                <li key={g.trace_id}>
                  <button
                    type="button"
                    data-trace-id={g.trace_id}
                    aria-current={selection?.kind === "request" && selection.id === g.trace_id ? "true" : undefined}
                    onClick={() => setSelection({ kind: "request", id: g.trace_id })}
                    className="type-body-sm w-full rounded border border-(--color-border-subtle) p-2 text-left aria-[current]:border-(--color-card-selected-border)"
                  >
                    <span className="font-medium">{g.pipeline || "request"}</span> · {g.models.join(", ")} · {g.spans}{" "}
                    {g.spans === 1 ? "call" : "calls"}
                    {g.errors > 0 && <span className="text-(--color-state-error-strong)"> · {g.errors} failed</span>}
                  </button>
                </li>
              ))}
              {groups?.length === 0 && <li className="type-body-sm">No requests in this window.</li>}
            </ul>
          ) : (
            <ul className="flex flex-col gap-1">
              {(conversations ?? []).map((c) => (
                <li key={c.id}>
                  <button
                    type="button"
                    data-conversation-id={c.id}
                    aria-current={selection?.kind === "entity" && selection.id === c.id ? "true" : undefined}
                    onClick={() => setSelection({ kind: "entity", type: "conversation", id: c.id })}
                    className="type-body-sm w-full rounded border border-(--color-border-subtle) p-2 text-left aria-[current]:border-(--color-card-selected-border)"
                  >
                    <span className="font-medium">{c.title}</span> · {kindName(c.kind)}
                  </button>
                </li>
              ))}
              {conversations?.length === 0 && <li className="type-body-sm">No conversations in this window.</li>}
            </ul>
          )}
        </div>
        {selection && <TraceDetailView key={`${JSON.stringify(selection)}:${refreshes}`} selection={selection} />}
      </div>
    </section>
  );
}

/** A learning path's author jobs: a running one can be stopped, a stopped one allowed to resume. */
function AuthorJobs({ jobs, onJob }: { jobs: AuthorJob[]; onJob: (job: AuthorJob) => void }) {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const act = async (job: AuthorJob, stop: boolean) => {
    setBusy(job.id);
    setError(null);
    try {
      onJob(await (stop ? stopAuthorJob(job) : resumeAuthorJob(job)));
    } catch {
      setError(stop ? "Failed to stop the author job." : "Failed to allow the author job to resume.");
    } finally {
      setBusy(null);
    }
  };
  return (
    <section data-part="author-jobs" aria-labelledby="author-jobs" className="flex flex-col gap-1">
      <h3 id="author-jobs" className="type-label-md">
        Author jobs
      </h3>
      <ul className="type-body-sm flex flex-col gap-1">
        {jobs.map((job) => (
          <li key={job.id} data-job={job.id} className="flex flex-wrap items-center gap-2">
            <span className="font-medium">{job.title}</span>
            <span data-part="job-status">{jobStatusName(job.status)}</span>
            {job.status === "authoring" && (
              <Button size="xs" variant="secondary" disabled={busy !== null} onClick={() => void act(job, true)}>
                Stop run
              </Button>
            )}
            {job.status === "stopped" && (
              <Button size="xs" variant="secondary" disabled={busy !== null} onClick={() => void act(job, false)}>
                Allow resume
              </Button>
            )}
          </li>
        ))}
      </ul>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {error}
        </p>
      )}
    </section>
  );
}

function TraceDetailView({ selection }: { selection: NonNullable<Selection> }) {
  const [detail, setDetail] = useState<TraceDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [paging, setPaging] = useState(false);
  const [pageError, setPageError] = useState<string | null>(null);
  const [hidden, setHidden] = useState<Set<Category>>(new Set());
  const [search, setSearch] = useState("");
  const [onlyTool, setOnlyTool] = useState<string | null>(null);
  const pageAbort = useRef<AbortController | null>(null);

  useEffect(() => {
    const abort = new AbortController();
    const load =
      selection.kind === "request"
        ? loadRequest(selection.id, abort.signal)
        : loadEntity(selection.type, selection.id, abort.signal);
    load.then(setDetail).catch((e: unknown) => {
      if (abort.signal.aborted) return;
      setError(
        serviceMessage(e, selection.kind === "request" ? "Trace failed to load" : "Failed to load entity traces."),
      );
    });
    return () => {
      abort.abort();
      pageAbort.current?.abort();
    };
  }, [selection]);

  const more = useCallback(async () => {
    if (!detail || detail.next === null || !detail.scope || !detail.entityId || pageAbort.current) return;
    const abort = new AbortController();
    pageAbort.current = abort;
    setPaging(true);
    setPageError(null);
    try {
      const page = await loadMoreSpans(detail.scope, detail.entityId, detail.next, abort.signal);
      if (!abort.signal.aborted)
        setDetail((d) => (d ? { ...d, spans: addNewSpans(d.spans, page.spans), next: page.next } : d));
    } catch {
      if (!abort.signal.aborted) setPageError("Calls failed to load. Unable to load calls.");
    } finally {
      if (pageAbort.current === abort) pageAbort.current = null;
      setPaging(false);
    }
  }, [detail]);

  const events = useMemo(() => (detail ? buildTimeline(detail.messages, detail.spans) : []), [detail]);
  const counts = new Map<Category, number>();
  for (const e of events) counts.set(e.category, (counts.get(e.category) ?? 0) + 1);
  const q = search.trim().toLowerCase();
  const shown = events.filter((e) => {
    if (hidden.has(e.category)) return false;
    if (onlyTool && !(e.kind === "tool" && e.tool.name === onlyTool)) return false;
    return !q || eventText(e).toLowerCase().includes(q);
  });
  const title = selection.kind === "request" ? `Request: ${selection.id}` : `${selection.type}: ${selection.id}`;

  return (
    <div data-part="detail" className="flex min-w-0 flex-col gap-3">
      <h2 className="type-heading-sm break-all">{title}</h2>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {error}
        </p>
      )}
      {!detail && !error && <p className="type-body-sm">Loading…</p>}
      {detail && (
        <>
          {detail.jobs.length > 0 && (
            <AuthorJobs
              jobs={detail.jobs}
              onJob={(job) =>
                setDetail((d) => (d ? { ...d, jobs: d.jobs.map((j) => (j.id === job.id ? job : j)) } : d))
              }
            />
          )}
          <div className="flex flex-wrap items-end gap-2">
            {[...counts].map(([category, n]) => (
              <label key={category} className="type-body-sm flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={!hidden.has(category)}
                  onChange={(e) => {
                    const next = new Set(hidden);
                    if (e.target.checked) next.delete(category);
                    else next.add(category);
                    setHidden(next);
                  }}
                />
                {CATEGORY_NAMES[category]} ({n})
              </label>
            ))}
            <label className="type-label-sm flex flex-col gap-1">
              Search the timeline
              <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} className={inputClass} />
            </label>
            {onlyTool && (
              <Button size="xs" variant="ghost" onClick={() => setOnlyTool(null)}>
                Show every event
              </Button>
            )}
          </div>
          {shown.length === 0 ? (
            <div className="type-body-sm">
              <p className="font-medium">Nothing to show</p>
              <p>{events.length ? "Enable an event type or clear the filter." : "No trace data was recorded."}</p>
            </div>
          ) : (
            <ol data-part="timeline" className="flex flex-col gap-2">
              {shown.map((e) => (
                <li key={e.key} data-event={e.kind} className="rounded border border-(--color-border-subtle) p-2">
                  <TimelineItem event={e} onIsolate={setOnlyTool} />
                </li>
              ))}
            </ol>
          )}
          {detail.next !== null && (
            <div>
              <Button size="sm" variant="secondary" disabled={paging} onClick={() => void more()}>
                {paging ? "Loading…" : "Load more calls"}
              </Button>
            </div>
          )}
          {pageError && (
            <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
              {pageError}
            </p>
          )}
        </>
      )}
    </div>
  );
}

function eventText(e: TimelineEvent): string {
  if (e.kind === "message") return `${e.message.role} ${e.message.content}`;
  if (e.kind === "call")
    return `${e.span.model} ${e.span.pipeline} ${JSON.stringify(e.span.request)} ${JSON.stringify(e.span.response)}`;
  if (e.kind === "metadata") return JSON.stringify(e.span.metadata);
  return `${e.tool.name} ${JSON.stringify(e.tool.arguments)} ${JSON.stringify(e.tool.result)}`;
}

function TimelineItem({ event: e, onIsolate }: { event: TimelineEvent; onIsolate: (name: string) => void }) {
  const when = new Date(e.at).toLocaleString();
  if (e.kind === "message")
    return (
      <div className="flex flex-col gap-1">
        <p className="type-label-sm">
          {e.message.role} · {when}
        </p>
        <PayloadText value={e.message.content} />
      </div>
    );
  if (e.kind === "call") {
    const s = e.span;
    return (
      <div className="flex flex-col gap-1">
        <p className="type-label-sm">
          {s.provider} · {s.model} · {s.operation || s.pipeline} · {compact(s.input_tokens + s.output_tokens)} tokens ·{" "}
          {s.latency_ms} ms{s.status === "error" ? ` · failed: ${s.error_message || "error"}` : ""}
        </p>
        <details>
          <summary className="type-body-sm cursor-pointer">Request</summary>
          <PayloadText value={s.request} />
        </details>
        <details>
          <summary className="type-body-sm cursor-pointer">Response</summary>
          <PayloadText value={s.response} />
        </details>
      </div>
    );
  }
  if (e.kind === "metadata")
    return (
      <div className="flex flex-col gap-1" data-part="trace-metadata">
        <p className="type-label-sm">
          {CATEGORY_NAMES[e.category]} · {e.span.model || e.span.pipeline}
        </p>
        <PayloadText value={e.span.metadata} />
      </div>
    );
  const t = e.tool;
  return (
    <div className="flex flex-col gap-1" data-tool={t.name}>
      <p className="type-label-sm">
        {CATEGORY_NAMES[e.category]} · tool {t.name}
        {t.failed ? " · failed" : ""}
      </p>
      {e.fromRecord && t.arguments === null ? (
        <p className="type-body-sm text-(--color-text-secondary)">
          Arguments were not retained in this conversation record.
        </p>
      ) : (
        <PayloadText value={t.arguments} />
      )}
      {t.hasResult && (
        <details>
          <summary className="type-body-sm cursor-pointer">Result</summary>
          <PayloadText value={t.result} />
        </details>
      )}
      <div>
        <Button size="xs" variant="ghost" onClick={() => onIsolate(t.name)}>
          Show only {t.name} tool calls
        </Button>
      </div>
    </div>
  );
}

export default AdminTraces;
