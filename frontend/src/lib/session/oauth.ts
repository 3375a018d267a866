/**
 * Sign-in through the service's Google and X pages, and the return from them. The service comes
 * back with `auth`, `user_id` and `session_token` in the query or the fragment; the return is
 * taken once and the address is cleaned so the token never stays in it (or in the history).
 */
import { isDesktopShell } from "../core/bridge";
import { backendBase, SHELL_SCHEME } from "../core/config";
import { storageRemove, storageSet } from "../core/safe-storage";
import { setStoredSessionToken } from "../core/token-store";
import { LOGGED_OUT_AT_KEY, USER_ID_KEY } from "../keys/storage-keys";
import { handTokenToShell } from "./native-token";

const RETURN_PARAMS = ["auth", "user_id", "session_token"] as const;

export const ACCESS_REQUIRED_TEXT = "A valid invite code is required to create or activate an Orrivale account.";

export function inviteUsedText(code?: string | null): string {
  const trimmed = code?.trim();
  return trimmed
    ? `Invite code ${trimmed} was already redeemed by another account. Enter a different invite to continue.`
    : "That invite code was already redeemed by another account. Enter a different invite to continue.";
}

function fragmentParams(): URLSearchParams {
  return new URLSearchParams(window.location.hash.replace(/^#/, ""));
}

function returnParam(name: (typeof RETURN_PARAMS)[number]): string | null {
  return new URLSearchParams(window.location.search).get(name) ?? fragmentParams().get(name);
}

/** Whether the address carries a successful OAuth return. */
export function isOAuthReturn(): boolean {
  return returnParam("auth") === "success";
}

function startOAuth(provider: "google" | "x", inviteCode?: string): void {
  let url = `${backendBase}/api/auth/${provider}/login?frontend_origin=${encodeURIComponent(window.location.origin)}`;
  const code = inviteCode?.trim();
  if (code) url += `&invite_code=${encodeURIComponent(code)}`;
  window.location.assign(url);
}

export const startGoogleSignIn = (inviteCode?: string) => startOAuth("google", inviteCode);
export const startXSignIn = (inviteCode?: string) => startOAuth("x", inviteCode);

function cleanAddress(names: readonly string[] = RETURN_PARAMS): void {
  const url = new URL(window.location.href);
  const fragmentHeldAny = names.some((name) => fragmentParams().has(name));
  for (const name of names) url.searchParams.delete(name);
  if (fragmentHeldAny) url.hash = "";
  const search = url.searchParams.toString();
  window.history.replaceState(window.history.state, "", `${url.pathname}${search ? `?${search}` : ""}${url.hash}`);
}

/**
 * Completes a successful return: in the shell (or on its scheme) the token is stored and handed
 * to the shell; in a browser only the user id is kept. Answers whether a return was completed.
 */
export async function completeOAuthReturn(): Promise<boolean> {
  const auth = returnParam("auth");
  const userId = returnParam("user_id");
  const token = returnParam("session_token");
  if (auth !== "success") {
    // An address that carries a token without a successful return is still cleaned of it;
    // `auth` stays for the sign-in screen's message.
    if (token) cleanAddress(["user_id", "session_token"]);
    return false;
  }
  cleanAddress();
  const keepToken = !!token && (isDesktopShell() || window.location.protocol === SHELL_SCHEME);
  if (keepToken) {
    storageRemove(LOGGED_OUT_AT_KEY);
    setStoredSessionToken(token);
  }
  if (userId) storageSet(USER_ID_KEY, userId);
  if (keepToken) await handTokenToShell(token);
  return true;
}

/** The text for an unsuccessful return, if the sign-in screens have one. */
export function authReturnError(inviteCode?: string | null): string | null {
  const auth = returnParam("auth");
  if (auth === "invite_used") return inviteUsedText(inviteCode);
  if (auth === "access_required") return ACCESS_REQUIRED_TEXT;
  return null;
}
