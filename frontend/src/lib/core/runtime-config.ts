/**
 * The runtime-configuration slot every page reads. The website's server replaces the
 * "runtime-config" comment in each page's head with a script that defines
 * `window.__ORRIVALE_CONFIG__`; the desktop shell never fills it, so there every key falls back
 * to its built-in default.
 */
export interface RuntimeConfig {
  VITE_BACKEND_URL?: string;
  VITE_APP_URL?: string;
  VITE_ENVIRONMENT?: string;
  VITE_PUBLIC_POSTHOG_TOKEN?: string;
  VITE_PUBLIC_POSTHOG_UI_HOST?: string;
  VITE_PUBLIC_SENTRY_DSN?: string;
  VITE_SENTRY_TRACES_SAMPLE_RATE?: string | number;
  VITE_META_PIXEL_ID?: string;
  VITE_SUPABASE_URL?: string;
  VITE_STORAGE_PUBLIC_URL?: string;
  /** Host names of the two suggested saved sign-in sites. */
  VITE_SIGN_IN_X_HOST?: string;
  VITE_SIGN_IN_LINKEDIN_HOST?: string;
}

declare global {
  interface Window {
    __ORRIVALE_CONFIG__?: RuntimeConfig;
  }
}

/** One key of the slot; anything that is not a string (or a finite number) counts as absent. */
export function runtimeConfigValue(key: keyof RuntimeConfig): string | undefined {
  try {
    const slot = typeof window === "undefined" ? undefined : window.__ORRIVALE_CONFIG__;
    const value: unknown = slot && typeof slot === "object" ? slot[key] : undefined;
    if (typeof value === "string") return value;
    if (typeof value === "number" && Number.isFinite(value)) return String(value);
    return undefined;
  } catch {
    return undefined;
  }
}
