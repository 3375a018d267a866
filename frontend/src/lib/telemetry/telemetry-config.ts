// What the runtime configuration switches on. Nothing here has a built-in key: analytics, error
// reporting and the pixel stay off until a deployment configures them.
import { environment } from "../core/config";
import { runtimeConfigValue } from "../core/runtime-config";

export interface AnalyticsSettings {
  key: string;
  apiHost: string;
  uiHost: string | undefined;
}

/** The analytics vendor's default interface origin, used when none is configured. */
const DEFAULT_UI_HOST = "https://us.posthog.com";
/** The service's own relay in front of the analytics vendor. */
export const ANALYTICS_RELAY_ORIGIN = "https://e.orrivale.com";

export function analyticsSettings(): AnalyticsSettings | null {
  const key = runtimeConfigValue("VITE_PUBLIC_POSTHOG_TOKEN")?.trim();
  if (!key) return null;
  const uiHost = runtimeConfigValue("VITE_PUBLIC_POSTHOG_UI_HOST")?.trim() || DEFAULT_UI_HOST;
  return { key, apiHost: ANALYTICS_RELAY_ORIGIN, uiHost };
}

export const sentryDsn = () => runtimeConfigValue("VITE_PUBLIC_SENTRY_DSN")?.trim() || null;

/** The traces sample rate: a number from 0 to 1, else 1. */
export function tracesSampleRate(
  raw: string | undefined = runtimeConfigValue("VITE_SENTRY_TRACES_SAMPLE_RATE"),
): number {
  if (raw === undefined || raw.trim() === "") return 1;
  const value = Number(raw);
  return Number.isFinite(value) && value >= 0 && value <= 1 ? value : 1;
}

export const pixelId = () => runtimeConfigValue("VITE_META_PIXEL_ID")?.trim() || null;

export { environment };
