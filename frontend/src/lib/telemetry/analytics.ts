// Product analytics: a queue of calls that runs once the analytics client has loaded. The client
// loads only when a project key is configured, and only after the load gate (the main page sets
// it to the end of start-up); until then at most 100 calls wait, and later ones are dropped.
import type { PostHog } from "posthog-js";
import { backendBase, environment } from "../core/config";
import { isDesktopShell } from "../core/bridge";
import { analyticsSettings } from "./telemetry-config";

export const QUEUE_LIMIT = 100;

type Call = (client: PostHog) => void;

let client: PostHog | null = null;
let started = false;
let gate: Promise<unknown> = Promise.resolve();
const queue: Call[] = [];

function run(call: Call): void {
  if (client) {
    try {
      call(client);
    } catch {
      /* an analytics failure never reaches the page */
    }
    return;
  }
  if (queue.length < QUEUE_LIMIT) queue.push(call);
}

export const queuedAnalyticsCalls = () => queue.length;

/** Holds the client's load back until the promise settles. */
export function setAnalyticsGate(promise: Promise<unknown>): void {
  gate = promise.catch(() => undefined);
}

function writeSessionCookie(sessionId: string): void {
  const parts = [
    `ph_session_${environment}=${encodeURIComponent(sessionId)}`,
    "path=/",
    "max-age=86400",
    "samesite=lax",
  ];
  const host = window.location.hostname;
  if (host === "orrivale.com" || host.endsWith(".orrivale.com")) parts.push("domain=orrivale.com");
  if (window.location.protocol === "https:") parts.push("secure");
  document.cookie = parts.join("; ");
}

/** Loads and starts the analytics client once, when configured; load failures are swallowed. */
export function startAnalytics(): void {
  if (started) return;
  started = true;
  const settings = analyticsSettings();
  if (!settings) return;
  void gate
    .then(() => import("posthog-js"))
    .then(({ default: posthog }) => {
      const backendHost = (() => {
        try {
          return new URL(backendBase).host;
        } catch {
          return null;
        }
      })();
      posthog.init(settings.key, {
        api_host: settings.apiHost,
        ui_host: settings.uiHost,
        defaults: "2026-01-30" as never,
        person_profiles: "identified_only",
        advanced_disable_feature_flags: true,
        disable_surveys: true,
        capture_dead_clicks: false,
        ...(isDesktopShell() && backendHost ? { __add_tracing_headers: [backendHost] } : {}),
      });
      posthog.onSessionId((id) => writeSessionCookie(id));
      posthog.register({ environment });
      client = posthog;
      for (const call of queue.splice(0)) run(call);
    })
    .catch(() => {
      /* not loaded: the queue never runs */
    });
}

export function trackEvent(name: string, properties?: Record<string, unknown>): void {
  run((c) => c.capture(name, properties));
}

export function trackException(error: unknown): void {
  run((c) => c.captureException(error));
}

export function identifyUser(
  user: { id: string; email?: string | null; name?: string | null; provider?: string | null },
  extra: Record<string, unknown> = {},
): void {
  const props: Record<string, unknown> = { ...extra };
  for (const field of ["email", "name", "provider"] as const) if (user[field] != null) props[field] = user[field];
  run((c) => c.identify(user.id, props));
}

export function resetAnalytics(): void {
  run((c) => c.reset());
}

/** The analytics session and, while a recording runs, its replay address; nulls when off. */
export function analyticsSessionInfo(): { session_id: string | null; replay_url: string | null } {
  if (!client) return { session_id: null, replay_url: null };
  try {
    const id = client.get_session_id()?.slice(0, 100) ?? null;
    const recording = client.sessionRecordingStarted?.() ?? false;
    const replay = recording
      ? (client.get_session_replay_url({ withTimestamp: true, timestampLookBack: 30 })?.slice(0, 600) ?? null)
      : null;
    return { session_id: id || null, replay_url: replay };
  } catch {
    return { session_id: null, replay_url: null };
  }
}
