// What the main page shows for an address: one of the public pages, a move to another address,
// or the application. Pure, so every rule is tested without a page.
import { MAIN_HOST, PROGRAMME_HOST, STAGING_HOST } from "../lib/public-pages/hosts";
import type { PublicPageName } from "./screens";

export { MAIN_HOST, PROGRAMME_HOST, STAGING_HOST };

export interface Address {
  host: string;
  pathname: string;
  search: string;
  hash: string;
}

export type Dispatch =
  | { kind: "public"; page: PublicPageName; token?: string; pixel?: boolean; event?: string }
  | { kind: "replace"; url: string }
  | { kind: "app" };

const trimSlash = (path: string) => (path.length > 1 ? path.replace(/\/+$/, "") : path);
const params = (a: Address) => [new URLSearchParams(a.search), new URLSearchParams(a.hash.replace(/^#/, ""))] as const;
const isMarketingHost = (host: string) => host === MAIN_HOST || host === `www.${MAIN_HOST}`;

/** A sign-in return: `auth` = "success", a `user_id` in the query, or `type` = "recovery". */
export function isSignInReturn(a: Address): boolean {
  const [query, fragment] = params(a);
  return (
    query.get("auth") === "success" ||
    fragment.get("auth") === "success" ||
    query.has("user_id") ||
    query.get("type") === "recovery" ||
    fragment.get("type") === "recovery"
  );
}

export function isEmailConfirmation(a: Address): boolean {
  const [query, fragment] = params(a);
  const signup = query.get("type") === "signup" || fragment.get("type") === "signup";
  return signup && !query.has("error") && !fragment.has("error");
}

function programmePage(a: Address): "programme" | "alumni" | null {
  const path = trimSlash(a.pathname);
  if (a.host === PROGRAMME_HOST) return path === "/" ? "programme" : path === "/alumni" ? "alumni" : null;
  if (isMarketingHost(a.host) || a.host === STAGING_HOST) {
    return path === "/brevanto" ? "programme" : path === "/brevanto/alumni" ? "alumni" : null;
  }
  return null;
}

function programmeRedirect(a: Address): string | null {
  if (!isMarketingHost(a.host)) return null;
  const path = trimSlash(a.pathname);
  const target = path === "/brevanto" ? "/" : path === "/brevanto/critical-minerals" ? "/critical-minerals" : null;
  return target ? `https://${PROGRAMME_HOST}${target}${a.search}${a.hash}` : null;
}

const MARKETING: Record<string, PublicPageName> = {
  "/": "LandingPage",
  "/support": "SupportPage",
  "/careers": "CareersPage",
};

/** The dispatch of the main page, first match wins. */
export function dispatchAddress(a: Address): Dispatch {
  const path = trimSlash(a.pathname);
  if (isEmailConfirmation(a))
    return { kind: "public", page: "EmailVerifiedPage", event: "email_confirmation_tab_viewed" };
  if (path === "/student-ambassadors") return { kind: "public", page: "StudentAmbassadorsPage" };
  if (path === "/focus-group") return { kind: "public", page: "FocusGroupPage" };
  const p = /^\/p\/([^/]+)$/.exec(path);
  if (p) {
    try {
      return { kind: "public", page: "BrevantoPathPage", token: decodeURIComponent(p[1]!) };
    } catch {
      /* not a readable token: no match */
    }
  }
  const programme = programmePage(a);
  if (programme === "alumni") return { kind: "public", page: "BrevantoAlumni" };
  const redirect = programmeRedirect(a);
  if (redirect) return { kind: "replace", url: redirect };
  if (programme === "programme") return { kind: "public", page: "BrevantoPage", pixel: true };
  if (isMarketingHost(a.host) && !isSignInReturn(a) && MARKETING[path])
    return { kind: "public", page: MARKETING[path] };
  return { kind: "app" };
}

/** Paths where product analytics never starts. */
export const isAnalyticsFreePath = (pathname: string) =>
  /^\/(focus-group|careers|student-ambassadors)\/?$/.test(pathname);

/** A programme poster's number from "/brevanto/<digits>", or null. */
export function posterNumber(pathname: string): number | null {
  const m = /^\/brevanto\/(\d+)\/?$/.exec(pathname);
  return m ? Number(m[1]) : null;
}
