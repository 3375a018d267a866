/**
 * One turn of the step-by-step guide: the screen and the goal go to the service, the next step
 * streams back as server-sent events, and the turn ends with the service's final decision.
 */
import { apiFetch } from "../core/api";
import { TurnStreamReader, type TurnEvent } from "../conversations/turn-stream";
import { normalizeRegion, type Region } from "./region";

export const GUIDE_NEXT_TIMEOUT_MS = 45_000;

export interface GuideScreen {
  /** JPEG as Base64, without a data-URL prefix. */
  b64: string;
  width: number;
  height: number;
  index: number;
  isCursorDisplay: boolean;
}

export interface AppContext {
  app: string | null;
  windowTitle: string | null;
  url: string | null;
  tabTitle: string | null;
  appVersion: string | null;
  appState: unknown;
  runningApps: string[];
}

/** The screen and its surroundings, as one guidance turn sends them. */
export interface GuideContext {
  screens: GuideScreen[];
  cursor: { x: number; y: number } | null;
  display: { width: number; height: number } | null;
  installedApps: string[];
  appContext: AppContext;
}

export interface GuideNextRequest {
  goal: string;
  context: GuideContext;
  currentInstruction: string | null;
  history: string[];
  userId: string;
  plan: unknown;
  forceAdvance?: boolean;
  afterChore?: string;
  sessionId?: string;
  actedOnTarget?: boolean;
  coach?: boolean;
  correction?: string;
  background?: string;
}

export type GuideAction = Record<string, unknown> & { kind?: unknown };

/** The final event of a turn. */
export interface GuideDecision {
  instruction: string;
  why: string;
  done: boolean;
  region: Region | null;
  target: unknown;
  targetLabel: string | null;
  plan: unknown;
  diverged: boolean;
  action: GuideAction | null;
  nextInstruction: string | null;
  nextDone: boolean;
  nextTargetLabel: string | null;
  nextRegion: Region | null;
}

/** The context's screen as the service takes it: the cursor display's, else the first. */
export function screensOf(context: GuideContext): Record<string, unknown>[] {
  const screen = context.screens.find((s) => s.isCursorDisplay) ?? context.screens[0];
  if (!screen) return [];
  return [
    { index: screen.index, base64: screen.b64, width: screen.width, height: screen.height, is_cursor_display: true },
  ];
}

/** The context as every guidance request sends it, running applications aside. */
export function contextBody(context: GuideContext): Record<string, unknown> {
  return {
    screens: screensOf(context),
    cursor_x: context.cursor?.x ?? null,
    cursor_y: context.cursor?.y ?? null,
    display_width: context.display ? Math.round(context.display.width) : null,
    display_height: context.display ? Math.round(context.display.height) : null,
    installed_apps: context.installedApps,
    active_app: context.appContext.app,
    active_window_title: context.appContext.windowTitle,
    active_url: context.appContext.url,
    active_tab_title: context.appContext.tabTitle,
    active_app_version: context.appContext.appVersion,
    app_state: context.appContext.appState,
  };
}

export function guideNextBody(request: GuideNextRequest): Record<string, unknown> {
  return {
    goal: request.goal,
    ...contextBody(request.context),
    running_apps: request.context.appContext.runningApps,
    session_id: request.sessionId ?? "",
    current_instruction: request.currentInstruction,
    history: request.history,
    force_advance: request.forceAdvance ?? false,
    acted_on_target: request.actedOnTarget ?? false,
    plan: request.plan,
    after_chore: request.afterChore ?? "",
    coach: request.coach ?? false,
    correction: request.correction ?? "",
    background: request.background ?? "",
  };
}

const textOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

/** The decision a "final" event carries; throws "Invalid guidance decision" for a malformed one. */
export function decisionOf(event: TurnEvent): GuideDecision {
  const { instruction, done } = event;
  if (typeof instruction !== "string" || typeof done !== "boolean") throw new Error("Invalid guidance decision");
  const action = event.action && typeof event.action === "object" ? (event.action as GuideAction) : null;
  const settled = done || action !== null;
  return {
    instruction,
    why: typeof event.why === "string" ? event.why : "",
    done,
    region: settled ? null : (normalizeRegion(event.region) ?? null),
    target: event.target ?? null,
    targetLabel: textOrNull(event.target_label),
    plan: event.plan ?? null,
    diverged: event.diverged === true,
    action: done ? null : action,
    nextInstruction: settled ? null : textOrNull(event.next_instruction),
    nextDone: !settled && event.next_done === true,
    nextTargetLabel: settled ? null : textOrNull(event.next_target_label),
    nextRegion: settled ? null : (normalizeRegion(event.next_region) ?? null),
  };
}

/**
 * Reads a turn's events (fed as text or bytes) into its decision, calling back with the step's
 * text as it streams and with each region the service shows.
 */
export class GuidanceReader {
  private decision: GuideDecision | null = null;
  private readonly reader: TurnStreamReader;

  constructor(
    onInstruction: (text: string) => void,
    private readonly onRegion: (region: Region | null) => void,
  ) {
    this.reader = new TurnStreamReader(
      (event) => {
        if (event.error === true) throw new Error("Pelloch guidance is unavailable");
        if (event.type === "instruction" && typeof event.instruction === "string") onInstruction(event.instruction);
        else if (event.type === "region") this.onRegion(normalizeRegion(event.region) ?? null);
        else if (event.type === "final") {
          this.decision = decisionOf(event);
          this.onRegion(this.decision.region);
        }
      },
      (_text, error) => {
        throw error ?? new Error("Invalid guidance event");
      },
    );
  }

  push(chunk: Uint8Array | string): void {
    this.reader.push(chunk);
  }

  /** The stream ended: the last event, then the decision. */
  end(): GuideDecision {
    this.reader.end();
    if (!this.decision) throw new Error("Guidance stream ended before its final decision");
    return this.decision;
  }
}

/**
 * Hands the answer's body to `push` chunk by chunk (or whole, when the body cannot be streamed);
 * the body's reader is cancelled and released however the reading ends.
 */
export async function feedBody(response: Response, push: (chunk: Uint8Array | string) => void): Promise<void> {
  if (!response.body) {
    push(await response.text());
    return;
  }
  const source = response.body.getReader();
  try {
    for (;;) {
      const { done, value } = await source.read();
      if (done) break;
      push(value);
    }
  } finally {
    void source.cancel().catch(() => {});
    source.releaseLock();
  }
}

/** One guidance turn. Throws on any failure, after giving the region callback null. */
export async function guideNext(
  request: GuideNextRequest,
  onInstruction: (text: string) => void,
  onRegion: (region: Region | null) => void,
): Promise<GuideDecision> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, GUIDE_NEXT_TIMEOUT_MS);
  try {
    const response = await apiFetch("/api/guide/next", {
      method: "POST",
      json: guideNextBody(request),
      headers: { "X-User-ID": request.userId },
      redirectOn401: false,
      signal: controller.signal,
    });
    if (!response.ok) throw new Error(`next error: ${response.status}`);
    const reader = new GuidanceReader(onInstruction, onRegion);
    await feedBody(response, (chunk) => reader.push(chunk));
    return reader.end();
  } catch (error) {
    onRegion(null);
    if (timedOut) throw new Error(`next timed out after ${GUIDE_NEXT_TIMEOUT_MS}ms`, { cause: error });
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
