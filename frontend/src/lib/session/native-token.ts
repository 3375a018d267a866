/**
 * Handing the bearer token between the pages and the desktop shell, which keeps it as the
 * service's session cookie of the main web view. None of these block sign-in or sign-out: a
 * failing command is a console warning.
 */
import { isDesktopShell } from "../core/bridge";
import { clearSessionToken, getSessionToken, storeSessionToken } from "../core/commands";
import { backendBase } from "../core/config";
import { storageGet } from "../core/safe-storage";
import { getStoredSessionToken, setStoredSessionToken } from "../core/token-store";
import { LOGGED_OUT_AT_KEY } from "../keys/storage-keys";

const ATTEMPT_GAP_MS = 150;

/** The `url` the session-token commands take. */
export function tokenUrl(): string {
  return backendBase || window.location.origin;
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * At start in the shell: takes the shell's token unless one is stored already, or the user signed
 * out explicitly (then a restart must not sign them in again from the shell's cookie).
 */
export async function liftNativeSessionCookie(attempts = 1): Promise<boolean> {
  if (!isDesktopShell()) return false;
  if (getStoredSessionToken()) return true;
  if (storageGet(LOGGED_OUT_AT_KEY) !== null) return false;
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    try {
      const token = await getSessionToken(tokenUrl());
      if (typeof token === "string" && token) {
        setStoredSessionToken(token);
        return true;
      }
    } catch (error) {
      console.warn("[session] Failed to lift the session token:", error);
      return false;
    }
    if (attempt < attempts) await pause(ATTEMPT_GAP_MS);
  }
  return false;
}

/**
 * The island and the companion take the shell's token before they ask the service anything, and
 * drop their own when the shell has none; `page` names the page in the failure's log line.
 */
export async function liftSessionTokenForIsland(page = "AgentIsland"): Promise<void> {
  try {
    const token = await getSessionToken(tokenUrl());
    // The shell holds no token after a sign-out: neither does the page then.
    setStoredSessionToken(typeof token === "string" && token ? token : null);
  } catch (error) {
    console.warn(`[${page}] Failed to lift session token:`, error);
  }
}

export async function handTokenToShell(token: string): Promise<void> {
  try {
    await storeSessionToken(tokenUrl(), token);
  } catch (error) {
    console.warn("[session] Failed to hand the session token to the desktop shell:", error);
  }
}

export async function clearShellToken(): Promise<void> {
  try {
    await clearSessionToken(tokenUrl());
  } catch (error) {
    console.warn("[session] Failed to clear the desktop shell's session token:", error);
  }
}
