/**
 * How much of what a pursuit raised is understood: per lesson 1 when closed, its progress (at
 * least 0.15) when started, 0.15 when opened, else 0; the mean over all lessons.
 */
import type { LessonProgress } from "./records";

export function lessonScore(progress: LessonProgress | undefined): number {
  switch (progress?.state) {
    case "read":
    case "known":
      return 1;
    case "started":
      return Math.max(0.15, progress.progress ?? 0);
    case "opened":
      return 0.15;
    default:
      return 0;
  }
}

/** The mean score as a percentage ("<10%" for a little under a tenth), or null without lessons. */
export function understandingText(pathIds: readonly string[], progress: ReadonlyMap<string, LessonProgress>): string | null {
  if (!pathIds.length) return null;
  const mean = pathIds.reduce((sum, id) => sum + lessonScore(progress.get(id)), 0) / pathIds.length;
  if (mean > 0 && mean < 0.1) return "<10%";
  return `${Math.round(mean * 100)}%`;
}
