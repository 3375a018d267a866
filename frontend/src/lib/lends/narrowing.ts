/**
 * A member's own lends (the apps they let a group's coach use) and the one rule for editing them:
 * a lend can only be narrowed. The form starts from the lend as it stands; `planLendEdit` checks
 * it and gives the one request to make (a PATCH carrying only what changed, or a DELETE when
 * every job is dropped), or the refusal to show.
 */

export interface LendPlace {
  id: string;
  label: string;
}

export interface OwnLend {
  community_id: string;
  app: string;
  app_name?: string | null;
  logo?: string | null;
  tools: string[];
  places: LendPlace[];
  /** Input name → the values the coach may use. */
  inputs: Record<string, string[]>;
  for_whom: "group" | "lender";
  /** ISO time, or null for no end. */
  until: string | null;
  jobs: Array<{ id: string; title?: string }>;
  /** The group's name and the recent uses, as the Settings list reads them. */
  group?: string;
  uses?: LendUseRecord[];
}

/** One recent use of a lend: the tool, its input, how it went ("ran", "asked", "failed"). */
export interface LendUseRecord {
  tool: string;
  tool_input?: Record<string, unknown> | null;
  outcome: string;
  created_at: string;
}

/** What the narrowing form holds. `untilDay` is "YYYY-MM-DD", "" when asked for but not picked, null for no change. */
export interface LendDraft {
  tools: string[];
  places: string[];
  inputs: Record<string, string[]>;
  forWhom: "group" | "lender";
  untilDay: string | null;
  dropJobs: string[];
}

export interface LendPatch {
  tools?: string[];
  places?: string[];
  inputs?: Record<string, string[]>;
  for_whom?: "lender";
  until?: string;
  drop_jobs?: string[];
}

export type LendEdit =
  { kind: "none" } | { kind: "refused"; reason: string } | { kind: "patch"; patch: LendPatch } | { kind: "take-back" };

export const KEEP_ONE_ACTION = "Keep at least one action.";
export const KEEP_ONE_PLACE = "Keep at least one place.";
export const PICK_END_DAY = "Pick a day for it to end.";
export const END_FROM_TODAY = "Pick a day from today on.";
export const ONLY_NARROWER = "A lend can only be narrowed.";

export const keepOneInput = (name: string) => `Keep at least one ${name.replace(/_/g, " ")}.`;

/** The form for a lend as it stands. */
export function draftOf(lend: OwnLend): LendDraft {
  return {
    tools: [...lend.tools],
    places: lend.places.map((p) => p.id),
    inputs: Object.fromEntries(Object.entries(lend.inputs).map(([k, v]) => [k, [...v]])),
    forWhom: lend.for_whom,
    untilDay: null,
    dropJobs: [],
  };
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "YYYY-MM-DD" of a time in local time. */
export function localDay(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** A local day "YYYY-MM-DD" at 23:59:59 local time, with that moment's offset ("…T23:59:59+01:00"). */
export function endOfLocalDay(day: string): string {
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  const at = new Date(y, m - 1, d, 23, 59, 59);
  const offset = -at.getTimezoneOffset();
  const sign = offset >= 0 ? "+" : "-";
  const abs = Math.abs(offset);
  return `${day}T23:59:59${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

const isDay = (day: string) => /^\d{4}-\d{2}-\d{2}$/.test(day) && !Number.isNaN(Date.parse(`${day}T00:00:00`));
const sameSet = (a: string[], b: string[]) => a.length === b.length && a.every((x) => b.includes(x));
const within = (values: string[], allowed: string[]) => values.every((v) => allowed.includes(v));

/** Checks a draft against its lend and gives the request it makes (`now` names today). */
export function planLendEdit(lend: OwnLend, draft: LendDraft, now: Date): LendEdit {
  const jobIds = lend.jobs.map((j) => j.id);
  const dropped = draft.dropJobs.filter((id) => jobIds.includes(id));
  if (jobIds.length > 0 && dropped.length === jobIds.length) return { kind: "take-back" };

  const patch: LendPatch = {};
  if (!within(draft.tools, lend.tools)) return { kind: "refused", reason: ONLY_NARROWER };
  if (draft.tools.length === 0) return { kind: "refused", reason: KEEP_ONE_ACTION };
  if (!sameSet(draft.tools, lend.tools)) patch.tools = lend.tools.filter((t) => draft.tools.includes(t));

  const placeIds = lend.places.map((p) => p.id);
  if (!within(draft.places, placeIds)) return { kind: "refused", reason: ONLY_NARROWER };
  if (placeIds.length > 0 && draft.places.length === 0) return { kind: "refused", reason: KEEP_ONE_PLACE };
  if (!sameSet(draft.places, placeIds)) patch.places = placeIds.filter((id) => draft.places.includes(id));

  const inputs: Record<string, string[]> = {};
  for (const [name, values] of Object.entries(draft.inputs)) {
    const allowed = lend.inputs[name];
    if (!allowed || !within(values, allowed)) return { kind: "refused", reason: ONLY_NARROWER };
    if (values.length === 0) return { kind: "refused", reason: keepOneInput(name) };
    if (!sameSet(values, allowed)) inputs[name] = allowed.filter((v) => values.includes(v));
  }
  if (Object.keys(inputs).length > 0) patch.inputs = inputs;

  if (draft.forWhom !== lend.for_whom) {
    if (draft.forWhom !== "lender") return { kind: "refused", reason: ONLY_NARROWER };
    patch.for_whom = "lender";
  }

  if (draft.untilDay !== null) {
    if (!draft.untilDay || !isDay(draft.untilDay)) return { kind: "refused", reason: PICK_END_DAY };
    if (draft.untilDay < localDay(now)) return { kind: "refused", reason: END_FROM_TODAY };
    const until = endOfLocalDay(draft.untilDay);
    if (!lend.until || Date.parse(until) < Date.parse(lend.until)) patch.until = until;
  }

  if (dropped.length > 0) patch.drop_jobs = dropped;
  return Object.keys(patch).length === 0 ? { kind: "none" } : { kind: "patch", patch };
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const humanName = (name: string) => name.replace(/_/g, " ");

/** The lines that say where and with what the coach may use a lend. */
export function scopeLines(lend: OwnLend): string[] {
  const lines = lend.places.map((p) => `Only in ${p.label}`);
  for (const [name, values] of Object.entries(lend.inputs))
    if (values.length > 0) lines.push(`Only ${humanName(name)}: ${values.join(", ")}`);
  return lines.length > 0 ? lines : ["Anywhere in your account"];
}

/** "Until Mar 4", with the year when it is not this year; null for no end. */
export function untilLine(until: string | null, now: Date): string | null {
  if (!until) return null;
  const at = new Date(until);
  if (Number.isNaN(at.getTime())) return null;
  const year = at.getFullYear() === now.getFullYear() ? "" : `, ${at.getFullYear()}`;
  return `Until ${MONTHS[at.getMonth()]} ${at.getDate()}${year}`;
}

/** What a job's last run came to. */
export function outcomeText(outcome: string): string {
  if (outcome === "ran" || outcome === "done") return "Ran";
  if (outcome === "asked") return "Asked you";
  return "Failed";
}
