/**
 * The pursuit day by day: every mark with a time, raised lesson, saved file and kept photo, by
 * calendar day (the reader's own), newest day first, and where each day sits on the day axis.
 */
import type { Lineage, LineageMark, PlacedFile, RaisedLesson } from "./lineage";
import type { Moment } from "./records";

export type TimelineEntry =
  | { kind: "mark"; at: string; waypointId: string | null; mark: LineageMark }
  | { kind: "lesson"; at: string; waypointId: string | null; lesson: RaisedLesson }
  | { kind: "file"; at: string; waypointId: string | null; file: PlacedFile }
  | { kind: "moment"; at: string; waypointId: string | null; moment: Moment };

export interface TimelineDay {
  key: string;
  at: string;
  entries: TimelineEntry[];
}

const DAY_MS = 86_400_000;
const pad = (n: number) => String(n).padStart(2, "0");
export const dayKey = (at: string) => {
  const d = new Date(at);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const dayStart = (key: string) => {
  const [y, m, d] = key.split("-").map(Number);
  return new Date(y!, m! - 1, d!).getTime();
};

export function timelineEntries(lineage: Lineage, moments: readonly Moment[]): TimelineEntry[] {
  const entries: TimelineEntry[] = [];
  for (const w of lineage.waypoints) {
    const id = w.waypoint.id;
    for (const mark of w.marks) if (mark.at) entries.push({ kind: "mark", at: mark.at, waypointId: id, mark });
    for (const lesson of [...w.lessons, ...w.marks.flatMap((m) => m.lessons)])
      entries.push({ kind: "lesson", at: lesson.at, waypointId: id, lesson });
    for (const file of w.files) entries.push({ kind: "file", at: file.at, waypointId: id, file });
  }
  for (const lesson of lineage.looseLessons) entries.push({ kind: "lesson", at: lesson.at, waypointId: null, lesson });
  for (const file of lineage.looseFiles) entries.push({ kind: "file", at: file.at, waypointId: null, file });
  for (const moment of moments) entries.push({ kind: "moment", at: moment.created_at, waypointId: null, moment });
  entries.sort((a, b) => Date.parse(a.at) - Date.parse(b.at));
  // An entry without a waypoint belongs where the work was just before it.
  let previous: string | null = null;
  return entries.map((e) => {
    const waypointId = e.waypointId ?? previous;
    previous = waypointId;
    return { ...e, waypointId } as TimelineEntry;
  });
}

/** The entries by calendar day, newest day first. */
export function timelineDays(entries: readonly TimelineEntry[]): TimelineDay[] {
  const days = new Map<string, TimelineDay>();
  for (const entry of entries) {
    const key = dayKey(entry.at);
    const day = days.get(key) ?? { key, at: entry.at, entries: [] };
    day.entries.push(entry);
    days.set(key, day);
  }
  return [...days.values()].sort((a, b) => (a.key < b.key ? 1 : -1));
}

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

/** "today", "yesterday", a weekday within six days, else month and day. */
export function dayLabel(key: string, now = Date.now()): string {
  const days = Math.round((dayStart(dayKey(new Date(now).toISOString())) - dayStart(key)) / DAY_MS);
  if (days === 0) return "today";
  if (days === 1) return "yesterday";
  const date = new Date(dayStart(key));
  if (days > 1 && days <= 6) return WEEKDAYS[date.getDay()]!;
  return date.toLocaleDateString("en-US", { month: "long", day: "numeric" });
}

/** A closed day's line: what was done, the questions still waiting and the photos kept. */
export function daySummary(day: TimelineDay, isOpenLesson: (pathId: string) => boolean): string {
  const done = day.entries.filter((e) => e.kind === "mark").length;
  const waiting = day.entries.filter((e) => e.kind === "lesson" && isOpenLesson(e.lesson.pathId)).length;
  const kept = day.entries.filter((e) => e.kind === "moment").length;
  const parts = [
    done ? `${done} done` : "",
    waiting ? `${waiting} question${waiting === 1 ? "" : "s"} waiting` : "",
    kept ? `${kept} kept` : "",
  ].filter(Boolean);
  return parts.length ? parts.join(" · ") : "nothing recorded";
}

export interface AxisDot {
  key: string;
  /** The centre, in pixels from the axis's left edge. */
  x: number;
  size: number;
  hit: number;
  photo: string | null;
}

const PHOTO_PX = 44;
const GAP_PX = 5;

/** One dot per day along `width` pixels, placed by date, kept apart and inside. */
export function axisDots(days: readonly TimelineDay[], width: number): AxisDot[] {
  if (!days.length || width <= 0) return [];
  const starts = days.map((d) => dayStart(d.key));
  const oldest = Math.min(...starts);
  const span = Math.max(Math.max(...starts), oldest + DAY_MS) - oldest;
  const most = Math.max(...days.map((d) => d.entries.length));
  const scale = Math.min(1, width / (days.length * 49));
  const dots = days
    .map((day, i) => {
      const photo = day.entries.find((e) => e.kind === "moment");
      const raw = photo ? PHOTO_PX : 10 + Math.round(10 * Math.sqrt(day.entries.length / most));
      const size = raw * scale;
      return {
        key: day.key,
        x: ((starts[i]! - oldest) / span) * width,
        size,
        hit: Math.max(raw, 34) * scale,
        photo: photo?.kind === "moment" ? photo.moment.media_url : null,
      };
    })
    .sort((a, b) => a.x - b.x);
  // Keep the hit areas apart, then bring the row back inside the width.
  for (let i = 0; i < dots.length; i++) {
    const min = i === 0 ? dots[0]!.hit / 2 : dots[i - 1]!.x + dots[i - 1]!.hit / 2 + GAP_PX + dots[i]!.hit / 2;
    dots[i]!.x = Math.max(dots[i]!.x, min);
  }
  for (let i = dots.length - 1; i >= 0; i--) {
    const max = i === dots.length - 1 ? width - dots[i]!.hit / 2 : dots[i + 1]!.x - dots[i + 1]!.hit / 2 - GAP_PX - dots[i]!.hit / 2;
    dots[i]!.x = Math.min(dots[i]!.x, max);
  }
  for (const dot of dots) dot.x = Math.min(Math.max(dot.x, dot.hit / 2), width - dot.hit / 2);
  return dots;
}
