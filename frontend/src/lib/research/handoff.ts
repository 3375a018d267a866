/**
 * The browser hand-off's rules: which step a paused job starts at, whether a login is already
 * saved for its sign-in host, the remote browser session the service opens, and the handle the
 * session's calls carry. Framework-free, so the dialog and its tests share one reading.
 */
import { isRecord } from "../shared/json-record";
import type { ControlHandle, ResearchJob } from "./job";

export interface BrowserSession {
  id: string;
  version: number;
  live_url: string;
  label: string;
  site: string;
  handoff_kind: string;
}

/** The part of a saved sign-in these rules read. */
export interface KnownLogin {
  host: string;
  login: string;
  status: string | null;
}

export type HandoffStep = "code" | "browser" | "form";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function parseBrowserSession(raw: unknown): BrowserSession | null {
  if (!isRecord(raw) || !text(raw.id)) return null;
  return {
    id: text(raw.id),
    version: typeof raw.version === "number" && Number.isFinite(raw.version) ? raw.version : 0,
    live_url: text(raw.live_url),
    label: text(raw.label),
    site: text(raw.site),
    handoff_kind: text(raw.handoff_kind),
  };
}

/** Paused for something only the user can do: a sign-in or a live browser. */
export const needsUser = (job: ResearchJob) =>
  job.status === "paused" && (job.pause_kind === "sign_in" || job.pause_kind === "live_browser");

export const isLiveBrowserHandoff = (job: ResearchJob) =>
  job.handoff?.kind === "live_browser" || job.pause_kind === "live_browser";

const bareHost = (host: string) =>
  host
    .trim()
    .toLowerCase()
    .replace(/^www\./, "");

/** The login saved for a host, whether stored under the host itself or under "www." plus it. */
export function savedLoginFor<T extends KnownLogin>(entries: readonly T[], host: string): T | null {
  if (!host.trim()) return null;
  return entries.find((entry) => bareHost(entry.host) === bareHost(host)) ?? null;
}

/** A saved login the site refused: the form asks for it again instead of opening the browser. */
export const refused = (login: KnownLogin | null) => login?.status === "needs_attention";

/**
 * Where the hand-off starts: the code entry while a saved login waits for its one-time code; the
 * remote browser when the vault is off, the job names no host or a working login is saved for it;
 * otherwise the saved sign-in form.
 */
export function handoffStep(job: ResearchJob, logins: readonly KnownLogin[] | null): HandoffStep {
  if (job.saved_sign_in === "waiting_for_code") return "code";
  if (logins === null || !job.sign_in_host) return "browser";
  const saved = savedLoginFor(logins, job.sign_in_host);
  return saved && !refused(saved) ? "browser" : "form";
}

/** Sites the service signs in to by itself once the user is through: the dialog checks on its own. */
export const signsInAutomatically = (session: BrowserSession) =>
  session.handoff_kind !== "live_browser" && (session.site === "x" || session.site === "linkedin");

const SITE_LABELS: Record<string, string> = { x: "X", linkedin: "LinkedIn" };

/** The name the dialog gives the site. */
export function handoffLabel(job: ResearchJob, session: BrowserSession | null = null): string {
  return session?.label || SITE_LABELS[job.site] || job.sign_in_host || job.handoff?.website_host || "your account";
}

/** The handle the session's calls carry: the job's version and the session as the connection. */
export const sessionHandle = (job: ResearchJob, session: BrowserSession): ControlHandle => ({
  version: job.version,
  connection_id: session.id,
  connection_version: session.version,
});

/** The viewport a touch device sends: each side at least 320 px, at the device's pixel ratio. */
export function touchViewport(width: number, height: number, scale: number) {
  return {
    width: Math.max(320, Math.round(width)),
    height: Math.max(320, Math.round(height)),
    scale: scale > 0 && Number.isFinite(scale) ? scale : 1,
  };
}
