/**
 * The library: the user's pursuits and learning paths in one list, newest activity first, each
 * with the card the pages draw for it (the next step, its eyebrow, progress and links).
 */
import { encodePathSegment } from "../core/api";
import type { PathListEntry } from "../paths/records";
import { needsReached, waypointNeeds } from "./needs";
import type { PursuitRecord } from "./records";

export type LibraryKind = "pursuit" | "path";

export interface LibraryCard {
  id: string;
  title: string;
  subtitle: string;
  progress: number;
  nextEyebrow: string;
  nextLabel: string;
  nextTitle: string | null;
  to: string;
  nextTo: string;
  /** A number from the id, for the card's drawn mark. */
  imprint: number;
  coverImageUrl: string | null;
  actionIcon: "hammer" | "book";
  affordanceId: string;
}

export interface LibraryEntry {
  kind: LibraryKind;
  id: string;
  key: string;
  card: LibraryCard;
  activityAt: string;
  createdAt: string;
  muted: boolean;
}

/** A small stable number from a text (FNV-1a, folded to 0..9999). */
export function imprintOf(id: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) hash = Math.imul(hash ^ id.charCodeAt(i), 0x01000193);
  return (hash >>> 0) % 10000;
}

export function pursuitCard(pursuit: PursuitRecord): LibraryCard {
  const waypoints = pursuit.route?.waypoints ?? [];
  const reached = waypoints.filter((w) => w.state === "reached").length;
  const progress = waypoints.length ? Math.round((reached / waypoints.length) * 100) : 0;
  const to = `/pursuits/${encodePathSegment(pursuit.id)}`;
  let eyebrow: string;
  let label: string;
  let nextTitle: string | null = null;
  if (pursuit.status === "completed" || pursuit.status === "abandoned") {
    eyebrow = pursuit.status === "completed" ? "Completed" : "Set aside";
    label = "Open";
  } else {
    const needs = waypointNeeds(waypoints);
    let at = waypoints.findIndex((w) => w.state === "in_motion");
    const moving = at >= 0;
    if (!moving) at = waypoints.findIndex((w, i) => w.state === "ahead" && needsReached(waypoints, i, needs));
    if (at >= 0) {
      eyebrow = `${moving ? "Step " : "Next step · "}${at + 1} of ${waypoints.length}`;
      nextTitle = waypoints[at]!.title;
      label = nextTitle;
    } else {
      eyebrow = "Next step";
      label = waypoints.length ? "Continue" : "Finish the plan";
    }
  }
  return {
    id: pursuit.id,
    title: pursuit.title || "Untitled",
    subtitle: pursuit.goal ?? "",
    progress,
    nextEyebrow: eyebrow,
    nextLabel: label,
    nextTitle,
    to,
    nextTo: to,
    imprint: imprintOf(pursuit.id),
    coverImageUrl: pursuit.cover_image_url ?? null,
    actionIcon: "hammer",
    affordanceId: `pursuit-${pursuit.id}`,
  };
}

export function pathCard(path: PathListEntry): LibraryCard {
  const completed = path.progress?.completed ?? 0;
  const total = path.progress?.total ?? 0;
  const progress = total > 0 ? Math.min(100, Math.max(0, (completed / total) * 100)) : 0;
  const to = `/learn/v4/${encodePathSegment(path.id)}`;
  const next = path.next_checkpoint ?? null;
  let eyebrow: string;
  let label: string;
  if (next) {
    const n = Math.min(completed + 1, total);
    if (total > 0) eyebrow = next.current ? `Lesson ${n} of ${total}` : `Next lesson · ${n} of ${total}`;
    else eyebrow = next.current ? "Current lesson" : "Next lesson";
    label = next.title || "Keep going";
  } else {
    const done = total > 0 && completed >= total;
    eyebrow = done ? "Completed" : "Next step";
    label = done ? "Revisit" : "Keep going";
  }
  return {
    id: path.id,
    title: path.display_title || path.goal_text || "Untitled",
    subtitle: "",
    progress,
    nextEyebrow: eyebrow,
    nextLabel: label,
    nextTitle: next?.title ?? null,
    to,
    nextTo: next ? `${to}/session/${encodePathSegment(next.id)}` : to,
    imprint: imprintOf(path.id),
    coverImageUrl: path.cover_image_url ?? null,
    actionIcon: "book",
    affordanceId: `path-${path.id}`,
  };
}

/** Every pursuit and path, newest activity first; ties by "kind:id". */
export function libraryEntries(pursuits: readonly PursuitRecord[], paths: readonly PathListEntry[]): LibraryEntry[] {
  const entries: LibraryEntry[] = [
    ...pursuits.map((p) => ({
      kind: "pursuit" as const,
      id: p.id,
      key: `pursuit:${p.id}`,
      card: pursuitCard(p),
      activityAt: p.updated_at || p.created_at || "",
      createdAt: p.created_at || "",
      muted: !!p.notifications_muted,
    })),
    ...paths.map((p) => ({
      kind: "path" as const,
      id: p.id,
      key: `path:${p.id}`,
      card: pathCard(p),
      activityAt: p.created_at || "",
      createdAt: p.created_at || "",
      muted: !!p.notifications_muted,
    })),
  ];
  const time = (at: string) => Date.parse(at) || 0;
  return entries.sort((a, b) => time(b.activityAt) - time(a.activityAt) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}
