/**
 * Issue reports: the keyboard shortcut that opens the dialog, and the body sent to the service
 * with the context of the page it was sent from. Every context value is read defensively; one
 * that cannot be read is sent as its stated fallback rather than failing the report.
 */
import { apiFetch, apiJson, formatErrorDetail } from "../core/api";
import { listFromAnswer } from "../stores/list-answer";
import { isDesktopShell } from "../core/bridge";
import { analyticsSessionInfo } from "../telemetry/analytics";

export type IssueKind = "bug" | "idea" | "other";

export const ISSUE_KINDS: ReadonlyArray<{ kind: IssueKind; label: string }> = [
  { kind: "bug", label: "Something is broken" },
  { kind: "idea", label: "An idea" },
  { kind: "other", label: "Something else" },
];

export const TITLE_MAX = 160;
export const BODY_MAX = 8_000;
const ROUTE_MAX = 200;
const USER_AGENT_MAX = 400;

export const SENT_TEXT = "Got it, thank you. Someone reads every one of these.";
export const FAILED_TEXT = "That didn't reach us. Try again.";
/** How long the sent text shows before the dialog closes. */
export const CLOSE_AFTER_SENT_MS = 1_600;

export interface ShortcutKeys {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

/** Ctrl+R on a Mac (no Command, Option or Shift), Alt+Shift+R elsewhere (no Ctrl or Meta); never a held key. */
export function isIssueShortcut(event: ShortcutKeys, mac: boolean): boolean {
  if (event.repeat) return false;
  // Option and Shift change the character a key gives, so the physical key is asked as well.
  const r = event.code === "KeyR" || event.key.toLowerCase() === "r";
  if (!r) return false;
  if (mac) return event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
  return event.altKey && event.shiftKey && !event.ctrlKey && !event.metaKey;
}

export const shortcutHelp = (mac: boolean) => (mac ? "⌃R" : "Alt+Shift+R");

/**
 * Query parameters that carry an invitation or a credential: they stay out of the route a report
 * sends, which people read.
 */
const PRIVATE_PARAMS = ["i", "community_invite", "session_token", "auth", "user_id"];

/** The page's path and query, without private parameters, cut to 200 characters. */
export function reportRoute(pathname: string, search: string): string {
  const params = new URLSearchParams(search);
  for (const name of PRIVATE_PARAMS) params.delete(name);
  const query = params.toString();
  return `${pathname}${query ? `?${query}` : ""}`.slice(0, ROUTE_MAX);
}

function attempt<T>(read: () => T | null | undefined, fallback: T): T {
  try {
    const value = read();
    return value === undefined || value === null || (typeof value === "number" && !Number.isFinite(value))
      ? fallback
      : value;
  } catch {
    return fallback;
  }
}

const size = (width: number, height: number) => {
  if (!Number.isFinite(width) || !Number.isFinite(height)) throw new Error("no size");
  return `${width}x${height}`;
};

export interface ReportContext {
  viewport: string;
  screen: string;
  language: string;
  timezone: string;
  pixel_ratio: number;
  online: boolean;
}

/** The page's context as the report carries it (the window is asked each time). */
export function readReportContext(win: Window = window): ReportContext {
  return {
    viewport: attempt(() => size(win.innerWidth, win.innerHeight), "unknown"),
    screen: attempt(() => size(win.screen.width, win.screen.height), "unknown"),
    language: attempt(() => win.navigator.language || null, "unknown"),
    timezone: attempt(() => Intl.DateTimeFormat().resolvedOptions().timeZone || null, "unknown"),
    pixel_ratio: attempt(() => win.devicePixelRatio || null, 1),
    online: attempt(() => (typeof win.navigator.onLine === "boolean" ? win.navigator.onLine : null), true),
  };
}

export interface IssueFields {
  kind: IssueKind;
  title: string;
  body: string;
}

export interface IssueReportBody extends IssueFields {
  app_route: string | null;
  platform: "desktop" | "web";
  user_agent: string | null;
  posthog_session_id: string | null;
  posthog_replay_url: string | null;
  context: ReportContext;
}

export function issueReportBody(fields: IssueFields, win: Window = window): IssueReportBody {
  const session = attempt(analyticsSessionInfo, { session_id: null, replay_url: null });
  return {
    kind: fields.kind,
    title: fields.title.trim().slice(0, TITLE_MAX),
    body: fields.body.trim().slice(0, BODY_MAX),
    app_route: attempt<string | null>(() => reportRoute(win.location.pathname, win.location.search), null),
    platform: attempt<"desktop" | "web">(() => (isDesktopShell() ? "desktop" : "web"), "web"),
    user_agent: attempt<string | null>(() => win.navigator.userAgent.slice(0, USER_AGENT_MAX) || null, null),
    posthog_session_id: session.session_id,
    posthog_replay_url: session.replay_url,
    context: readReportContext(win),
  };
}

/** Sends a report; resolves with null, or the text to show for a failure. */
export async function sendIssueReport(fields: IssueFields): Promise<string | null> {
  try {
    const response = await apiFetch("/api/issue-reports", { method: "POST", json: issueReportBody(fields) });
    if (response.ok) return null;
    let detail: unknown;
    try {
      detail = ((await response.json()) as { detail?: unknown } | null)?.detail;
    } catch {
      /* no readable body */
    }
    return formatErrorDetail(detail) ?? FAILED_TEXT;
  } catch {
    return FAILED_TEXT;
  }
}

/** One of the user's own reports, as the service lists them. */
export interface SentReport {
  id: string;
  kind?: IssueKind | string;
  title?: string | null;
  created_at?: string | null;
}

/** How many of the user's reports the settings form lists. */
export const MY_REPORTS_LIMIT = 5;

/** The user's most recent reports, newest first as the service gives them. */
export async function loadMyIssueReports(signal?: AbortSignal): Promise<SentReport[]> {
  const answer = await apiJson(`/api/issue-reports/mine?limit=${MY_REPORTS_LIMIT}`, { signal });
  return listFromAnswer<SentReport>(answer, "reports", "items").slice(0, MY_REPORTS_LIMIT);
}
