/**
 * A research job as the service reports it, and the rules the job view and its parts display
 * follow: which states count as active, how long a part has run, the parts' status line, and how
 * a finding's text becomes text and links. Every address taken from a job is accepted only as a
 * secure web address (or loopback during development); anything else stays plain text.
 */
import { apiPath } from "../core/api-path";
import { serviceUrl } from "../core/links";
import { isRecord } from "../shared/json-record";

export type PartStatus = "waiting" | "running" | "done" | "failed" | "skipped" | "stuck";

export interface ResearchSource {
  host: string;
  reaction: "useful" | "not_this" | null;
}

export interface ResearchPart {
  id: string;
  name: string;
  status: PartStatus;
  host: string;
  started_at: string | null;
  finished_at: string | null;
  pages: number;
  found: string;
  reason: string;
  sources: ResearchSource[];
}

export interface ResearchFinding {
  text: string;
  url: string;
}

export interface ResearchJob {
  id: string;
  status: string;
  version: number;
  objective: string;
  site: string;
  pause_kind: string;
  pause_reason: string;
  sign_in_url: string;
  sign_in_host: string;
  handoff: { kind: string; website_host: string } | null;
  saved_sign_in: string;
  parts: { done: number; total: number; items: ResearchPart[] };
  findings: { items: ResearchFinding[]; note: string };
  workspace_path: string;
  file_path: string;
  outreach_drafts: { id: string; subject: string }[];
  pursuit_id: string;
  answered_in_conversation: boolean;
  error: string;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const PART_STATES = new Set<PartStatus>(["waiting", "running", "done", "failed", "skipped", "stuck"]);

function parsePart(raw: unknown): ResearchPart | null {
  if (!isRecord(raw) || !text(raw.id)) return null;
  const status = text(raw.status) as PartStatus;
  return {
    id: text(raw.id),
    name: text(raw.name),
    status: PART_STATES.has(status) ? status : "waiting",
    host: text(raw.host),
    started_at: text(raw.started_at) || null,
    finished_at: text(raw.finished_at) || null,
    pages: count(raw.pages),
    found: text(raw.found),
    reason: text(raw.reason),
    sources: list(raw.sources)
      .filter(isRecord)
      .map((s): ResearchSource => ({
        host: text(s.host),
        reaction: s.reaction === "useful" || s.reaction === "not_this" ? s.reaction : null,
      }))
      .filter((s) => s.host),
  };
}

/** The job in an answer, or null when the answer is not a job. */
export function parseResearchJob(raw: unknown): ResearchJob | null {
  if (!isRecord(raw) || !text(raw.id)) return null;
  const parts = isRecord(raw.parts) ? raw.parts : {};
  const findings = isRecord(raw.findings) ? raw.findings : {};
  const handoff = isRecord(raw.handoff) ? raw.handoff : null;
  return {
    id: text(raw.id),
    status: text(raw.status),
    version: count(raw.version),
    objective: text(raw.objective),
    site: text(raw.site),
    pause_kind: text(raw.pause_kind),
    pause_reason: text(raw.pause_reason),
    sign_in_url: text(raw.sign_in_url),
    sign_in_host: text(raw.sign_in_host),
    handoff: handoff ? { kind: text(handoff.kind), website_host: text(handoff.website_host) } : null,
    saved_sign_in: text(raw.saved_sign_in),
    parts: {
      done: count(parts.done),
      total: count(parts.total),
      items: list(parts.items)
        .map(parsePart)
        .filter((p): p is ResearchPart => p !== null),
    },
    findings: {
      items: list(findings.items)
        .filter(isRecord)
        .map((f) => ({ text: text(f.text), url: text(f.url) }))
        .filter((f) => f.text.trim() !== ""),
      note: text(findings.note),
    },
    workspace_path: text(raw.workspace_path),
    file_path: text(raw.file_path),
    outreach_drafts: list(raw.outreach_drafts)
      .filter(isRecord)
      .map((d) => ({ id: text(d.id), subject: text(d.subject) }))
      .filter((d) => d.id),
    pursuit_id: text(raw.pursuit_id),
    answered_in_conversation: raw.answered_in_conversation === true,
    error: text(raw.error),
  };
}

/** Where a job's calls go: the assistant's jobs, or a pursuit's. */
export function researchBase(pursuitId?: string | null): string {
  return pursuitId ? apiPath`/api/pursuits/${pursuitId}/browser-research` : "/api/pelloch/browser-research";
}

export const jobPath = (jobId: string, pursuitId?: string | null) => `${researchBase(pursuitId)}${apiPath`/${jobId}`}`;

/** Queued, running, stopping, or paused while its own parts run. */
export function isActive(job: ResearchJob): boolean {
  return (
    job.status === "queued" ||
    job.status === "running" ||
    job.status === "cancelling" ||
    (job.status === "paused" && job.pause_kind === "children")
  );
}

export type JobPhase = "active" | "paused" | "completed" | "cancelled" | "failed";

export function jobPhase(job: ResearchJob): JobPhase {
  if (isActive(job)) return "active";
  if (job.status === "paused") return "paused";
  if (job.status === "completed" || job.status === "cancelled") return job.status;
  return "failed";
}

/** The job still changes on its own, so a shown card keeps reading it. */
export const keepsChanging = (job: ResearchJob | null) => job === null || isActive(job) || job.status === "paused";

/** Whole minutes a part has run: to its end, or to now while unfinished; 0 without a start. */
export function partMinutes(part: ResearchPart, now: number): number {
  const start = part.started_at ? Date.parse(part.started_at) : NaN;
  if (!Number.isFinite(start)) return 0;
  const endAt = part.finished_at ? Date.parse(part.finished_at) : NaN;
  const end = Number.isFinite(endAt) ? endAt : now;
  return Math.max(0, Math.round((end - start) / 60_000));
}

const FINISHED = new Set<PartStatus>(["done", "failed", "skipped"]);

export type PartsLine = { text: string; stuck: ResearchPart | null };

/** The one line over the parts: a stuck part first, else the latest running one, else the overall state. */
export function partsStatusLine(parts: ResearchPart[], now: number): PartsLine {
  const stuck = parts.find((p) => p.status === "stuck");
  if (stuck) {
    const where = stuck.host ? `${stuck.host} has not answered` : "waiting";
    return { text: `${stuck.name} · ${where} for ${partMinutes(stuck, now)} min`, stuck };
  }
  const running = parts.filter((p) => p.status === "running");
  if (running.length > 0) {
    const started = (p: ResearchPart) => (p.started_at ? Date.parse(p.started_at) || 0 : 0);
    const latest = running.reduce((a, b) => (started(b) > started(a) ? b : a));
    let line = latest.name;
    if (latest.host) line += ` · ${latest.host}`;
    if (running.length > 1) line += ` · ${running.length - 1} more reading`;
    return { text: line, stuck: null };
  }
  if (parts.length > 0 && parts.every((p) => FINISHED.has(p.status)))
    return { text: "Putting the parts together", stuck: null };
  return { text: "Starting the parts", stuck: null };
}

/** The detail after a part's name in the list. */
export function partDetail(part: ResearchPart, now: number): string {
  switch (part.status) {
    case "running":
      return `${partMinutes(part, now)} min · reading`;
    case "stuck":
      return part.host ? ` · still on ${part.host}` : " · waiting";
    case "failed":
      return " · could not finish";
    case "done":
      return ` · ${part.pages} pages`;
    case "skipped":
      return "skipped by you";
    default:
      return "";
  }
}

export const finishNotice = (part: ResearchPart, now: number) =>
  `${part.name} done · ${part.pages} pages · ${partMinutes(part, now)} min`;

export type FindingPiece =
  | { kind: "text"; text: string }
  | { kind: "file"; path: string; name: string }
  | { kind: "web"; url: string; label: string }
  | { kind: "source"; url: string; label: string };

const hostOf = (url: string) => new URL(url).hostname.replace(/^www\./i, "");

/** A web address's short label: its host without "www." and its first path segment. */
export function webLabel(url: string): string {
  const parsed = new URL(url);
  const first = parsed.pathname.split("/").filter(Boolean)[0];
  return first ? `${hostOf(url)}/${decodeURIComponentSafe(first)}` : hostOf(url);
}

function decodeURIComponentSafe(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

const WORKSPACE_FILE = /(^|\s)(\/workspace\/\S*?\.(?:md|csv|pdf|txt|json|xlsx|docx|pptx))(?=$|\s|[.,;:])/g;
const BARE_URL = /https?:\/\/[^\s<>"]+/g;
const TRAILING_PUNCTUATION = /[.,;:!?)\]]+$/;

/**
 * A finding as pieces to show: its trimmed text with the source's own address cut from its end,
 * workspace files and bare web addresses as links, and a link to the source appended unless the
 * text already links it. Addresses that are not secure web addresses stay text.
 */
export function findingPieces(finding: ResearchFinding): FindingPiece[] {
  let body = finding.text.trim();
  const source = finding.url.trim();
  if (source && body.endsWith(source)) body = body.slice(0, -source.length).trimEnd();
  const marks: { start: number; end: number; piece: FindingPiece }[] = [];
  for (const match of body.matchAll(WORKSPACE_FILE)) {
    const path = match[2]!;
    const start = match.index + match[1]!.length;
    marks.push({ start, end: start + path.length, piece: { kind: "file", path, name: path.split("/").pop()! } });
  }
  let linksSource = false;
  for (const match of body.matchAll(BARE_URL)) {
    const raw = match[0].replace(TRAILING_PUNCTUATION, "");
    const start = match.index;
    if (marks.some((m) => start < m.end && start + raw.length > m.start)) continue;
    const url = serviceUrl(raw);
    if (!url) continue;
    if (source && (raw === source || url === serviceUrl(source))) linksSource = true;
    marks.push({ start, end: start + raw.length, piece: { kind: "web", url, label: webLabel(url) } });
  }
  marks.sort((a, b) => a.start - b.start);
  const pieces: FindingPiece[] = [];
  let at = 0;
  for (const mark of marks) {
    if (mark.start > at) pieces.push({ kind: "text", text: body.slice(at, mark.start) });
    pieces.push(mark.piece);
    at = mark.end;
  }
  if (at < body.length) pieces.push({ kind: "text", text: body.slice(at) });
  const sourceUrl = serviceUrl(source);
  if (sourceUrl && !linksSource) pieces.push({ kind: "source", url: sourceUrl, label: hostOf(sourceUrl) });
  return pieces;
}

/** The sign-in link's words for a paused job. */
export function signInLabel(job: ResearchJob): string {
  if (job.pause_kind === "live_browser") return "Open prepared page";
  return job.sign_in_host ? `Sign in to ${job.sign_in_host}` : "Sign in to continue";
}

/** Where "Review draft" goes: the pursuit's e-mail view, or the personal mail view. */
export function draftLink(job: ResearchJob, draftId: string): string {
  const query = new URLSearchParams();
  if (job.pursuit_id) {
    query.set("email", draftId);
    return `${apiPath`/pursuits/${job.pursuit_id}`}?${query}`;
  }
  query.set("draft", draftId);
  return `/chat/email?${query}`;
}

export const REPLY_LIMIT = 2000;

/** The window event that asks research cards to reload: a job id, or none for every job. */
export const RESEARCH_CHANGE_EVENT = "pelloch:research-change";

export function announceResearchChange(jobId?: string): void {
  window.dispatchEvent(new CustomEvent(RESEARCH_CHANGE_EVENT, { detail: jobId ?? null }));
}

/**
 * The live browser's address for a frame that runs scripts with its own origin: a secure web
 * address (loopback during development) on an origin other than this application's, so the
 * frame can never run as the application itself.
 */
export function liveFrameUrl(raw: unknown, ownOrigins: readonly string[]): string | null {
  const url = serviceUrl(raw);
  if (!url) return null;
  return ownOrigins.includes(new URL(url).origin) ? null : url;
}

export interface ControlHandle {
  version: number;
  connection_id: string;
  connection_version: number;
}

export interface WatchView {
  watch_state: string;
  controller: string;
  control: ControlHandle | null;
  live_url: string;
  viewer_id: string;
  job: ResearchJob | null;
}

export function parseWatchView(raw: unknown): WatchView {
  const record = isRecord(raw) ? raw : {};
  const control = isRecord(record.control) ? record.control : null;
  return {
    watch_state: text(record.watch_state),
    controller: text(record.controller),
    control: control
      ? {
          version: count(control.version),
          connection_id: text(control.connection_id),
          connection_version: count(control.connection_version),
        }
      : null,
    live_url: text(record.live_url),
    viewer_id: text(record.viewer_id),
    job: parseResearchJob(record.job),
  };
}

/** The watch is still worth reading: live, showing a page, or its job still running. */
export function watchGoesOn(view: WatchView): boolean {
  const live =
    view.watch_state !== "unavailable" &&
    view.watch_state !== "finished" &&
    (view.controller !== "" || (view.job !== null && isActive(view.job)));
  return live || view.live_url !== "" || (view.job !== null && isActive(view.job));
}

/** The line over the live frame. */
export function watchStatusLine(view: WatchView, pollFailed: boolean): string {
  if (pollFailed) return "The live browser could not be checked.";
  if (view.controller === "user") return "You have control.";
  if (view.controller === "parked") return "Work is paused. You can take control of the browser.";
  if (view.controller === "returned" || view.job?.status === "queued") return "Waiting for Pelloch to continue.";
  return "Pelloch is browsing. You can take control at any time.";
}
