/**
 * The guidance service's other requests: the plan for a goal, the summary of a finished task, the
 * grounding hints of the application in front (kept per application and site), the coach's
 * checklist, help options and progress, and the coach session kept in local storage. Only the
 * checklist can fail its caller.
 */
import { apiFetch } from "../core/api";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { TurnStreamReader } from "../conversations/turn-stream";
import { contextBody, feedBody, screensOf, type GuideContext } from "./guide-next";
import { COACH_SESSION_KEY } from "../keys/storage-keys";

function guidanceHeaders(userId: string): Record<string, string> {
  return { "X-User-ID": userId };
}

/** A POST of the guidance family whose JSON answer is read; undefined on any failure. */
async function postForJson(
  path: string,
  body: Record<string, unknown>,
  userId: string,
  signal?: AbortSignal,
): Promise<Record<string, unknown> | undefined> {
  try {
    const response = await apiFetch(path, {
      method: "POST",
      json: body,
      headers: guidanceHeaders(userId),
      redirectOn401: false,
      signal,
    });
    if (!response.ok) return undefined;
    const answer: unknown = await response.json();
    return answer && typeof answer === "object" && !Array.isArray(answer)
      ? (answer as Record<string, unknown>)
      : undefined;
  } catch {
    return undefined;
  }
}

/** A one-line summary of a finished task; a fallback made from the goal when there is none. */
export async function guideSummary(goal: string, history: string[], userId: string): Promise<string> {
  const trimmed = goal.trim();
  const fallback = trimmed ? `I finished this: ${trimmed}` : "I finished that step.";
  const answer = await postForJson("/api/guide/summary", { goal, history }, userId);
  const summary = typeof answer?.summary === "string" ? answer.summary.trim() : "";
  return summary || fallback;
}

export interface GuidePack {
  appKey: string | null;
  appLabel: string | null;
  groundingHints: Record<string, unknown>;
}

const EMPTY_PACK: GuidePack = { appKey: null, appLabel: null, groundingHints: {} };
const packs = new Map<string, GuidePack>();

/** The URL's host name, empty without a readable URL (the pack cache's key). */
export function hostOf(url: string | null): string {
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

export const GUIDE_PLAN_TIMEOUT_MS = 120_000;

/**
 * The plan for a goal; `reference` is a second context the caller passes for a goal that points
 * at the screen. Null on any failure, or after 120 seconds.
 */
export async function guidePlan(
  goal: string,
  background: string,
  context: GuideContext,
  reference: GuideContext | null,
  userId: string,
  sessionId: string,
): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), GUIDE_PLAN_TIMEOUT_MS);
  const { app, windowTitle, url, tabTitle, appVersion, runningApps } = context.appContext;
  try {
    const answer = await postForJson(
      "/api/guide/plan",
      {
        goal,
        screens: screensOf(context),
        installed_apps: context.installedApps,
        running_apps: runningApps,
        active_app: app,
        active_window_title: windowTitle,
        active_url: url,
        active_tab_title: tabTitle,
        active_app_version: appVersion,
        session_id: sessionId,
        background,
        reference_screens: reference ? screensOf(reference) : [],
      },
      userId,
      controller.signal,
    );
    return answer?.plan ?? null;
  } finally {
    clearTimeout(timer);
  }
}

export interface CoachOption {
  id: unknown;
  label: unknown;
  goal: unknown;
}

const optionsOf = (answer: Record<string, unknown> | undefined): CoachOption[] =>
  Array.isArray(answer?.options) ? (answer.options as CoachOption[]) : [];

/** Help options for the checklist's current step; none on any failure. */
export async function coachHelpOptions(
  goal: string,
  steps: unknown[],
  currentStepId: string | null | undefined,
  context: GuideContext,
  userId: string,
  sessionId: string,
): Promise<CoachOption[]> {
  return optionsOf(
    await postForJson(
      "/api/guide/coach/help-options",
      { goal, steps, current_step_id: currentStepId ?? null, session_id: sessionId, ...contextBody(context) },
      userId,
    ),
  );
}

/** Help options without a checklist; none on any failure. */
export async function coachPredict(context: GuideContext, userId: string, sessionId: string): Promise<CoachOption[]> {
  return optionsOf(
    await postForJson("/api/guide/coach/predict", { session_id: sessionId, ...contextBody(context) }, userId),
  );
}

/** The ids of the steps the screen shows done (the strings among them); null on any failure. */
export async function coachProgress(
  goal: string,
  steps: unknown[],
  doneIds: string[],
  context: GuideContext,
  userId: string,
  sessionId: string,
): Promise<string[] | null> {
  const answer = await postForJson(
    "/api/guide/coach/progress",
    { goal, steps, done_ids: doneIds, session_id: sessionId, ...contextBody(context) },
    userId,
  );
  if (!answer || !Array.isArray(answer.done_ids)) return null;
  return answer.done_ids.filter((id): id is string => typeof id === "string");
}
