/**
 * The private browser the assistant drives on a website for the user: the sites' connections,
 * opening a live session, closing it (which saves the browser's state) and forgetting the logins
 * a site's saved browser holds.
 */
import { apiFetch, apiJson, apiPath, ApiError } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { serviceUrl } from "../core/links";
import { count, flag, listIn, objectOf, optionalText, text } from "./fields";
import type { SiteId } from "./sign-ins";

export type BrowserState = "researching" | "active" | "closing" | "ready";

export interface BrowserConnection {
  id: string;
  site: SiteId;
  label: string;
  state: BrowserState;
  version: number;
  has_saved_browser: boolean;
}

export interface BrowserSession {
  id: string;
  version: number;
  label: string;
  /** The live view's address, only when it is a secure web address of another origin. */
  live_url: string | null;
}

const STATES: readonly BrowserState[] = ["researching", "active", "closing", "ready"];
const SITES: readonly SiteId[] = ["x", "linkedin", "web"];

export function readConnections(answer: unknown): { available: boolean; connections: BrowserConnection[] } {
  const what = "private browser";
  const r = objectOf(answer, what);
  return {
    available: flag(r, "available", what),
    connections: listIn(r, "connections", what).map((item) => {
      const c = objectOf(item, "browser connection");
      const state = text(c, "state", "browser connection");
      const site = text(c, "site", "browser connection");
      return {
        id: text(c, "id", "browser connection"),
        site: (SITES as readonly string[]).includes(site) ? (site as SiteId) : "web",
        label: optionalText(c, "label", "browser connection") ?? site,
        state: (STATES as readonly string[]).includes(state) ? (state as BrowserState) : "ready",
        version: count(c, "version", "browser connection"),
        has_saved_browser: flag(c, "has_saved_browser", "browser connection"),
      };
    }),
  };
}

/** A live view from the page's own origin is refused: its frame may run scripts with that origin. */
export function liveViewUrl(raw: unknown, pageOrigin: string = window.location.origin): string | null {
  const url = serviceUrl(raw);
  if (!url) return null;
  return new URL(url).origin === pageOrigin ? null : url;
}

export function readSession(answer: unknown): BrowserSession {
  const what = "browser session";
  const r = objectOf(answer, what);
  return {
    id: text(r, "id", what),
    version: count(r, "version", what),
    label: optionalText(r, "label", what) ?? "",
    live_url: liveViewUrl(r.live_url),
  };
}

export async function loadConnections() {
  return readConnections(await apiJson<unknown>("/api/private-browser"));
}

export interface Viewport {
  width: number;
  height: number;
  scale: number;
}

/** The viewport a touch device sends: each side at least 320, rounded, and the pixel ratio. */
export function touchViewport(width: number, height: number, ratio: number | undefined): Viewport {
  return {
    width: Math.max(320, Math.round(width)),
    height: Math.max(320, Math.round(height)),
    scale: ratio && Number.isFinite(ratio) && ratio > 0 ? ratio : 1,
  };
}

export async function openBrowser(site: SiteId, viewport: Viewport | null): Promise<BrowserSession> {
  return readSession(
    await apiJson<unknown>("/api/private-browser/open", {
      method: "POST",
      json: viewport ? { site, viewport } : { site },
    }),
  );
}

/** Types `text` into the session's page (then Return when `enter`); answers whether it was typed. */
export async function typeInBrowser(session: BrowserSession, text: string, enter: boolean): Promise<boolean> {
  const answer = await apiJson<unknown>(apiPath`/api/private-browser/${session.id}/type`, {
    method: "POST",
    json: { version: session.version, text, enter },
  });
  return typeof answer === "object" && answer !== null && (answer as { typed?: unknown }).typed === true;
}

export async function closeBrowser(id: string, version: number): Promise<void> {
  await apiJson(apiPath`/api/private-browser/${id}/close`, { method: "POST", json: { version } });
}

export async function forgetBrowser(id: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/private-browser/${id}`, { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

export const BROWSER_TEXTS = {
  intro: "Sign in to let Pelloch work with this website. Your saved login can be reused across conversations.",
  failed: "The browser couldn't connect.",
  loadFailed: "Private browsing couldn't load.",
  forgetFailed: "Saved logins could not be removed. Try again.",
  inControl: "You're in control. This session closes automatically after 15 minutes. If this view is blank,",
} as const;
