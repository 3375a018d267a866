/**
 * The overlays an address can open over any page: a meeting draft's review (`calendar`), a
 * workspace file (`workspace` with its `owner`), and outside pursuit pages a research job's
 * browser hand-off (`browser`) or live watch (`watch`). One shows at a time, in that order of
 * precedence; closing one removes its parameters from the address.
 *
 * The values come from the address, which any link can set. The ids go into service paths: only
 * plain ids (letters, digits, "-" and "_") open anything. A workspace file is named by its path
 * inside the workspace ("sources/notes.md", or the same under "/workspace/"): only such a path
 * opens the viewer, never one that climbs out ("..") or starts anywhere else.
 */

export type QueryOverlayKind = "calendar" | "workspace" | "browser" | "watch";

export interface QueryOverlay {
  kind: QueryOverlayKind;
  /** The draft's or job's id, or for a workspace file its path. */
  id: string;
  /** The workspace's owner, for a workspace file. */
  owner?: string;
  /** The parameters closing removes. */
  params: string[];
}

const PLAIN_ID = /^[A-Za-z0-9_-]{1,128}$/;

const plain = (value: string | null): string | null => (value && PLAIN_ID.test(value) ? value : null);

const WORKSPACE_ROOT = "/workspace/";
const MAX_WORKSPACE_PATH = 1024;

/**
 * A file path inside the user's workspace, or null: relative, or under "/workspace/"; no empty,
 * "." or ".." segment, no backslash and no control character.
 */
export function workspacePath(value: string | null): string | null {
  if (!value || value.length > MAX_WORKSPACE_PATH) return null;
  // eslint-disable-next-line no-control-regex
  if (/[\\\u0000-\u001f\u007f]/.test(value)) return null;
  const inner = value.startsWith(WORKSPACE_ROOT) ? value.slice(WORKSPACE_ROOT.length) : value;
  if (inner.startsWith("/")) return null;
  const segments = inner.split("/");
  return segments.every((s) => s !== "" && s !== "." && s !== "..") ? value : null;
}

export function queryOverlayFor(pathname: string, search: URLSearchParams): QueryOverlay | null {
  const calendar = plain(search.get("calendar"));
  if (calendar) return { kind: "calendar", id: calendar, params: ["calendar"] };
  const workspace = workspacePath(search.get("workspace"));
  if (workspace) {
    const owner = plain(search.get("owner")) ?? undefined;
    return { kind: "workspace", id: workspace, owner, params: ["workspace", "owner"] };
  }
  if (pathname.startsWith("/pursuits/")) return null;
  return researchOverlayFor(search);
}

/** A research job's browser hand-off or live watch, as the address asks; pursuit pages open them for their own jobs. */
export function researchOverlayFor(search: URLSearchParams): QueryOverlay | null {
  const browser = plain(search.get("browser"));
  if (browser) return { kind: "browser", id: browser, params: ["browser"] };
  const watch = plain(search.get("watch"));
  if (watch) return { kind: "watch", id: watch, params: ["watch"] };
  return null;
}

/** The query without the overlay's parameters, as "?…" or "". */
export function searchWithout(search: URLSearchParams, params: readonly string[]): string {
  const next = new URLSearchParams(search);
  for (const name of params) next.delete(name);
  const text = next.toString();
  return text ? `?${text}` : "";
}

/** The current page's address with `set` applied to its query (null removes a key). */
export function overPage(pathname: string, search: string, set: Record<string, string | null>): string {
  const query = new URLSearchParams(search);
  for (const [key, value] of Object.entries(set)) {
    if (value === null) query.delete(key);
    else query.set(key, value);
  }
  const text = query.toString();
  return text ? `${pathname}?${text}` : pathname;
}
