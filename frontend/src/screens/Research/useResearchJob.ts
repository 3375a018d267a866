/**
 * One research job followed by a card: loaded when shown, reloaded when any window says a job
 * changed, when the page becomes visible, and every 5 s while the page is visible and the job can
 * still change by itself. Loads and actions are numbered; an answer for an older number, or one
 * that arrives after the card is gone, is dropped. Actions run one at a time and a reload waits
 * until none runs.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { apiPath } from "../../lib/core/api-path";
import {
  jobPath,
  keepsChanging,
  parseResearchJob,
  researchBase,
  RESEARCH_CHANGE_EVENT,
  type ResearchJob,
} from "../../lib/research";

export const RESEARCH_POLL_MS = 5000;
const ACTION_FAILED = "Research couldn't continue.";

export interface ResearchJobControl {
  job: ResearchJob | null;
  loadFailed: boolean;
  busy: boolean;
  error: string | null;
  reload: () => void;
  resume: (feedback: string) => Promise<boolean>;
  stop: () => void;
  skip: (partId: string) => void;
  react: (partId: string, host: string, reaction: "useful" | "not_this") => void;
}

const visible = () => document.visibilityState === "visible";

export function useResearchJob(jobId: string, pursuitId?: string | null): ResearchJobControl {
  const [job, setJob] = useState<ResearchJob | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const sequence = useRef(0);
  const acting = useRef(false);
  const alive = useRef(true);
  // Aborted when the card goes; each read is its own request, never merged with another one.
  const gone = useRef(new AbortController());
  const path = jobPath(jobId, pursuitId);

  const load = useCallback(() => {
    if (acting.current) return;
    const mine = ++sequence.current;
    apiJson<unknown>(path, { redirectOn401: false, signal: gone.current.signal }).then(
      (answer) => {
        if (!alive.current || mine !== sequence.current) return;
        const parsed = parseResearchJob(answer);
        if (parsed) {
          setJob(parsed);
          setLoadFailed(false);
        } else setLoadFailed(true);
      },
      () => {
        if (alive.current && mine === sequence.current) setLoadFailed(true);
      },
    );
  }, [path]);

  useEffect(() => {
    alive.current = true;
    if (gone.current.signal.aborted) gone.current = new AbortController();
    load();
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (detail === null || detail === undefined || detail === jobId) load();
    };
    const onVisible = () => {
      if (visible()) load();
    };
    window.addEventListener(RESEARCH_CHANGE_EVENT, onChange);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      alive.current = false;
      gone.current.abort();
      window.removeEventListener(RESEARCH_CHANGE_EVENT, onChange);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [jobId, load]);

  const changing = keepsChanging(job);
  useEffect(() => {
    if (!changing) return;
    const timer = window.setInterval(() => {
      if (visible()) load();
    }, RESEARCH_POLL_MS);
    return () => window.clearInterval(timer);
  }, [changing, load]);

  /** Runs one action; its answer is the new job when `takeAnswer`, else the job is reloaded. */
  const act = useCallback(
    async (actionPath: string, body: unknown, takeAnswer: boolean): Promise<boolean> => {
      if (acting.current) return false;
      acting.current = true;
      const mine = ++sequence.current;
      setBusy(true);
      setError(null);
      let ok = false;
      try {
        const answer = await apiJson<unknown>(actionPath, { method: "POST", json: body, redirectOn401: false });
        ok = true;
        if (alive.current && mine === sequence.current && takeAnswer) {
          const parsed = parseResearchJob(answer);
          if (parsed) setJob(parsed);
        }
      } catch (failure) {
        const message = failure instanceof Error ? failure.message.trim() : "";
        if (alive.current) setError(message || ACTION_FAILED);
      } finally {
        acting.current = false;
        if (alive.current) setBusy(false);
      }
      if (alive.current && (!takeAnswer || !ok)) load();
      return ok;
    },
    [load],
  );

  const base = researchBase(pursuitId);
  return {
    job,
    loadFailed,
    busy,
    error,
    reload: load,
    resume: (feedback) => act(`${path}/resume`, { version: job?.version ?? 0, feedback }, true),
    stop: () => void act(`${base}${apiPath`/${jobId}`}/cancel`, {}, true),
    skip: (partId) => void act(`${base}${apiPath`/${partId}`}/cancel`, {}, false),
    react: (partId, host, reaction) =>
      void act(`${path}${apiPath`/parts/${partId}`}/reactions`, { host, reaction }, true),
  };
}
