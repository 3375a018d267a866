/**
 * Where the service lives and which environment this page belongs to. Every value is fixed when
 * the module loads, from the runtime-configuration slot or the built-in defaults; the desktop
 * shell never fills the slot, so its pages always talk to the production service.
 */
import { runtimeConfigValue } from "./runtime-config";

export const PRODUCTION_API_ORIGIN = "https://api.orrivale.com";
export const PRODUCTION_APP_ORIGIN = "https://app.orrivale.com";
/** The custom scheme the desktop shell serves the pages from. */
export const SHELL_SCHEME = "orrivale:";

const MARKETING_HOSTS = new Set(["orrivale.com", "www.orrivale.com"]);
const PUBLIC_HOSTS = new Set(["orrivale.com", "www.orrivale.com", "app.orrivale.com"]);
const STAGING_HOST = "staging.orrivale.com";
const APP_HOST = "app.orrivale.com";

export type Environment = "production" | "staging" | "development";

interface PageLocation {
  protocol: string;
  host: string;
  hostname: string;
  port: string;
  origin: string;
}

function pageLocation(): PageLocation | undefined {
  return typeof window === "undefined" ? undefined : window.location;
}

export function resolveBackendBase(raw: string | undefined): string {
  const trimmed = raw?.trim();
  return trimmed ? trimmed : PRODUCTION_API_ORIGIN;
}

export function resolveAppOrigin(raw: string | undefined, loc: PageLocation | undefined): string {
  if (raw === undefined) return PRODUCTION_APP_ORIGIN;
  const stripped = raw.trim().replace(/\/+$/, "");
  if (stripped) return stripped;
  if (!loc) return PRODUCTION_APP_ORIGIN;
  if (loc.protocol === SHELL_SCHEME) return PRODUCTION_APP_ORIGIN;
  if (MARKETING_HOSTS.has(loc.hostname)) {
    return `${loc.protocol}//${APP_HOST}${loc.port ? `:${loc.port}` : ""}`;
  }
  return loc.origin;
}

export function resolveEnvironment(raw: string | undefined, loc: PageLocation | undefined): Environment {
  const value = (raw ?? "production").trim().toLowerCase();
  if (value === "production" || value === "staging" || value === "development") return value;
  if (!loc) return "development";
  if (loc.hostname === STAGING_HOST) return "staging";
  if (loc.protocol === SHELL_SCHEME || PUBLIC_HOSTS.has(loc.hostname)) return "production";
  return "development";
}

/** Origin of the service API (the built-in production origin unless configured). */
export const backendBase = resolveBackendBase(runtimeConfigValue("VITE_BACKEND_URL"));
/** The same value under the name the public pages use. */
export const publicApiBase = backendBase;
/** Origin of the web application, for links that must open it (reset mails, invites). */
export const appOrigin = resolveAppOrigin(runtimeConfigValue("VITE_APP_URL"), pageLocation());
export const environment = resolveEnvironment(runtimeConfigValue("VITE_ENVIRONMENT"), pageLocation());

/** The backend's origin as the token store keys it. */
export function backendOriginKey(base: string = backendBase): string {
  if (!base) return "same-origin";
  try {
    return new URL(base).origin;
  } catch {
    return base;
  }
}
