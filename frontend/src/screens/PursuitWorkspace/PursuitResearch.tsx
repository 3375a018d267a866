import { useCallback, useEffect, useId, useRef, useState, type FormEvent } from "react";
import { apiJson } from "../../lib/core/api";
import {
  announceResearchChange,
  listKeepsChanging,
  parseResearchJob,
  parseResearchList,
  researchBase,
  startRequests,
  type ResearchList,
} from "../../lib/research";
import { deliverPursuitEvent, openPursuitEvents } from "../../lib/pursuits/events";
import { Button } from "../../ui/Button";
import { SelectField } from "../../ui/fields/SelectField";
import { TextArea } from "../../ui/fields/TextArea";
import { PursuitResearchResult } from "../Research/PursuitResearchResult";
import { RESEARCH_POLL_MS, useResearchJob } from "../Research/useResearchJob";

const OBJECTIVE_LIMIT = 2000;
const SITES = [
  { value: "web", label: "The web" },
  { value: "x", label: "X" },
  { value: "linkedin", label: "LinkedIn" },
];

const visible = () => document.visibilityState === "visible";

function ResearchJobCard({
  jobId,
  pursuitId,
  onOpenFile,
}: {
  jobId: string;
  pursuitId: string;
  onOpenFile: (path: string) => void;
}) {
  const control = useResearchJob(jobId, pursuitId);
  return (
    <li
      data-component="PursuitResearchJob"
      data-job-id={jobId}
      className="rounded-xl border border-(--color-divider-subtle) p-3"
    >
      <PursuitResearchResult control={control} canContinue onOpenFile={onOpenFile} />
    </li>
  );
}

/** What to look into and where; the start is one request, retried under the same id. */
function StartResearch({
  busy,
  onStart,
}: {
  busy: boolean;
  onStart: (site: string, objective: string) => Promise<boolean>;
}) {
  const [objective, setObjective] = useState("");
  const [site, setSite] = useState(SITES[0]!.value);
  const objectiveId = useId();
  const siteId = useId();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy || !objective.trim()) return;
    void onStart(site, objective).then((ok) => ok && setObjective(""));
  };
  return (
    <form data-component="StartResearch" onSubmit={submit} className="flex flex-col gap-2">
      <label htmlFor={objectiveId} className="type-label-sm">
        What should Pelloch look into?
      </label>
      <TextArea
        id={objectiveId}
        rows={2}
        maxLength={OBJECTIVE_LIMIT}
        value={objective}
        onChange={(event) => setObjective(event.target.value)}
      />
      <div className="flex flex-wrap items-end gap-2">
        <div className="flex flex-col gap-1">
          <label htmlFor={siteId} className="type-label-sm">
            Where
          </label>
          <SelectField id={siteId} options={SITES} value={site} onChange={(event) => setSite(event.target.value)} />
        </div>
        <Button type="submit" size="sm" disabled={busy || !objective.trim()}>
          {busy ? "Starting…" : "Start research"}
        </Button>
      </div>
    </form>
  );
}

/**
 * The pursuit's research: a start form while the service offers research, and its jobs, newest
 * first (the 50 newest), each drawn by the shared job view, which follows its own job. The list is
 * read on entry, on every pursuit event and when the page becomes visible, and every 5 s while the
 * page is visible and one of its jobs still works.
 */
export function PursuitResearch({ pursuitId, onOpenFile }: { pursuitId: string; onOpenFile: (path: string) => void }) {
  const [list, setList] = useState<ResearchList | null>(null);
  const [failed, setFailed] = useState(false);
  const [starting, setStarting] = useState(false);
  const [startFailed, setStartFailed] = useState(false);
  const [open, setOpen] = useState(false);
  const sequence = useRef(0);
  const requests = useRef(startRequests());
  const base = researchBase(pursuitId);

  const load = useCallback(async () => {
    const mine = ++sequence.current;
    try {
      const answer = await apiJson(base, { redirectOn401: false });
      if (mine !== sequence.current) return;
      setList(parseResearchList(answer));
      setFailed(false);
    } catch {
      if (mine === sequence.current) setFailed(true);
    }
  }, [base]);

  useEffect(() => {
    void load();
    const stop = openPursuitEvents(pursuitId, (event) => {
      if (event.type !== "pursuit:event") return;
      void load();
      announceResearchChange();
    });
    const onVisible = () => visible() && void load();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [pursuitId, load]);

  const polling = list !== null && listKeepsChanging(list);
  useEffect(() => {
    if (!polling) return;
    const timer = window.setInterval(() => visible() && void load(), RESEARCH_POLL_MS);
    return () => window.clearInterval(timer);
  }, [polling, load]);

  const start = async (site: string, objective: string): Promise<boolean> => {
    if (starting) return false;
    setStarting(true);
    setStartFailed(false);
    try {
      const answer = await apiJson<unknown>(base, {
        method: "POST",
        json: requests.current.next(site, objective),
        redirectOn401: false,
      });
      requests.current.started();
      const job = parseResearchJob(answer);
      if (job)
        setList((shown) => ({
          available: shown?.available ?? true,
          jobs: [job, ...(shown?.jobs ?? []).filter((j) => j.id !== job.id)],
        }));
      // Everything that follows this pursuit's research hears of the new job.
      deliverPursuitEvent(pursuitId, { type: "browser_research_changed", job_id: job?.id ?? null });
      return true;
    } catch {
      setStartFailed(true);
      return false;
    } finally {
      setStarting(false);
    }
  };

  const loadFailed = (
    <div className="flex items-center gap-2">
      <p role="alert" className="type-body-sm">
        Research couldn't load.
      </p>
      <Button size="sm" variant="secondary" onClick={() => void load()}>
        Refresh
      </Button>
    </div>
  );
  if (failed && !list)
    return (
      <section data-component="PursuitResearch" aria-label="Research">
        {loadFailed}
      </section>
    );
  if (!list || (!list.available && list.jobs.length === 0)) return null;
  const [latest, ...older] = list.jobs;
  return (
    <section data-component="PursuitResearch" aria-label="Research" className="flex flex-col gap-2">
      <h3 className="type-heading-xs">Research</h3>
      {failed && loadFailed}
      {list.available && <StartResearch busy={starting} onStart={start} />}
      {startFailed && (
        <p role="alert" className="type-body-sm">
          Research couldn't start. Try again.
        </p>
      )}
      {latest && (
        <ul className="flex flex-col gap-2">
          <ResearchJobCard key={latest.id} jobId={latest.id} pursuitId={pursuitId} onOpenFile={onOpenFile} />
          {open &&
            older.map((job) => (
              <ResearchJobCard key={job.id} jobId={job.id} pursuitId={pursuitId} onOpenFile={onOpenFile} />
            ))}
        </ul>
      )}
      {older.length > 0 && (
        <div>
          <Button size="sm" variant="ghost" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
            {open ? "Hide research history" : "Research history"}
          </Button>
        </div>
      )}
    </section>
  );
}
