/**
 * The guidance service's other requests: the summary of a finished task, the grounding hints of
 * the application in front (kept per application and site), the coach's checklist, and the coach
 * session kept in local storage. Only the checklist can fail its caller.
 */
import { apiFetch } from "../core/api";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { TurnStreamReader } from "../conversations/turn-stream";
import { contextBody, feedBody, type GuideContext } from "./guide-next";

function guidanceHeaders(userId: string): Record<string, string> {
  return { "X-User-ID": userId };
}

/** A one-line summary of a finished task; a fallback made from the goal when there is none. */
export async function guideSummary(goal: string, history: string[], userId: string): Promise<string> {
  const trimmed = goal.trim();
  const fallback = trimmed ? `I finished this: ${trimmed}` : "I finished that step.";
  try {
    const response = await apiFetch("/api/guide/summary", {
      method: "POST",
      json: { goal, history },
      headers: guidanceHeaders(userId),
      redirectOn401: false,
    });
    if (!response.ok) return fallback;
    const { summary } = (await response.json()) as { summary?: unknown };
    const text = typeof summary === "string" ? summary.trim() : "";
    return text || fallback;
  } catch {
    return fallback;
  }
}

export interface GuidePack {
  appKey: string | null;
  appLabel: string | null;
  groundingHints: Record<string, unknown>;
}

const EMPTY_PACK: GuidePack = { appKey: null, appLabel: null, groundingHints: {} };
const packs = new Map<string, GuidePack>();

function hostOf(url: string | null): string {
  if (!url) return "";
  try {
    return new URL(url).hostname;
  } catch {
    return "";
  }
}

/** Forgets every kept pack (tests). */
export function clearGuidePacks(): void {
  packs.clear();
}

/**
 * The grounding hints for the application in front (and its site), kept once the service gave
 * some; the empty pack without an application or site, or on any failure.
 */
export async function guidePack(context: GuideContext, userId?: string | null): Promise<GuidePack> {
  const { app, url, appVersion } = context.appContext;
  if (!app && !url) return EMPTY_PACK;
  const key = `${app ?? ""}|${hostOf(url)}`;
  const kept = packs.get(key);
  if (kept) return kept;
  const query = new URLSearchParams();
  if (app) query.set("app", app);
  if (url) query.set("url", url);
  if (appVersion) query.set("version", appVersion);
  try {
    const response = await apiFetch(`/api/guide/pack?${query.toString()}`, {
      headers: userId ? guidanceHeaders(userId) : {},
      redirectOn401: false,
    });
    if (!response.ok) return EMPTY_PACK;
    const body = (await response.json()) as Record<string, unknown>;
    const hints = body.grounding_hints;
    const pack: GuidePack = {
      appKey: typeof body.app_key === "string" ? body.app_key : null,
      appLabel: typeof body.app_label === "string" ? body.app_label : null,
      groundingHints:
        hints && typeof hints === "object" && !Array.isArray(hints) ? (hints as Record<string, unknown>) : {},
    };
    if (Object.keys(pack.groundingHints).length) packs.set(key, pack);
    return pack;
  } catch {
    return EMPTY_PACK;
  }
}

export const COACH_SESSION_KEY = "orrivale.coach.session.v1";
export const COACH_SESSION_MAX_AGE_MS = 1_800_000;

export interface CoachSession {
  goal: string;
  interpretation?: string;
  steps?: unknown[];
  options?: unknown[];
  sig?: number[];
  /** When it was saved (ms since the epoch). */
  at: number;
}

export function saveCoachSession(session: Omit<CoachSession, "at">, now = Date.now()): void {
  storageSet(COACH_SESSION_KEY, JSON.stringify({ ...session, at: now }));
}

/** The saved session; none when it does not parse, has no text goal or is over 30 minutes old. */
export function loadCoachSession(now = Date.now()): CoachSession | null {
  const text = storageGet(COACH_SESSION_KEY);
  if (!text) return null;
  let session: unknown;
  try {
    session = JSON.parse(text);
  } catch {
    return null;
  }
  if (!session || typeof session !== "object") return null;
  const { goal, at } = session as Record<string, unknown>;
  if (typeof goal !== "string") return null;
  if (typeof at !== "number" || !Number.isFinite(at) || now - at > COACH_SESSION_MAX_AGE_MS) return null;
  return session as CoachSession;
}

export function clearCoachSession(): void {
  storageRemove(COACH_SESSION_KEY);
}

export interface CoachStep {
  id: string;
  title: string;
}

export interface CoachChecklist {
  interpretation: string;
  steps: unknown[];
}

/**
 * Reads a checklist stream: the service's reading of the goal and each step as they come, then
 * the final checklist. Events that are not JSON objects are skipped; line ends may be CR LF.
 */
export class CoachStepsReader {
  private result: CoachChecklist = { interpretation: "", steps: [] };
  private readonly reader: TurnStreamReader;

  constructor(onInterpretation: (text: string) => void, onStep: (step: CoachStep) => void) {
    this.reader = new TurnStreamReader((event) => {
      if (event.type === "interpretation" && typeof event.interpretation === "string") {
        onInterpretation(event.interpretation);
      } else if (event.type === "step" && event.id != null && event.title != null) {
        onStep({ id: String(event.id), title: String(event.title) });
      } else if (event.type === "final") {
        this.result = {
          interpretation: typeof event.interpretation === "string" ? event.interpretation : "",
          steps: Array.isArray(event.steps) ? event.steps : [],
        };
      }
    });
  }

  push(chunk: Uint8Array | string): void {
    this.reader.push(chunk);
  }

  end(): CoachChecklist {
    this.reader.end();
    return this.result;
  }
}

/** The checklist for a goal, streamed; throws "coach steps error: " and the status when refused. */
export async function coachSteps(
  goal: string,
  context: GuideContext,
  userId: string,
  sessionId: string,
  onInterpretation: (text: string) => void,
  onStep: (step: CoachStep) => void,
): Promise<CoachChecklist> {
  const response = await apiFetch("/api/guide/coach/steps", {
    method: "POST",
    json: { goal, session_id: sessionId, ...contextBody(context) },
    headers: guidanceHeaders(userId),
    redirectOn401: false,
  });
  if (!response.ok) throw new Error(`coach steps error: ${response.status}`);
  const reader = new CoachStepsReader(onInterpretation, onStep);
  await feedBody(response, (chunk) => reader.push(chunk));
  return reader.end();
}
