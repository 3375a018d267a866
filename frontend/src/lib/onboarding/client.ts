// The onboarding session's calls, and which session this browser is in. The session exists
// before the account does, so the calls made before sign-in never run the signed-out handling.
import { apiJson } from "../core/api";
import { apiPath } from "../core/api-path";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { ONBOARDING_SESSION_KEY } from "../keys/storage-keys";
import { streamTurn, type TurnEvent } from "../conversations/turn-stream";

export const ONBOARDING_DRAFT_KEY = "orrivale.onboarding.draft";
export const ONBOARDING_STAGE_KEY = "orrivale.onboarding.stage";
export const INTRO_RESUME_KEY = "orrivale.onboarding.introResume";

export type PlanStatus = "none" | "generating" | "ready" | "failed";

export interface OnboardingMessage {
  id: number;
  role: "user" | "pelloch";
  text: string;
}

export interface PlanStep {
  id: string;
  title: string;
  kind: "learn" | "practice" | "build";
  user_added?: boolean;
}

export interface OnboardingPlan {
  kind: "path" | "pursuit";
  timing: { span?: string; length?: string; per_week?: string };
  steps: PlanStep[];
  topics?: unknown;
  depth?: unknown;
  source_urls?: unknown;
  style_mix?: unknown;
}

export interface OnboardingSession {
  session_id: string;
  stage: string;
  messages: OnboardingMessage[];
  placeholder?: string;
  show_auth?: boolean;
  plan: OnboardingPlan | null;
  plan_status: PlanStatus;
  user_name?: string;
  orrivale?: string;
}

const before = { redirectOn401: false } as const;
const session = (id: string) => apiPath`/api/onboarding/sessions/${id}`;

export const storedOnboardingId = () => storageGet(ONBOARDING_SESSION_KEY);
export const forgetOnboardingId = () => storageRemove(ONBOARDING_SESSION_KEY);
export const setOnboardingStage = (stage: string) => storageSet(ONBOARDING_STAGE_KEY, stage);

export async function startOnboarding(): Promise<OnboardingSession> {
  const answer = (await apiJson<OnboardingSession>("/api/onboarding/sessions", { method: "POST", ...before }))!;
  storageSet(ONBOARDING_SESSION_KEY, answer.session_id);
  return answer;
}

export async function loadOnboarding(id: string): Promise<OnboardingSession> {
  return (await apiJson<OnboardingSession>(session(id), before))!;
}

/**
 * The session to go on with: the stored one while it still loads and no account has claimed it,
 * else a new one. A claimed session belongs to the account that took it over and is never
 * resumed as a newcomer's.
 */
export async function ensureOnboarding(): Promise<string> {
  const stored = storedOnboardingId();
  if (stored) {
    try {
      const current = await loadOnboarding(stored);
      if (current.stage !== "claimed") return stored;
    } catch {
      /* gone or unreadable: start over */
    }
  }
  return (await startOnboarding()).session_id;
}

export async function saveIdentity(id: string, identity: { name: string; username: string; phone?: string }) {
  await apiJson(`${session(id)}/identity`, { method: "PUT", json: identity, ...before });
}

export async function claimOnboarding(id: string): Promise<void> {
  await apiJson(`${session(id)}/claim`, { method: "POST" });
}

export async function sendOnboardingMessage(id: string, text: string, claimed: boolean): Promise<OnboardingSession> {
  return (await apiJson<OnboardingSession>(`${session(id)}/${claimed ? "review-messages" : "messages"}`, {
    method: "POST",
    json: { text },
    ...(claimed ? {} : before),
  }))!;
}

export async function refinePlan(id: string, text: string): Promise<{ plan: OnboardingPlan; reply: string }> {
  return (await apiJson<{ plan: OnboardingPlan; reply: string }>(`${session(id)}/plan/refine`, {
    method: "POST",
    json: { text },
  }))!;
}

export async function addPlanStep(id: string, title: string, afterId: string | null): Promise<OnboardingPlan> {
  const answer = await apiJson<{ plan: OnboardingPlan }>(`${session(id)}/plan/steps`, {
    method: "POST",
    json: { title, after_id: afterId },
    ...before,
  });
  return answer!.plan;
}

export async function finalizeOnboarding(id: string): Promise<{ into_space: boolean }> {
  return (
    (await apiJson<{ into_space: boolean }>(`${session(id)}/finalize`, { method: "POST" })) ?? { into_space: false }
  );
}

/** How the intro chat's stream ended: the intro is collected, or the newcomer asked for a call. */
export interface IntroChatEnd {
  introComplete: boolean;
  callRequested: boolean;
}

/**
 * One intro-chat turn: the reply's text arrives through `onText`; the stream's last event
 * `{done, intro_complete, call_requested}` says how the chat goes on. A streamed error throws.
 */
export async function introChat(
  id: string,
  turn: { name: string; messages: { role: "user" | "pelloch"; text: string }[] },
  onText: (text: string) => void,
): Promise<IntroChatEnd> {
  const end: IntroChatEnd = { introComplete: false, callRequested: false };
  let failure: unknown = null;
  await streamTurn(turn, {
    endpoint: `${session(id)}/intro-chat`,
    redirectOn401: false,
    onEvent: (event: TurnEvent) => {
      if (event.type === "text" && typeof event.content === "string") onText(event.content);
      else if (event.type === undefined && "error" in event) failure = event.error;
      else if (event.type === undefined && "done" in event) {
        end.introComplete = event.intro_complete === true;
        end.callRequested = event.call_requested === true;
      }
    },
  });
  if (failure !== null) throw new Error(typeof failure === "string" ? failure : "The intro chat failed.");
  return end;
}

/** The intro call's details: the voice connection's token record (`webrtc_url`, `client_secret`, `model`). */
export async function startIntroCall(id: string, name: string): Promise<unknown> {
  return apiJson(`${session(id)}/intro-call`, { method: "POST", json: { name }, ...before });
}

export async function completeIntroCall(id: string, outcome: Record<string, unknown>): Promise<void> {
  await apiJson(`${session(id)}/intro-call/complete`, { method: "POST", json: outcome, ...before });
}

/** What the newcomer said on the call, for the profile being drafted; fire and forget. */
export function observeProfile(id: string, said: string): void {
  if (!said.trim()) return;
  void apiJson(`${session(id)}/profile-seed/observe`, {
    method: "POST",
    json: { said: said.slice(0, 2_000) },
    ...before,
  }).catch(() => undefined);
}

/** Where the intro resumes after a reload: a JSON object with a text `step`, else none. */
export function introResumeStep(): string | null {
  try {
    const value = JSON.parse(storageGet(INTRO_RESUME_KEY) ?? "null") as unknown;
    const step = (value as { step?: unknown } | null)?.step;
    return typeof step === "string" ? step : null;
  } catch {
    return null;
  }
}

export const setIntroResume = (step: string) => storageSet(INTRO_RESUME_KEY, JSON.stringify({ step }));
export const forgetIntroResume = () => storageRemove(INTRO_RESUME_KEY);
