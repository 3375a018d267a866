/**
 * The build question an app's maker may be asked while the assistant builds it: open for two
 * minutes (the asked member sees the time left before the recommended option is taken), then
 * taken by default; the asked member may still answer for ten minutes unless it was answered.
 */
export const QUESTION_OPEN_MS = 120_000;
export const QUESTION_LATE_MS = 600_000;

export interface BuildQuestion {
  id: string;
  question: string;
  options: string[];
  recommended: string | null;
  asked_of: string | null;
  asked_at: string | null;
  status: "open" | "answered" | "defaulted";
  answer: string | null;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

/** The question in a channel's content, read at the edge; null when there is none. */
export function readQuestion(value: unknown): BuildQuestion | null {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.question !== "string") return null;
  const status = value.status === "answered" || value.status === "defaulted" ? value.status : "open";
  return {
    id: value.id,
    question: value.question,
    options: Array.isArray(value.options) ? value.options.filter((o): o is string => typeof o === "string") : [],
    recommended: text(value.recommended),
    asked_of: text(value.asked_of),
    asked_at: text(value.asked_at),
    status,
    answer: text(value.answer),
  };
}

/** Minutes and two-digit seconds, rounded up to the second. */
export const timeLeft = (ms: number) => {
  const seconds = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
};

export interface QuestionView {
  /** The line under the question. */
  line: string;
  /** Whether the viewer may answer now. */
  canAnswer: boolean;
  /** Whether the line changes with time (a countdown to tick). */
  ticking: boolean;
}

export function questionView(
  q: BuildQuestion,
  {
    viewerId,
    now,
    assistant,
    nameOf,
  }: { viewerId: string; now: number; assistant: string; nameOf: (id: string) => string },
): QuestionView {
  const asked = q.asked_of !== null && q.asked_of === viewerId;
  const askedName = q.asked_of ? nameOf(q.asked_of) : "someone";
  const since = q.asked_at ? Date.parse(q.asked_at) : NaN;
  const age = Number.isFinite(since) ? now - since : 0;
  const option = q.recommended ?? q.options[0] ?? "";
  if (q.status === "answered")
    return { line: `${asked ? "You" : askedName} answered: ${q.answer ?? ""}`, canAnswer: false, ticking: false };
  if (q.status === "defaulted" || age >= QUESTION_OPEN_MS)
    return {
      line: `No answer, so ${assistant} went with ${q.answer ?? option}.`,
      canAnswer: asked && age < QUESTION_LATE_MS,
      ticking: asked && age < QUESTION_LATE_MS,
    };
  if (!asked) return { line: `Waiting for ${askedName} to answer.`, canAnswer: false, ticking: true };
  return {
    line: `${assistant} goes with ${option} in ${timeLeft(QUESTION_OPEN_MS - age)} if you don't answer.`,
    canAnswer: true,
    ticking: true,
  };
}
