// Small rules of the plan review: the availability grid's length, the scheduling result's words
// and the ids of steps added before the service has answered.

/** Weeks in the availability grid from the plan's span: its first number (1 when none), four
 * times that for months, between 1 and 12. */
export function gridWeeks(span: string | null | undefined): number {
  const n = Number(/\d+/.exec(span ?? "")?.[0] ?? 1);
  const weeks = /month/i.test(span ?? "") ? n * 4 : n;
  return Math.min(12, Math.max(1, weeks));
}

export type ScheduleOutcome = { kind: "booked"; created: number } | { kind: "partial" | "none"; text: string };

export function scheduleOutcome(created: number, missed: number): ScheduleOutcome {
  if (created === 0) return { kind: "none", text: "There was no room left in those weeks - nothing was added." };
  if (missed > 0)
    return {
      kind: "partial",
      text: `Only ${created} of ${created + missed} sessions could be added - try again to book the rest.`,
    };
  return { kind: "booked", created };
}

let lastPendingAt = 0;

/** "pending_" and the time in milliseconds, never the same twice in one page. */
export function pendingStepId(now: number = Date.now()): string {
  lastPendingAt = Math.max(now, lastPendingAt + 1);
  return `pending_${lastPendingAt}`;
}
