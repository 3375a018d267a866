import { isDesktopShell } from "../core/bridge";
import { storageRemove, storageSet } from "../core/safe-storage";
import { setStoredSessionToken } from "../core/token-store";
import { LOGGED_OUT_AT_KEY, USER_ID_KEY } from "../keys/storage-keys";
import { handTokenToShell } from "./native-token";

/**
 * Takes over a session the service just opened (e-mail or phone sign-in). Only the shell keeps
 * the bearer token; in a browser the service's cookie carries the session.
 */
export async function adoptSession(userId: string, token: string | null | undefined): Promise<void> {
  if (isDesktopShell() && token) {
    setStoredSessionToken(token);
    await handTokenToShell(token);
  }
  storageRemove(LOGGED_OUT_AT_KEY);
  storageSet(USER_ID_KEY, String(userId));
}
