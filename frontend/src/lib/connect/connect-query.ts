// What the MCP client sign-in page shows, read from its query alone: the consent form when the
// service sent a decision address of its own and a consent token, else the sign-in link. The
// page calls no API and stores nothing; these rules decide where its one form and one link go.
import { PRODUCTION_API_ORIGIN } from "../core/config";

/** The service's own domain: a decision address must be on it or one of its subdomains. */
export const SERVICE_DOMAIN = "orrivale.com";
export const DEFAULT_GOOGLE_LOGIN = `${PRODUCTION_API_ORIGIN}/api/auth/google/login`;
const LOCAL_HOSTS = new Set(["localhost", "127.0.0.1"]);

export const HIDDEN_FIELDS = [
  "client_id",
  "redirect_uri",
  "state",
  "code_challenge",
  "scope",
  "consent_token",
] as const;
export type HiddenField = (typeof HIDDEN_FIELDS)[number];

export type ConnectView =
  | { mode: "consent"; action: string; client: string; fields: Record<HiddenField, string> }
  | { mode: "sign-in"; login: string };

function parsed(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/** https, or http on the two local hosts. */
function allowedScheme(url: URL): boolean {
  return url.protocol === "https:" || (url.protocol === "http:" && LOCAL_HOSTS.has(url.hostname));
}

/** The domain itself or a subdomain of it; "evilorrivale.com" is neither. */
export function isServiceHost(host: string, domain = SERVICE_DOMAIN): boolean {
  const h = host.toLowerCase();
  return h === domain || h.endsWith(`.${domain}`) || LOCAL_HOSTS.has(h);
}

export function isDecisionAddress(address: string): boolean {
  const url = parsed(address);
  return !!url && allowedScheme(url) && isServiceHost(url.hostname) && url.pathname.endsWith("/api/mcp/oauth/decision");
}

export function isGoogleLoginAddress(address: string): boolean {
  const url = parsed(address);
  return !!url && allowedScheme(url) && url.pathname.endsWith("/api/auth/google/login");
}

export function readConnectQuery(search: string): ConnectView {
  const q = new URLSearchParams(search);
  const consent = q.get("consent");
  const token = q.get("consent_token");
  if (consent && token && isDecisionAddress(consent)) {
    const fields = Object.fromEntries(HIDDEN_FIELDS.map((k) => [k, q.get(k) ?? ""])) as Record<HiddenField, string>;
    return { mode: "consent", action: consent, client: q.get("client_name") || "This app", fields };
  }
  const login = q.get("login");
  return { mode: "sign-in", login: login && isGoogleLoginAddress(login) ? login : DEFAULT_GOOGLE_LOGIN };
}
