/**
 * A meeting the assistant drafted for the user's calendar: read, edited, and applied only on the
 * user's word. Times are shown and edited as wall-clock times in the draft's own time zone.
 */
import { apiJson } from "../core/api";
import { apiPath } from "../core/api-path";
import { serviceUrl } from "../core/links";
import { isRecord } from "../shared/json-record";

export interface MeetingContent {
  title: string;
  start: string;
  end: string;
  timezone: string;
  location: string;
  description: string;
  attendees: string[];
}

export interface MeetingDraft {
  id: string;
  version: number;
  status: string;
  account_email: string;
  content: MeetingContent;
  before: { title: string; start: string } | null;
  /** The event's page, only as a secure web address. */
  resultUrl: string | null;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function parseMeetingDraft(raw: unknown): MeetingDraft | null {
  if (!isRecord(raw) || !text(raw.id)) return null;
  const content = isRecord(raw.content) ? raw.content : {};
  const before = isRecord(raw.before) ? raw.before : null;
  const beforeStart = before && isRecord(before.start) ? text(before.start.dateTime) || text(before.start.date) : "";
  return {
    id: text(raw.id),
    version: typeof raw.version === "number" ? raw.version : 0,
    status: text(raw.status) || "draft",
    account_email: text(raw.account_email),
    content: {
      title: text(content.title),
      start: text(content.start),
      end: text(content.end),
      timezone: text(content.timezone) || "UTC",
      location: text(content.location),
      description: text(content.description),
      attendees: Array.isArray(content.attendees)
        ? content.attendees.filter((a): a is string => typeof a === "string" && a.trim() !== "")
        : [],
    },
    before: before ? { title: text(before.title), start: beforeStart } : null,
    resultUrl: isRecord(raw.result) ? serviceUrl(raw.result.url) : null,
  };
}

/** "draft" and "failed" are settled; anything but "applied" besides them is unconfirmed. */
export const isUnconfirmed = (status: string) => status !== "draft" && status !== "failed" && status !== "applied";

function validZone(zone: string): string {
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return zone;
  } catch {
    return "UTC";
  }
}

/** A stored time in the long date and short time form of the user's locale, in the draft's zone. */
export function meetingTime(value: string, zone: string, locale?: string): string {
  const at = Date.parse(value);
  if (!Number.isFinite(at)) return value;
  return new Intl.DateTimeFormat(locale, { dateStyle: "long", timeStyle: "short", timeZone: validZone(zone) }).format(
    at,
  );
}

/** The wall-clock time ("YYYY-MM-DDTHH:MM") of an instant in a zone. */
export function wallTime(value: string, zone: string): string {
  const at = Date.parse(value);
  if (!Number.isFinite(at)) return "";
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-GB", {
      timeZone: validZone(zone),
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
    })
      .formatToParts(at)
      .map((p) => [p.type, p.value]),
  );
  return `${parts.year}-${parts.month}-${parts.day}T${parts.hour}:${parts.minute}`;
}

/** The instant (ISO text) a wall-clock time in a zone stands for. */
export function fromWallTime(wall: string, zone: string): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(wall);
  if (!match) return null;
  const [, y, mo, d, h, mi] = match.map(Number) as number[];
  const asUtc = Date.UTC(y!, mo! - 1, d!, h!, mi!);
  // The zone's offset at that moment, found from how the guess reads there; twice for the days
  // the offset changes.
  let at = asUtc;
  for (let i = 0; i < 2; i++) {
    const shown = Date.parse(`${wallTime(new Date(at).toISOString(), zone)}:00Z`);
    at = asUtc - (shown - at);
  }
  return new Date(at).toISOString();
}

export const splitGuests = (value: string) =>
  value
    .split(",")
    .map((g) => g.trim())
    .filter(Boolean);

const path = (id: string) => `/api/pelloch/calendar${apiPath`/drafts/${id}`}`;

async function draftFrom(answer: unknown): Promise<MeetingDraft> {
  const draft = parseMeetingDraft(answer);
  if (!draft) throw new Error("The service did not answer with a meeting draft.");
  return draft;
}

export const loadMeetingDraft = async (id: string, signal?: AbortSignal) =>
  draftFrom(await apiJson(path(id), { signal, redirectOn401: false }));

export const saveMeetingDraft = async (draft: MeetingDraft, content: MeetingContent) =>
  draftFrom(
    await apiJson(path(draft.id), { method: "PUT", json: { version: draft.version, content }, redirectOn401: false }),
  );

export const applyMeetingDraft = async (draft: MeetingDraft) =>
  draftFrom(
    await apiJson(`${path(draft.id)}/apply`, {
      method: "POST",
      json: { version: draft.version, confirm: true },
      redirectOn401: false,
    }),
  );
