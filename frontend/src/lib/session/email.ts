/** E-mail sign-up, sign-in and password reset. */
import { apiFetch } from "../core/api";
import { appOrigin } from "../core/config";
import { storageSet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { adoptSession } from "./adopt";
import { inviteUsedText } from "./oauth";
import { errorTextOf, formattedDetailOf } from "./service-errors";
import type { EmailAuthResult, UserSummary } from "./types";

/** Addresses of the synthetic load tests, which sign up through their own route. */
const SYNTHETIC_ADDRESS = /^orrivale-loadtest\+[0-9a-f]{16}-[0-9]{1,5}@loadtest\.orrivale\.invalid$/i;

interface AuthAnswer {
  id?: string | number;
  session_token?: string | null;
  needs_verification?: boolean;
  provider?: string;
  email?: string;
  name?: string;
  auth_user_id?: string | null;
  points?: number;
  has_app_access?: boolean;
  requires_app_access?: boolean;
}

function summaryOf(answer: AuthAnswer, email: string, name: string): UserSummary {
  return {
    id: String(answer.id),
    provider: "email",
    email: answer.email ?? email,
    name: answer.name ?? name,
    auth_user_id: answer.auth_user_id ?? null,
    points: answer.points ?? 0,
    has_app_access: !!answer.has_app_access,
    requires_app_access: !!answer.requires_app_access,
  };
}

const thrownText = (error: unknown) => (error instanceof Error && error.message) || "An unexpected error occurred";

async function failureOf(
  response: Response,
  accessCode: string | undefined,
  fallback: string,
): Promise<EmailAuthResult> {
  const text = await errorTextOf(response);
  if (response.status === 403 && /already redeemed/i.test(text)) {
    return { success: false, inviteUsed: true, error: inviteUsedText(accessCode) };
  }
  return { success: false, error: text || fallback };
}

async function syntheticSignUp(
  email: string,
  password: string,
  name: string,
  accessCode?: string,
): Promise<EmailAuthResult> {
  const response = await apiFetch("/api/load-test/signup", {
    method: "POST",
    json: { email, password, name, access_code: accessCode },
    redirectOn401: false,
  });
  if (!response.ok) {
    return {
      success: false,
      error: `Staging synthetic signup failed (${response.status}). Check the server configuration.`,
    };
  }
  const answer = (await response.json()) as AuthAnswer;
  if (answer.id === undefined || answer.id === null || answer.email !== email) {
    return { success: false, error: "Staging signup returned an unexpected identity." };
  }
  storageSet(USER_ID_KEY, String(answer.id));
  return { success: true, user: summaryOf(answer, email, name) };
}

export async function signUpWithEmail(
  email: string,
  password: string,
  name: string,
  accessCode?: string,
): Promise<EmailAuthResult> {
  try {
    if (SYNTHETIC_ADDRESS.test(email)) return await syntheticSignUp(email, password, name, accessCode);
    const response = await apiFetch("/api/auth/email/signup", {
      method: "POST",
      json: { email, password, name, access_code: accessCode },
      redirectOn401: false,
    });
    if (!response.ok) return await failureOf(response, accessCode, "Failed to create account");
    const answer = (await response.json()) as AuthAnswer;
    if (answer.needs_verification || !answer.session_token) return { success: true, needsVerification: true };
    await adoptSession(String(answer.id), answer.session_token);
    return { success: true, user: summaryOf(answer, email, name) };
  } catch (error) {
    return { success: false, error: thrownText(error) };
  }
}

export async function signInWithEmail(email: string, password: string, accessCode?: string): Promise<EmailAuthResult> {
  try {
    const response = await apiFetch("/api/auth/email/login", {
      method: "POST",
      json: { email, password, access_code: accessCode },
      redirectOn401: false,
    });
    if (!response.ok) return await failureOf(response, accessCode, "Failed to sign in");
    const answer = (await response.json()) as AuthAnswer;
    if (answer.needs_verification || !answer.session_token) {
      return { success: false, error: "Check your email to verify your account before logging in." };
    }
    await adoptSession(String(answer.id), answer.session_token);
    return { success: true, user: summaryOf(answer, email, "") };
  } catch {
    // A sign-in that never reached the service says so plainly, not in the engine's words ("Load failed").
    return { success: false, error: "An unexpected error occurred" };
  }
}

export async function requestPasswordReset(email: string): Promise<{ success: boolean; error?: string }> {
  try {
    const response = await apiFetch("/api/auth/email/password/forgot", {
      method: "POST",
      json: { email, origin: appOrigin },
      redirectOn401: false,
    });
    if (!response.ok)
      return { success: false, error: (await formattedDetailOf(response)) ?? "Failed to send reset email" };
    return { success: true };
  } catch (error) {
    return { success: false, error: thrownText(error) };
  }
}

// A reset link opens the application with `type=recovery` (in the query or the fragment) and a
// `token` in the fragment; both are read once, when the module loads.
const recoveryLink = (() => {
  try {
    const fragment = new URLSearchParams(window.location.hash.replace(/^#/, ""));
    const type = new URLSearchParams(window.location.search).get("type") ?? fragment.get("type");
    return { recovering: type === "recovery", token: fragment.get("token") };
  } catch {
    return { recovering: false, token: null };
  }
})();
let recovering = recoveryLink.recovering;
let recoveryToken: string | null = recovering ? recoveryLink.token : null;

export function isPasswordRecovery(): boolean {
  return recovering;
}

function clearRecoveryState(): void {
  recoveryToken = null;
  recovering = false;
  const url = new URL(window.location.href);
  url.searchParams.delete("type");
  const search = url.searchParams.toString();
  window.history.replaceState(window.history.state, "", `${url.pathname}${search ? `?${search}` : ""}`);
}

export type PasswordUpdate =
  { status: "signed-in" } | { status: "sign-in-required" } | { status: "error"; error: string };

export async function updatePasswordAndSignIn(password: string): Promise<PasswordUpdate> {
  if (!recoveryToken) return { status: "error", error: "This reset link is no longer valid. Ask for a new one." };
  try {
    const response = await apiFetch("/api/auth/email/password/reset", {
      method: "POST",
      json: { token: recoveryToken, password },
      redirectOn401: false,
    });
    if (!response.ok)
      return { status: "error", error: (await formattedDetailOf(response)) ?? "Failed to update password" };
    const { email } = ((await response.json()) ?? {}) as { email?: string };
    clearRecoveryState();
    if (!email) return { status: "sign-in-required" };
    const signedIn = await signInWithEmail(email, password);
    return signedIn.success ? { status: "signed-in" } : { status: "sign-in-required" };
  } catch (error) {
    return { status: "error", error: thrownText(error) };
  }
}
