/**
 * The overlays an address can open over any page: a meeting draft's review (`calendar`), a
 * workspace file (`workspace` with its `owner`), and outside pursuit pages a research job's
 * browser hand-off (`browser`) or live watch (`watch`). One shows at a time, in that order of
 * precedence; closing one removes its parameters from the address.
 *
 * The ids come from the address, which any link can set, and go into service paths: only plain
 * ids (letters, digits, "-" and "_") open anything.
 */

export type QueryOverlayKind = "calendar" | "workspace" | "browser" | "watch";

export interface QueryOverlay {
  kind: QueryOverlayKind;
  id: string;
  /** The workspace's owner, for a workspace file. */
  owner?: string;
  /** The parameters closing removes. */
  params: string[];
}

const PLAIN_ID = /^[A-Za-z0-9_-]{1,128}$/;

const plain = (value: string | null): string | null => (value && PLAIN_ID.test(value) ? value : null);

export function queryOverlayFor(pathname: string, search: URLSearchParams): QueryOverlay | null {
  const calendar = plain(search.get("calendar"));
  if (calendar) return { kind: "calendar", id: calendar, params: ["calendar"] };
  const workspace = plain(search.get("workspace"));
  if (workspace) {
    const owner = plain(search.get("owner")) ?? undefined;
    return { kind: "workspace", id: workspace, owner, params: ["workspace", "owner"] };
  }
  if (pathname.startsWith("/pursuits/")) return null;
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
