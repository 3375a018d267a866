/**
 * What one's own card shows: the projects in its two groups (still building, built) that are
 * ticked, up to four in each, with the user's pursuits and paths offered as more; and the cover
 * drawn from up to four of the shown projects.
 */
import { apiFetch } from "../core/api";
import { isRecord } from "../shared/json-record";

type Loose = Record<string, unknown>;

export const SHOWN_PER_GROUP = 4;
export type ThingGroup = "building" | "built";

/** A pursuit or learning path of the user, which can be put on the card. */
export interface ShelfBook {
  kind: "path" | "pursuit";
  id: string;
  title: string;
  completed: boolean;
}

export interface Thing {
  key: string;
  group: ThingGroup;
  title: string;
  ticked: boolean;
  /** "from your AI" (drafted, no address), "from Orrivale", or a shelf book not yet listed. */
  source: "your AI" | "Orrivale" | "shelf";
  book?: ShelfBook;
}

const projectsOf = (record: Loose, group: ThingGroup): Loose[] =>
  Array.isArray(record[group]) ? record[group].filter(isRecord) : [];

const projectKey = (project: Loose, index: number) =>
  typeof project.id === "string" && project.id ? project.id : `#${index}:${String(project.title ?? "")}`;

/** The keys shown in a group: the first four not hidden. */
function shownKeys(record: Loose, group: ThingGroup): Set<string> {
  const keys = new Set<string>();
  projectsOf(record, group).forEach((p, i) => {
    if (keys.size < SHOWN_PER_GROUP && p.hidden !== true) keys.add(projectKey(p, i));
  });
  return keys;
}

export const bookAddress = (book: ShelfBook) =>
  book.kind === "path" ? `/learn/v4/${encodeURIComponent(book.id)}` : `/pursuits/${encodeURIComponent(book.id)}`;

/** The picker's items: each group's projects, then the shelf books whose titles are not listed. */
export function cardThings(record: Loose, books: readonly ShelfBook[]): Thing[] {
  const things: Thing[] = [];
  const titles = new Set<string>();
  for (const group of ["building", "built"] as const) {
    const shown = shownKeys(record, group);
    projectsOf(record, group).forEach((p, i) => {
      const title = typeof p.title === "string" ? p.title : "";
      if (!title) return;
      titles.add(title.toLowerCase());
      const key = projectKey(p, i);
      things.push({ key, group, title, ticked: shown.has(key), source: p.url ? "Orrivale" : "your AI" });
    });
  }
  for (const book of books) {
    if (titles.has(book.title.toLowerCase())) continue;
    titles.add(book.title.toLowerCase());
    things.push({
      key: `${book.kind}:${book.id}`,
      group: book.completed ? "built" : "building",
      title: book.title,
      ticked: false,
      source: "shelf",
      book,
    });
  }
  return things;
}

/** Marks every project beyond the fourth shown in its group hidden, so what is ticked is what shows. */
function settle(record: Loose): Loose {
  const next = { ...record };
  for (const group of ["building", "built"] as const) {
    const shown = shownKeys(record, group);
    next[group] = projectsOf(record, group).map((p, i) =>
      shown.has(projectKey(p, i)) || p.hidden === true ? p : { ...p, hidden: true },
    );
  }
  return next;
}

/** The card after ticking a thing; null when its group already shows four. */
export function tickThing(record: Loose, thing: Thing): Loose | null {
  if (shownKeys(record, thing.group).size >= SHOWN_PER_GROUP) return null;
  const next = settle(record);
  if (thing.book) {
    const added = { id: thing.key, title: thing.book.title, url: bookAddress(thing.book) };
    next[thing.group] = [...projectsOf(next, thing.group), added];
    return next;
  }
  next[thing.group] = projectsOf(next, thing.group).map((p, i) => {
    if (projectKey(p, i) !== thing.key) return p;
    const { hidden: _hidden, ...shown } = p;
    return shown;
  });
  return next;
}

/** The card after unticking a project: it is marked hidden. */
export function untickThing(record: Loose, thing: Thing): Loose {
  const next = { ...record };
  next[thing.group] = projectsOf(record, thing.group).map((p, i) =>
    projectKey(p, i) === thing.key ? { ...p, hidden: true } : p,
  );
  return next;
}

// ---- the cover -------------------------------------------------------------------------------

export const COVER_PICKS = 4;

export interface CoverCandidate {
  key: string;
  title: string;
  line?: string;
}

/** The projects a cover can be drawn from: every one not hidden. */
export function coverCandidates(record: Loose): CoverCandidate[] {
  return (["building", "built"] as const).flatMap((group) =>
    projectsOf(record, group).flatMap((p, i) =>
      p.hidden === true || typeof p.title !== "string" || !p.title
        ? []
        : [{ key: projectKey(p, i), title: p.title, line: typeof p.line === "string" ? p.line : undefined }],
    ),
  );
}

const coverThingIds = (record: Loose): string[] =>
  isRecord(record.cover) && Array.isArray(record.cover.thingIds)
    ? record.cover.thingIds.filter((t): t is string => typeof t === "string")
    : [];

/** The first picks: the current cover's things that are still candidates, else the first four. */
export function initialPicks(record: Loose): string[] {
  const keys = coverCandidates(record).map((c) => c.key);
  const kept = coverThingIds(record).filter((id) => keys.includes(id));
  return kept.length ? kept.slice(0, COVER_PICKS) : keys.slice(0, COVER_PICKS);
}

export function togglePick(picks: readonly string[], key: string): string[] {
  if (picks.includes(key)) return picks.filter((k) => k !== key);
  return picks.length >= COVER_PICKS ? [...picks] : [...picks, key];
}

/** Whether these picks would draw the cover there is already (the same things in the same order). */
export function samePicks(record: Loose, picks: readonly string[]): boolean {
  const current = coverThingIds(record);
  return current.length === picks.length && current.every((id, i) => id === picks[i]);
}

export const COVER_FAILED = "The cover couldn't be drawn. Try again in a moment.";

/** Draws a cover from the picked projects; answers the cover to keep on the card. */
export async function drawCover(
  record: Loose,
  picks: readonly string[],
  now = new Date(),
): Promise<{ artUrl: string; thingIds: string[]; drawnAt: string }> {
  const byKey = new Map(coverCandidates(record).map((c) => [c.key, c]));
  const things = picks.flatMap((key) => {
    const c = byKey.get(key);
    return c ? [{ title: c.title.trim().slice(0, 200), line: (c.line ?? "").trim().slice(0, 400) }] : [];
  });
  const response = await apiFetch("/api/user-profile/member/cover", { method: "POST", json: { things } });
  const body: unknown = response.ok ? await response.json().catch(() => null) : null;
  const url = isRecord(body) && typeof body.url === "string" ? body.url : null;
  if (!url) throw new Error(COVER_FAILED);
  return { artUrl: url, thingIds: [...picks], drawnAt: now.toISOString() };
}

// ---- project covers --------------------------------------------------------------------------

const PROJECT_COVERS_AT_ONCE = 8;
/** Projects whose covers are being drawn, across the page, so none is asked for twice at a time. */
const drawing = new Set<string>();

/** Up to eight shown projects with neither a cover nor an address, not already being drawn. */
export function projectsWantingCovers(record: Loose): Array<{ id: string; title: string; line: string }> {
  const out: Array<{ id: string; title: string; line: string }> = [];
  for (const group of ["building", "built"] as const)
    for (const p of projectsOf(record, group)) {
      if (out.length >= PROJECT_COVERS_AT_ONCE) return out;
      const id = typeof p.id === "string" ? p.id : "";
      if (!id || p.hidden === true || p.coverUrl || p.url || drawing.has(id) || typeof p.title !== "string") continue;
      out.push({
        id,
        title: p.title.trim().slice(0, 200),
        line: (typeof p.line === "string" ? p.line : "").trim().slice(0, 400),
      });
    }
  return out;
}

/** The card with the drawn covers put on the projects that still lack one. */
export function withProjectCovers(record: Loose, covers: Record<string, string>): Loose {
  const next = { ...record };
  for (const group of ["building", "built"] as const)
    next[group] = projectsOf(record, group).map((p) =>
      typeof p.id === "string" && covers[p.id] && !p.coverUrl ? { ...p, coverUrl: covers[p.id] } : p,
    );
  return next;
}

/**
 * Asks for the covers of the projects that want one and answers them (project id to address);
 * null when there was nothing to ask or the service failed (failures are not shown).
 */
export async function drawProjectCovers(record: Loose): Promise<Record<string, string> | null> {
  const projects = projectsWantingCovers(record);
  if (!projects.length) return null;
  for (const p of projects) drawing.add(p.id);
  try {
    const response = await apiFetch("/api/user-profile/member/project-covers", { method: "POST", json: { projects } });
    const body: unknown = response.ok ? await response.json().catch(() => null) : null;
    const covers = isRecord(body) && isRecord(body.covers) ? body.covers : null;
    if (!covers) return null;
    return Object.fromEntries(Object.entries(covers).filter((e): e is [string, string] => typeof e[1] === "string"));
  } catch {
    return null;
  } finally {
    for (const p of projects) drawing.delete(p.id);
  }
}
