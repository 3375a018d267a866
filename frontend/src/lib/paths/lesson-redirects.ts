/**
 * Paths whose lesson sent the learner back to the overview as locked during this page load. The
 * overview does not forward such a path to its lesson again, so a locked lesson never bounces.
 */
const lockedLessonPaths = new Set<string>();

export function markLessonLocked(pathId: string): void {
  lockedLessonPaths.add(pathId);
}

export function lessonWasLocked(pathId: string): boolean {
  return lockedLessonPaths.has(pathId);
}
