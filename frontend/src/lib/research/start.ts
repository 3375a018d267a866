/**
 * Starting a pursuit's research job, and reading the pursuit's list of jobs. A start that fails
 * may be sent again: while the site and the objective stay the same the retry carries the same
 * `request_id`, so the service starts the job once however often the answer was lost; a changed
 * site or objective, or a start that went through, makes the next one a new request.
 */
import { isRecord } from "../shared/json-record";
import { isActive, parseResearchJob, type ResearchJob } from "./job";

/** A random request id; pages served over plain http (no secure context) have no randomUUID. */
export function newRequestId(): string {
  return typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export interface StartBody {
  request_id: string;
  site: string;
  objective: string;
}

export interface StartRequests {
  /** The body of the next start of this site and objective (both trimmed). */
  next(site: string, objective: string): StartBody;
  /** The start went through: the next one is a new request. */
  started(): void;
}

export function startRequests(newId: () => string = newRequestId): StartRequests {
  let pending: StartBody | null = null;
  return {
    next(site, objective) {
      const wanted = { site: site.trim(), objective: objective.trim() };
      if (!pending || pending.site !== wanted.site || pending.objective !== wanted.objective)
        pending = { request_id: newId(), ...wanted };
      return { ...pending };
    },
    started() {
      pending = null;
    },
  };
}

/** How many jobs the list keeps. */
export const KEPT_JOBS = 50;

export interface ResearchList {
  available: boolean;
  /** The newest jobs first, at most `KEPT_JOBS`. */
  jobs: ResearchJob[];
}

const createdAt = (raw: unknown) => (isRecord(raw) && typeof raw.created_at === "string" ? raw.created_at : "");

/** The list answer {available, jobs}: unreadable jobs left out, the newest first. */
export function parseResearchList(raw: unknown): ResearchList {
  const record = isRecord(raw) ? raw : {};
  const entries = Array.isArray(record.jobs) ? record.jobs : [];
  const jobs = entries
    .map((entry, index) => ({ job: parseResearchJob(entry), at: createdAt(entry), index }))
    .filter((e): e is { job: ResearchJob; at: string; index: number } => e.job !== null)
    .sort((a, b) => b.at.localeCompare(a.at) || a.index - b.index)
    .slice(0, KEPT_JOBS)
    .map((e) => e.job);
  return { available: record.available !== false, jobs };
}

/** The list is read again every few seconds while research is on and one of its jobs still works. */
export const listKeepsChanging = (list: ResearchList) => list.available && list.jobs.some(isActive);
