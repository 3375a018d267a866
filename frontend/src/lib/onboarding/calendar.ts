// The plan review's calendar: the onboarding calendar calls (keyed by the onboarding session),
// the sentence that describes a preview, and the availability grid's slots and their length.
import { ApiError, apiJson } from "../core/api";
import { apiPath } from "../core/api-path";

export interface CalendarStatus {
  connected: boolean;
  available: boolean;
}

export interface CalendarSlot {
  start: string;
  end: string;
}

export interface CalendarPreview {
  slots: CalendarSlot[];
  title?: string;
  per_week?: number;
  minutes?: number;
  weeks?: number;
}

export interface CalendarSchedule {
  created: number;
  missed: number;
  slots: CalendarSlot[];
  title?: string;
}

const calendar = (id: string, tail: string) => `${apiPath`/api/onboarding/calendar/${id}`}/${tail}`;

/** The browser's IANA time zone, "UTC" when it has none. */
export function browserTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

export async function calendarStatus(): Promise<CalendarStatus> {
  const answer = await apiJson<Partial<CalendarStatus>>("/api/onboarding/calendar/status");
  return { connected: answer?.connected === true, available: answer?.available === true };
}

export async function authorizeCalendar(): Promise<string> {
  const answer = await apiJson<{ url?: unknown }>("/api/onboarding/calendar/authorize", { method: "POST" });
  if (typeof answer?.url !== "string" || !answer.url) throw new Error("The calendar sign-in didn't start.");
  return answer.url;
}

export async function disconnectCalendar(id: string): Promise<void> {
  await apiJson(calendar(id, "disconnect"), { method: "POST" });
}

export async function previewCalendar(id: string): Promise<CalendarPreview> {
  const answer = await apiJson<CalendarPreview>(calendar(id, "preview"), {
    method: "POST",
    json: { timezone: browserTimeZone() },
  });
  return { ...answer, slots: Array.isArray(answer?.slots) ? answer.slots : [] };
}

export async function scheduleCalendar(id: string): Promise<CalendarSchedule> {
  const answer = await apiJson<Partial<CalendarSchedule>>(calendar(id, "schedule"), {
    method: "POST",
    json: { timezone: browserTimeZone() },
  });
  return {
    created: Number(answer?.created ?? 0),
    missed: Number(answer?.missed ?? 0),
    slots: Array.isArray(answer?.slots) ? answer.slots : [],
    title: answer?.title,
  };
}

/** The hours the newcomer is free; a failure is only logged, the grid goes on. */
export async function sendAvailability(id: string, slots: string[]): Promise<void> {
  try {
    await apiJson(calendar(id, "availability"), { method: "POST", json: { slots, timezone: browserTimeZone() } });
  } catch (error) {
    console.warn("Availability not saved:", error);
  }
}

/** The invites for the confirmed hours; "needs-email" when the service has no address to send to. */
export async function sendInvites(id: string, slots: string[], email: string | null): Promise<string | "needs-email"> {
  try {
    const answer = await apiJson<{ email?: unknown }>(calendar(id, "invites"), {
      method: "POST",
      json: { slots, timezone: browserTimeZone(), email },
    });
    return typeof answer?.email === "string" ? answer.email : (email ?? "");
  } catch (error) {
    if (error instanceof ApiError && error.status === 400 && error.message === "email_required") return "needs-email";
    throw error;
  }
}

export const DEFAULT_SESSION_TITLE = "Work on your orrivale";

const count = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** A preview in one sentence, then where it fits and what the sessions are called. */
export function previewSentence(preview: Pick<CalendarPreview, "per_week" | "minutes" | "weeks" | "title">): string {
  const perWeek = preview.per_week ?? 1;
  const minutes = preview.minutes ?? 60;
  const weeks = preview.weeks ?? 1;
  const often = perWeek === 1 ? "Once a week" : `${perWeek} times a week`;
  const length = `${minutes % 60 === 0 ? count(minutes / 60, "hour") : `${minutes} minutes`} at a time`;
  const span = weeks === 1 ? "for a week" : `for ${weeks} weeks`;
  return (
    `${[often, length, span].join(", ")}.` +
    ` Here is where that fits around what you already have on, ending before 10pm. Everything goes in as “${preview.title || DEFAULT_SESSION_TITLE}”.`
  );
}

export const bookedSentence = (created: number, title: string | undefined) =>
  `${created} ${created === 1 ? "session is" : "sessions are"} blocked out in Google Calendar as “${title || DEFAULT_SESSION_TITLE}”. Move them whenever you like - they are yours now.`;

// The availability grid: half-hour rows from 9:00 to 21:30, a column a day.

export const FIRST_SLOT_MINUTES = 9 * 60;
export const SLOT_ROWS = 26;

const pad = (n: number) => String(n).padStart(2, "0");

/** The slot's key: its local date and time as "YYYY-MM-DDTHH:MM". */
export function slotKey(day: Date, row: number): string {
  const minutes = FIRST_SLOT_MINUTES + row * 30;
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}T${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`;
}

export const rowLabel = (row: number) => {
  const minutes = FIRST_SLOT_MINUTES + row * 30;
  return `${Math.floor(minutes / 60)}:${pad(minutes % 60)}`;
};

/** The seven days of week `week` (0 first), the first starting today. */
export function weekDays(today: Date, week: number): Date[] {
  return Array.from(
    { length: 7 },
    (_, i) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + week * 7 + i),
  );
}

/**
 * The selection after dragging from slot (day0, row0) to (day1, row1): every slot of the
 * rectangle filled, or cleared when the drag started on a filled slot.
 */
export function dragSelection(
  base: ReadonlySet<string>,
  days: readonly Date[],
  from: { day: number; row: number },
  to: { day: number; row: number },
): Set<string> {
  const fill = !base.has(slotKey(days[from.day]!, from.row));
  const next = new Set(base);
  for (let d = Math.min(from.day, to.day); d <= Math.max(from.day, to.day); d += 1)
    for (let r = Math.min(from.row, to.row); r <= Math.max(from.row, to.row); r += 1) {
      const key = slotKey(days[d]!, r);
      if (fill) next.add(key);
      else next.delete(key);
    }
  return next;
}

/** How long the marked slots last, in the status line's words. */
export function markedDuration(slots: number): string {
  const minutes = slots * 30;
  if (minutes < 60) return `${count(minutes, "minute")} marked.`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return `${count(hours, "hour")}${rest ? ` ${count(rest, "minute")}` : ""} marked.`;
}
