/**
 * Where a link goes: an anchor on this page, a path of this application, or somewhere outside.
 * Inside the desktop shell, outside links open in the system browser through the opener; in a
 * browser they open in a new tab.
 */
import { appOrigin, backendBase, SHELL_SCHEME } from "./config";
import { isDesktopShell } from "./bridge";
import { openUrl } from "./commands";
import { pageModifierHeld } from "./platform-keys";
import { runtimeConfigValue } from "./runtime-config";

const OUTSIDE_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

export type LinkKind =
  { kind: "anchor" } | { kind: "in-app"; path: string } | { kind: "external" } | { kind: "refused" };

/**
 * Sorts a link by the rules every link of the interface follows. Outside links go only to web,
 * mail and phone addresses; any other scheme (`data:`, `file:`, `blob:`, `vbscript:` ...) and a
 * path that URL parsing would turn into another host ("/\host", a tab or line break inside) are
 * refused: they render as text.
 */
export function classifyLink(
  href: string,
  page: { origin: string; protocol: string } = window.location,
  publicAppOrigin: string = appOrigin,
): LinkKind {
  if (/[\\\t\n\r]/.test(href)) return { kind: "refused" };
  if (href.startsWith("#")) return { kind: "anchor" };
  // A path that browsers could read as another host ("//host", "/\host", a tab or line break
  // inside) is not one of ours.
  if (href.startsWith("/") && inAppPath(href) === null) return { kind: "external" };
  const hasScheme = /^[a-z][a-z0-9+.-]*:/i.test(href);
  if (hasScheme) {
    let url: URL;
    try {
      url = new URL(href);
    } catch {
      return { kind: "refused" };
    }
    const ownOrigins = [page.origin];
    if (page.protocol === SHELL_SCHEME) ownOrigins.push(publicAppOrigin);
    const own =
      (url.protocol === "http:" || url.protocol === "https:" || url.protocol === page.protocol) &&
      ownOrigins.includes(url.origin);
    if (own && !url.pathname.endsWith(".html"))
      return { kind: "in-app", path: `${url.pathname}${url.search}${url.hash}` };
    return OUTSIDE_PROTOCOLS.has(url.protocol) ? { kind: "external" } : { kind: "refused" };
  }
  const pathOnly = href.split(/[?#]/, 1)[0] ?? "";
  if (pathOnly.endsWith(".html")) return { kind: "external" };
  return { kind: "in-app", path: href };
}

interface LinkClick {
  defaultPrevented: boolean;
  button: number;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  currentTarget: EventTarget | null;
  preventDefault(): void;
}

/**
 * In the shell, a primary click on a link meant for a new tab opens it with the system's default
 * handler instead; a click the page already handled, or one with the page modifier (Command on a
 * Mac, Control elsewhere) or Option/Alt held, is left to the web view.
 */
export function openNewTabLinkOnDesktop(event: LinkClick): void {
  if (event.defaultPrevented || event.button !== 0 || event.altKey || pageModifierHeld(event)) return;
  const link = event.currentTarget as HTMLAnchorElement | null;
  if (!link || link.target !== "_blank" || !isDesktopShell()) return;
  if (!OUTSIDE_PROTOCOLS.has(link.protocol)) return;
  event.preventDefault();
  openUrl(link.href).catch((error: unknown) => console.warn("[CustomLink] Failed to open link:", error));
}

/**
 * Opens an address outside the application. Only web, mail and phone addresses are opened, in
 * the browser as in the shell, so an address taken from service data can never run script.
 */
export function openOutside(url: string): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return;
  }
  if (!OUTSIDE_PROTOCOLS.has(parsed.protocol)) return;
  if (isDesktopShell()) {
    openUrl(parsed.href).catch((error: unknown) => console.warn("[openOutside] Failed to open:", error));
    return;
  }
  window.open(parsed.href, "_blank", "noopener,noreferrer");
}

/** The shell always opens on the home route, keeping the address's query and fragment. */
export function resetDesktopRouteToHome(): void {
  if (!isDesktopShell()) return;
  const { pathname, search, hash } = window.location;
  if (pathname === "/") return;
  window.history.replaceState(window.history.state, "", `/${search}${hash}`);
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * An address the service handed over (a product page, a film, a poster), accepted only as a web
 * address on `https:`, or `http:` on this machine's loopback during development; `media` also
 * takes the service's own "/api/" paths, resolved against the service. Anything else is null.
 */
export function serviceUrl(raw: unknown, options: { media?: boolean; base?: string } = {}): string | null {
  if (typeof raw !== "string") return null;
  const text = raw.trim();
  if (!text) return null;
  if (options.media && text.startsWith("/api/") && !text.includes("\\"))
    return `${(options.base ?? backendBase).replace(/\/+$/, "")}${text}`;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol === "https:") return url.href;
  if (url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname)) return url.href;
  return null;
}

/**
 * A path inside this application taken from outside data (the service, another window, a banner):
 * one leading slash, never two, and no backslash, tab or line break. URL parsing reads a backslash
 * as a slash and drops tabs and line breaks, so "/\\host" and "/\t/host" are "//host" in disguise.
 */
export function inAppPath(raw: unknown): string | null {
  if (typeof raw !== "string" || !raw.startsWith("/") || raw.startsWith("//") || /[\\\t\n\r]/.test(raw)) return null;
  return raw;
}

/** The origins pictures from service text may load from: this page, the service, its media stores. */
function pictureOrigins(): string[] {
  const origins = [window.location.origin];
  for (const raw of [
    backendBase,
    runtimeConfigValue("VITE_STORAGE_PUBLIC_URL"),
    runtimeConfigValue("VITE_SUPABASE_URL"),
  ]) {
    if (!raw) continue;
    try {
      const url = new URL(raw);
      if (url.protocol === "https:" || (url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname)))
        origins.push(url.origin);
    } catch {
      /* not an address: no origin */
    }
  }
  return origins;
}

/**
 * The address a picture in service text (Markdown or HTML) may load from, or null: the service's
 * own "/api/" paths, this page's and the service's origins and its media stores, and inline
 * `data:image/` and `blob:` pictures. A picture on any other host (a tracking pixel) never loads.
 */
export function servicePictureUrl(raw: unknown): string | null {
  if (typeof raw !== "string") return null;
  const text = raw.trim();
  if (!text) return null;
  if (/^data:image\//i.test(text) || /^blob:/i.test(text)) return text;
  if (text.startsWith("/api/")) return serviceUrl(text, { media: true });
  if (text.startsWith("/") && inAppPath(text)) return text;
  const url = serviceUrl(text);
  if (!url) return null;
  return pictureOrigins().includes(new URL(url).origin) ? url : null;
}
