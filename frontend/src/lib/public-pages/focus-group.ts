// The focus-group sign-up: its availability grid, the checks made before sending and the
// reading of the service's answer.
import { confirmed, type FormAnswer } from "./forms";

export const FOCUS_GROUP_TIMEOUT_MS = 20_000;
export const FOCUS_GROUP_TIMEZONE = "America/Toronto";
export const SLOTS = ["Morning", "Afternoon", "Evening"] as const;
export const MAX_CHALLENGES = 3;

/** The session days, 6 to 18 October 2026, as ISO dates. */
export const FOCUS_GROUP_DAYS: readonly string[] = Array.from(
  { length: 13 },
  (_, i) => `2026-10-${String(6 + i).padStart(2, "0")}`,
);

/** The value a ticked cell sends: the ISO date, a colon and the slot in lower case. */
export const slotValue = (day: string, slot: (typeof SLOTS)[number]) => `${day}:${slot.toLowerCase()}`;

/** A random version-4 UUID; pages served over plain http (no secure context) have no randomUUID. */
export function newSubmissionId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export const AI_TOOLS_ASKED = new Set(["Regularly", "Sometimes", "Tried them"]);

export interface FocusGroupChoices {
  groupTypes: readonly string[];
  availability: readonly string[];
  challenges: readonly string[];
}

/** The first refusal of the checks made before sending, or null. */
export function focusGroupProblem(c: FocusGroupChoices): string | null {
  if (c.groupTypes.length === 0) return "Select at least one kind of group work.";
  if (c.availability.length === 0) return "Select at least one available time in the grid.";
  if (c.challenges.length > MAX_CHALLENGES) return "Choose up to three collaboration challenges.";
  return null;
}

export type FocusGroupOutcome = { kind: "success" } | { kind: "error"; message: string };

function firstDetailMessage(body: unknown): string | null {
  const detail = (body as { detail?: unknown } | null)?.detail;
  const first = Array.isArray(detail) ? (detail[0] as { msg?: unknown } | undefined) : undefined;
  if (typeof first?.msg !== "string" || first.msg.trim() === "") return null;
  return first.msg.replace(/^Value error, /, "");
}

export function readFocusGroupAnswer(answer: FormAnswer): FocusGroupOutcome {
  if (answer.kind !== "answered")
    return {
      kind: "error",
      message: "We couldn't reach the signup service. Your answers are still here; please try again.",
    };
  if (answer.status === 422)
    return { kind: "error", message: firstDetailMessage(answer.body) ?? "Please check your answers and try again." };
  if (answer.status === 429) return { kind: "error", message: "Too many signups today. Please try again tomorrow." };
  if (!answer.ok)
    return {
      kind: "error",
      message: "Your signup couldn't be saved. Your answers are still here; please try again.",
    };
  if (!confirmed(answer)) return { kind: "error", message: "Your signup couldn't be confirmed. Please try again." };
  return { kind: "success" };
}
