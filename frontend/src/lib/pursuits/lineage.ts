/**
 * What happened along a pursuit's route, rebuilt from its history: when each waypoint started and
 * was last touched, when each mark was first recorded, and where each raised lesson and saved
 * file belongs. A lesson or file whose place is gone from the current route is loose.
 */
import { isRecord, readRoute, type HistoryEvent, type Mark, type PursuitRoute, type Waypoint } from "./records";

export interface RaisedLesson {
  pathId: string;
  question: string;
  at: string;
}

export interface PlacedFile {
  path: string;
  at: string;
}

export interface LineageMark extends Mark {
  at: string | null;
  lessons: RaisedLesson[];
}

export interface WaypointLineage {
  waypoint: Waypoint;
  startedAt: string | null;
  lastTouchedAt: string | null;
  marks: LineageMark[];
  /** Lessons raised at the waypoint before any mark. */
  lessons: RaisedLesson[];
  files: PlacedFile[];
}

export interface Lineage {
  waypoints: WaypointLineage[];
  looseLessons: RaisedLesson[];
  looseFiles: PlacedFile[];
  lessons: RaisedLesson[];
  /** The unreached waypoint touched last. */
  latest: Waypoint | null;
}

interface Seen {
  markTimes: string[];
  state: string;
  startedAt: string | null;
  lastTouchedAt: string | null;
}

const markCount = (w: Waypoint) => (typeof w.mark_count === "number" ? w.mark_count : (w.marks?.length ?? 0));

export function buildLineage(history: readonly HistoryEvent[], current: PursuitRoute | null): Lineage {
  const seen = new Map<string, Seen>();
  let route: PursuitRoute | null = null;
  const lessons: RaisedLesson[] = [];
  const lessonPlace = new Map<RaisedLesson, { waypointId: string; mark: number } | null>();
  const files = new Map<string, PlacedFile & { waypointId: string | null }>();

  const place = () => {
    const touched = (route?.waypoints ?? []).filter((w) => seen.get(w.id)?.lastTouchedAt);
    const moving = touched.filter((w) => w.state === "in_motion");
    const pool = moving.length ? moving : touched;
    let best: Waypoint | null = null;
    for (const w of pool) if (!best || seen.get(w.id)!.lastTouchedAt! >= seen.get(best.id)!.lastTouchedAt!) best = w;
    return best ? { waypointId: best.id, mark: markCount(best) - 1 } : null;
  };

  for (const event of history) {
    const payload = isRecord(event.payload) ? event.payload : {};
    if (event.type === "route_written") {
      const written = readRoute(payload.route);
      if (!written) continue;
      for (const w of written.waypoints) {
        const before = seen.get(w.id);
        const entry: Seen = before ?? { markTimes: [], state: "ahead", startedAt: null, lastTouchedAt: null };
        const count = markCount(w);
        const gained = count > entry.markTimes.length;
        while (entry.markTimes.length < count) entry.markTimes.push(event.created_at);
        if (w.state !== "ahead") {
          entry.startedAt ??= event.created_at;
          if (!before || before.state !== w.state || gained) entry.lastTouchedAt = event.created_at;
        }
        entry.state = w.state;
        seen.set(w.id, entry);
      }
      route = written;
    } else if (event.type === "lesson_created") {
      if (typeof payload.path_id !== "string" || typeof payload.goal_text !== "string") continue;
      const lesson = { pathId: payload.path_id, question: payload.goal_text, at: event.created_at };
      lessons.push(lesson);
      lessonPlace.set(lesson, place());
    } else if (event.type === "files_saved" && Array.isArray(payload.paths)) {
      for (const path of payload.paths) {
        if (typeof path !== "string") continue;
        const known = files.get(path);
        if (known) known.at = event.created_at;
        else files.set(path, { path, at: event.created_at, waypointId: place()?.waypointId ?? null });
      }
    }
  }

  const shown = current ?? route;
  const ids = new Set((shown?.waypoints ?? []).map((w) => w.id));
  const waypoints = (shown?.waypoints ?? []).map((waypoint): WaypointLineage => {
    const entry = seen.get(waypoint.id);
    const attached = (mark: number) =>
      lessons.filter((l) => {
        const at = lessonPlace.get(l);
        return at?.waypointId === waypoint.id && at.mark === mark;
      });
    return {
      waypoint,
      startedAt: entry?.startedAt ?? null,
      lastTouchedAt: entry?.lastTouchedAt ?? null,
      marks: (waypoint.marks ?? []).map((m, i) => ({ ...m, at: entry?.markTimes[i] ?? null, lessons: attached(i) })),
      lessons: attached(-1),
      files: [...files.values()].filter((f) => f.waypointId === waypoint.id).map(({ path, at }) => ({ path, at })),
    };
  });
  const placedLessons = new Set(waypoints.flatMap((w) => [...w.lessons, ...w.marks.flatMap((m) => m.lessons)]));
  let latest: Waypoint | null = null;
  for (const w of waypoints) {
    if (w.waypoint.state === "reached" || !w.lastTouchedAt) continue;
    if (!latest || w.lastTouchedAt >= (seen.get(latest.id)?.lastTouchedAt ?? "")) latest = w.waypoint;
  }
  return {
    waypoints,
    looseLessons: lessons.filter((l) => !placedLessons.has(l)),
    looseFiles: [...files.values()]
      .filter((f) => !f.waypointId || !ids.has(f.waypointId))
      .map(({ path, at }) => ({ path, at })),
    lessons,
    latest,
  };
}
