/**
 * The your-space column's shelf: the user's pursuits and learning paths in one list, in the order
 * the user dragged them into, and what its row menu does to them (rename, mute, delete).
 */
import { apiFetch, apiJson, encodePathSegment } from "../core/api";
import type { PathListEntry } from "../paths/records";
import { orderEntries } from "../pursuits/order";
import type { Pursuit } from "../stores/navigation-lists";

export type WorkKind = "pursuit" | "path";

export interface WorkRow {
  /** "pursuit:" or "path:" plus the id, as the saved order names it. */
  key: string;
  kind: WorkKind;
  id: string;
  title: string;
  muted: boolean;
  href: string;
  createdAt?: string;
}

export const RENAME_MAX = 120;
export const TRY_AGAIN_TEXT = "That didn't go through. Try again in a moment.";

export function pathTitle(path: PathListEntry): string {
  return path.display_title || path.goal_text || "Untitled";
}

/** A path row opens its next lesson when it has one. */
export function pathHref(path: PathListEntry): string {
  const base = `/learn/v4/${encodePathSegment(path.id)}`;
  const next = path.next_checkpoint?.id;
  return next ? `${base}/session/${encodePathSegment(next)}` : base;
}

/**
 * Pursuits then paths, rearranged by the saved order: the entries it does not name yet (made
 * since it was saved) come first, newest first, then the saved order.
 */
export function workRows(
  pursuits: readonly Pursuit[],
  paths: readonly PathListEntry[],
  order: readonly string[],
): WorkRow[] {
  const rows: WorkRow[] = [
    ...pursuits.map((p) => ({
      key: `pursuit:${p.id}`,
      kind: "pursuit" as const,
      id: p.id,
      title: p.title || "Untitled",
      muted: !!p.notifications_muted,
      href: `/pursuits/${encodePathSegment(p.id)}`,
      createdAt: p.created_at ?? "",
    })),
    ...paths.map((p) => ({
      key: `path:${p.id}`,
      kind: "path" as const,
      id: p.id,
      title: pathTitle(p),
      muted: !!p.notifications_muted,
      href: pathHref(p),
      createdAt: p.created_at ?? "",
    })),
  ];
  return orderEntries(rows, order);
}

/** The keys after moving the entry `from` to where `to` stands. */
export function moveKey(keys: readonly string[], from: string, to: string): string[] {
  const next = keys.filter((k) => k !== from);
  const at = keys.indexOf(to);
  const target = next.indexOf(to);
  if (target < 0 || !keys.includes(from)) return [...keys];
  // Dropping on a row below puts the moved row after it, on a row above before it.
  next.splice(keys.indexOf(from) < at ? target + 1 : target, 0, from);
  return next;
}

export const kindWord = (kind: WorkKind) => (kind === "pursuit" ? "pursuit" : "learning path");

const workPath = (row: Pick<WorkRow, "kind" | "id">) =>
  row.kind === "pursuit" ? `/api/pursuits/${encodePathSegment(row.id)}` : `/api/lp4/paths/${encodePathSegment(row.id)}`;

/** Renames the entry; resolves with the name the service kept. */
export async function renameWork(row: Pick<WorkRow, "kind" | "id">, name: string): Promise<string> {
  const field = row.kind === "pursuit" ? "title" : "display_title";
  const answer = await apiJson<Record<string, unknown>>(workPath(row), { method: "PATCH", json: { [field]: name } });
  const kept = answer?.[field];
  return typeof kept === "string" && kept ? kept : name;
}

export async function muteWork(row: Pick<WorkRow, "kind" | "id">, muted: boolean): Promise<void> {
  await apiJson(`${workPath(row)}/mute`, { method: "PUT", json: { muted } });
}

/** Deletes the entry; one the service no longer has counts as deleted. */
export async function deleteWork(row: Pick<WorkRow, "kind" | "id">): Promise<void> {
  const response = await apiFetch(workPath(row), { method: "DELETE" });
  if (!response.ok && response.status !== 404) throw new Error(TRY_AGAIN_TEXT);
}
