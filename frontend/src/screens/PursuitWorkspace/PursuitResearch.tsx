import { useCallback, useEffect, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { announceResearchChange, researchBase } from "../../lib/research";
import { openPursuitEvents } from "../../lib/pursuits/events";
import { isRecord } from "../../lib/pursuits/records";
import { Button } from "../../ui/Button";
import { PursuitResearchResult } from "../Research/PursuitResearchResult";
import { useResearchJob } from "../Research/useResearchJob";

const KEEP = 50;

function ResearchJobCard({ jobId, pursuitId }: { jobId: string; pursuitId: string }) {
  const control = useResearchJob(jobId, pursuitId);
  return (
    <li data-component="PursuitResearchJob" data-job-id={jobId} className="rounded-xl border border-(--color-divider-subtle) p-3">
      <PursuitResearchResult control={control} replyInConversation />
    </li>
  );
}

/**
 * The pursuit's research jobs, newest first (the 50 newest), each drawn by the shared job view,
 * which follows its own job. The list is read on entry, on every pursuit event and when the page
 * becomes visible.
 */
export function PursuitResearch({ pursuitId }: { pursuitId: string }) {
  const [jobs, setJobs] = useState<string[]>([]);
  const [failed, setFailed] = useState(false);
  const [open, setOpen] = useState(false);
  const sequence = useRef(0);

  const load = useCallback(async () => {
    const mine = ++sequence.current;
    try {
      const answer = await apiJson(researchBase(pursuitId));
      if (mine !== sequence.current) return;
      const list = isRecord(answer) && Array.isArray(answer.jobs) ? answer.jobs : [];
      const ids = list
        .filter((j): j is { id: string; created_at?: string } => isRecord(j) && typeof j.id === "string")
        .sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")))
        .slice(0, KEEP)
        .map((j) => j.id);
      setJobs(ids);
      setFailed(false);
    } catch {
      if (mine === sequence.current) setFailed(true);
    }
  }, [pursuitId]);

  useEffect(() => {
    void load();
    const stop = openPursuitEvents(pursuitId, (event) => {
      if (event.type !== "pursuit:event") return;
      void load();
      announceResearchChange();
    });
    const visible = () => document.visibilityState === "visible" && void load();
    document.addEventListener("visibilitychange", visible);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", visible);
    };
  }, [pursuitId, load]);

  if (failed)
    return (
      <section data-component="PursuitResearch" aria-label="Research" className="flex items-center gap-2">
        <p role="alert" className="type-body-sm">Research couldn't load.</p>
        <Button size="sm" variant="secondary" onClick={() => void load()}>
          Refresh
        </Button>
      </section>
    );
  if (!jobs.length) return null;
  const [latest, ...older] = jobs;
  return (
    <section data-component="PursuitResearch" aria-label="Research" className="flex flex-col gap-2">
      <h3 className="type-heading-xs">Research</h3>
      <ul className="flex flex-col gap-2">
        <ResearchJobCard jobId={latest!} pursuitId={pursuitId} />
        {open && older.map((id) => <ResearchJobCard key={id} jobId={id} pursuitId={pursuitId} />)}
      </ul>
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
