// Error and request reporting through the Sentry browser SDK, started once and only with a
// configured DSN; the SDK loads from its own chunk. Without it every call here does nothing and
// requests run without spans.
import { setRequestRunner } from "../core/api";
import { backendBase, environment } from "../core/config";
import { routeTemplate, workflowOf } from "./route-template";
import { addCrashSink } from "./crash-report";
import { sentryDsn, tracesSampleRate } from "./telemetry-config";

type Sentry = typeof import("@sentry/browser");

const TAGS = { "orrivale.environment": environment, "orrivale.surface": "frontend" };

let sentry: Sentry | null = null;
let started: boolean | null = null;

/** Starts reporting once; answers whether it runs. */
export function startErrorReporting(): boolean {
  if (started !== null) return started;
  const dsn = sentryDsn();
  started = !!dsn;
  if (!dsn) return false;
  setRequestRunner(withRequestSpan);
  void import("@sentry/browser")
    .then((sdk) => {
      sdk.init({
        dsn,
        environment,
        integrations: [sdk.browserTracingIntegration()],
        tracesSampleRate: tracesSampleRate(),
        tracePropagationTargets: [
          /^\/api\//,
          /^https?:\/\/(localhost|127\.0\.0\.1):8000\/api\//,
          `${backendBase}/api/`,
        ],
        sendDefaultPii: false,
        beforeSend(event) {
          event.tags = { ...event.tags, ...TAGS };
          return event;
        },
      });
      sdk.setTags(TAGS);
      sentry = sdk;
      addCrashSink((error, context) => reportError(error, context));
    })
    .catch(() => {
      /* not loaded: reporting stays off */
    });
  return true;
}

export function reportError(error: unknown, context: Record<string, unknown> = {}): void {
  sentry?.captureException(error, { contexts: { orrivale: { environment, surface: "frontend", ...context } } });
}

export function setReportingUser(user: { id: string }, extra: Record<string, unknown> = {}): void {
  if (!sentry) return;
  sentry.setUser({ id: user.id });
  const primitive = Object.fromEntries(
    Object.entries(extra).filter(([, v]) => ["string", "number", "boolean"].includes(typeof v)),
  );
  sentry.setContext("orrivale_user", primitive);
}

export function clearReportingUser(): void {
  sentry?.setUser(null);
  sentry?.setContext("orrivale_user", null);
}

/** Runs a request inside an "api" span named by its route template, when reporting runs. */
export async function withRequestSpan(
  url: string,
  method: string,
  request: () => Promise<Response>,
): Promise<Response> {
  const sdk = sentry;
  if (!sdk) return request();
  let path = url;
  try {
    path = new URL(url, window.location.href).pathname;
  } catch {
    /* keep the address as given */
  }
  const route = routeTemplate(path);
  return sdk.startSpan(
    {
      name: `api ${method} ${route}`,
      op: "http.client",
      attributes: { "http.method": method, "http.route": route, "orrivale.workflow": workflowOf(path), ...TAGS },
    },
    async (span) => {
      const response = await request();
      span.setAttribute("http.status_code", response.status);
      sdk.setHttpStatus(span, response.status);
      return response;
    },
  );
}
