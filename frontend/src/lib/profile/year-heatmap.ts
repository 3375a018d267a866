/**
 * The year heatmap of a profile: the days cut into weeks of seven from the newest end (so the
 * oldest, partial group is the first week), each week's lessons summed and levelled, the last 52
 * shown; and the summary line of weeks with any learning this calendar year.
 */
import type { ActivitySummary } from "./profile";

export const HEATMAP_WEEKS = 52;

export interface HeatmapWeek {
  /** The first day of the week, yyyy-mm-dd. */
  start: string;
  lessons: number;
  level: 0 | 1 | 2 | 3 | 4;
}

export function weekLevel(lessons: number): HeatmapWeek["level"] {
  if (lessons <= 0) return 0;
  if (lessons <= 3) return 1;
  if (lessons <= 6) return 2;
  if (lessons <= 9) return 3;
  return 4;
}

const isoDay = (date: Date) => date.toISOString().slice(0, 10);

export function heatmapWeeks(days: ActivitySummary["days"], today = new Date()): HeatmapWeek[] {
  const sorted = [...days].filter((d) => typeof d.date === "string").sort((a, b) => a.date.localeCompare(b.date));
  if (sorted.length === 0) {
    // 52 empty weeks ending today.
    const end = Date.UTC(today.getUTCFullYear(), today.getUTCMonth(), today.getUTCDate());
    return Array.from({ length: HEATMAP_WEEKS }, (_, i) => ({
      start: isoDay(new Date(end - ((HEATMAP_WEEKS - 1 - i) * 7 + 6) * 86_400_000)),
      lessons: 0,
      level: 0 as const,
    }));
  }
  const weeks: HeatmapWeek[] = [];
  for (let end = sorted.length; end > 0; end -= 7) {
    const group = sorted.slice(Math.max(0, end - 7), end);
    const lessons = group.reduce((sum, d) => sum + (d.lessons ?? 0), 0);
    weeks.unshift({ start: group[0]!.date, lessons, level: weekLevel(lessons) });
  }
  return weeks.slice(-HEATMAP_WEEKS);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function weekTooltip(week: HeatmapWeek): string {
  const [, month, day] = week.start.split("-").map(Number);
  const head = `Week of ${MONTHS[(month ?? 1) - 1]} ${day}`;
  if (week.lessons === 0) return `${head} · a quiet week`;
  return `${head} · ${week.lessons} ${week.lessons === 1 ? "lesson" : "lessons"}`;
}

/** "Learned something n weeks this year" (Monday-based UTC weeks with any count), with the streak from 2 days. */
export function yearSummary(summary: ActivitySummary, today = new Date()): string {
  const year = today.getUTCFullYear();
  const weeks = new Set<number>();
  for (const d of summary.days) {
    if ((d.count ?? 0) <= 0 && (d.lessons ?? 0) <= 0) continue;
    const at = Date.parse(`${d.date}T00:00:00Z`);
    if (!Number.isFinite(at) || new Date(at).getUTCFullYear() !== year) continue;
    const monday = at - ((new Date(at).getUTCDay() + 6) % 7) * 86_400_000;
    weeks.add(monday);
  }
  const n = weeks.size;
  const line = `Learned something ${n} ${n === 1 ? "week" : "weeks"} this year`;
  const streak = summary.streak?.current ?? 0;
  return streak >= 2 ? `${line} · ${streak}-day streak` : `${line}.`;
}
