// The programme's application path: the applicant shapes it by text message with the assistant
// and this page's reader follows it. Reads use the service client without the signed-out
// handling; the watcher reads again a while after each read ends, so reads never overlap.
import { ApiError, apiFetch, apiJson } from "../core/api";
import { apiPath } from "../core/api-path";

export const PATH_POLL_MS = 4_000;

export type PathPhase = "intro" | "shaping" | "ready";
export type StepKind = "decide" | "do" | "learn" | "review" | "plan";

export interface PathStep {
  title: string;
  type: StepKind | null;
  time: string;
}

export interface ProgrammePath {
  phase: PathPhase;
  goal: string;
  steps: PathStep[];
  submitted: boolean;
  headline: string;
  read: string;
  signals: string[];
  /** The applicant's name as the conversation gave it. */
  name: string;
  /** The phone number the applicant texts from. */
  phone: string;
}

export const STEP_KIND_LABEL: Record<StepKind, string> = {
  decide: "Decide",
  do: "Do",
  learn: "Learn",
  review: "Review",
  plan: "Plan",
};

const text = (v: unknown) => (typeof v === "string" ? v : "");
const KINDS = new Set<string>(Object.keys(STEP_KIND_LABEL));
const PHASES = new Set<string>(["intro", "shaping", "ready"]);

export function parseProgrammePath(raw: unknown): ProgrammePath {
  const r = (raw ?? {}) as Record<string, unknown>;
  const steps = Array.isArray(r.steps) ? r.steps : [];
  return {
    phase: PHASES.has(text(r.phase)) ? (r.phase as PathPhase) : "intro",
    goal: text(r.goal),
    steps: steps.map((s) => {
      const step = (s ?? {}) as Record<string, unknown>;
      return {
        title: text(step.title),
        type: KINDS.has(text(step.type)) ? (step.type as StepKind) : null,
        time: text(step.time),
      };
    }),
    submitted: r.submitted === true,
    headline: text(r.headline),
    read: text(r.read),
    signals: Array.isArray(r.signals) ? r.signals.filter((s): s is string => typeof s === "string") : [],
    name: text(r.name),
    phone: text(r.phone),
  };
}

export async function fetchProgrammePath(token: string): Promise<ProgrammePath> {
  return parseProgrammePath(await apiJson(apiPath`/api/brevanto/path/${token}`, { redirectOn401: false }));
}

/** A submit failure's words: the status when there was an answer. */
export async function submitProgrammePath(token: string, name: string, email: string): Promise<string | null> {
  try {
    const response = await apiFetch(apiPath`/api/brevanto/path/${token}/submit`, {
      method: "POST",
      json: { name, email },
      redirectOn401: false,
    });
    return response.ok ? null : `Couldn't submit (${response.status}). Try again.`;
  } catch {
    return "Couldn't submit. Try again.";
  }
}

/**
 * Links the path to the account just made for `email`; the request carries that account's
 * session when the sign-up gave one. Throws the page's words on a refusal.
 */
export async function linkProgrammePathAccount(token: string, email: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/brevanto/path/${token}/account`, {
    method: "POST",
    json: { email },
    redirectOn401: false,
  });
  if (!response.ok) throw new Error(`Failed to link account (${response.status}).`);
}

export type PathView =
  { state: "loading" } | { state: "unreachable" } | { state: "inactive" } | { state: "shown"; path: ProgrammePath };

/**
 * Reads the path now and again `PATH_POLL_MS` after each read ends, reporting each view; a 404
 * ends the watch. Failures before the first success report "unreachable", later ones keep the
 * last path. Returns the stop function.
 */
export function watchProgrammePath(
  token: string,
  report: (view: PathView) => void,
  read: (token: string) => Promise<ProgrammePath> = fetchProgrammePath,
): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let shown = false;
  const once = async () => {
    try {
      const path = await read(token);
      if (stopped) return;
      shown = true;
      report({ state: "shown", path });
    } catch (error) {
      if (stopped) return;
      if (error instanceof ApiError && error.status === 404) {
        stopped = true;
        report({ state: "inactive" });
        return;
      }
      if (!shown) report({ state: "unreachable" });
    }
    if (!stopped) timer = setTimeout(() => void once(), PATH_POLL_MS);
  };
  void once();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

/** An address with text, one "@", text, a dot and text, and no blanks. */
export const isSubmittableEmail = (email: string) => /^[^\s@]+@[^\s@.][^\s@]*\.[^\s@]+$/.test(email);
