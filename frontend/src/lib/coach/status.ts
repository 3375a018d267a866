/** The coach's status: what it is answering, what waits, and the lines that say so. */

export interface CoachStatus {
  working: string[];
  queued: string[];
  busy: boolean;
}

export const IDLE_STATUS: CoachStatus = { working: [], queued: [], busy: false };

const ids = (value: unknown) =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];

export function readCoachStatus(value: unknown): CoachStatus {
  const record = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return { working: ids(record.working), queued: ids(record.queued), busy: record.busy === true };
}

/** The status line of the coach panel and header. */
export function statusLine({ working, queued, busy }: CoachStatus): string {
  if (working.length === 0 && queued.length === 0) return busy ? "Working on something for the group" : "Free to help";
  const head =
    working.length > 0
      ? `Answering ${working.length} ${working.length === 1 ? "message" : "messages"}`
      : "Finishing something";
  return queued.length > 0 ? `${head}, ${queued.length} waiting` : head;
}

/** What the coach is doing with one message; null when nothing. */
export function messageState(status: CoachStatus, messageId: string): "working" | "queued" | null {
  if (status.working.includes(messageId)) return "working";
  if (status.queued.includes(messageId)) return "queued";
  return null;
}

export const ON_IT = "Coach is on it";
export const WAITING = "Waiting for Coach, it's finishing something first";
export const CANCEL_LABEL = "Cancel what Coach is doing for this message";

/** The status with a cancelled message left out, shown at once while the service is told. */
export function withoutMessage(status: CoachStatus, messageId: string): CoachStatus {
  return {
    ...status,
    working: status.working.filter((id) => id !== messageId),
    queued: status.queued.filter((id) => id !== messageId),
  };
}
