/**
 * Signing out: the service forgets the session, the shell forgets its token, and this device
 * forgets the person: every store, the listed keys and families, every key the key index marks
 * personal, and the two IndexedDB databases. The interface preferences (`orrivale-ui`) stay.
 */
import { apiFetch } from "../core/api";
import { isDesktopShell } from "../core/bridge";
import { storageKeys, storageRemove, storageSet } from "../core/safe-storage";
import { setStoredSessionToken } from "../core/token-store";
import { resetAllStores } from "../stores/factory";
import {
  APP_ACCESS_KEY_PREFIX,
  APPS_DB,
  CHANNEL_CACHE_PREFIX,
  DRAFTS_DB,
  HOMEPAGE_SUMMARY_KEY,
  isPersonalKey,
  LOGGED_OUT_AT_KEY,
  SESSION_SNAPSHOT_KEY_PREFIX,
  TITLES_ASKED_KEY,
  USER_ID_KEY,
} from "../keys/storage-keys";
import { clearShellToken } from "./native-token";

const REMOVED_KEYS = [USER_ID_KEY, HOMEPAGE_SUMMARY_KEY, TITLES_ASKED_KEY];
const REMOVED_PREFIXES = [
  "sb-",
  "draft.",
  "channel-list.",
  CHANNEL_CACHE_PREFIX,
  "spaces-rail.",
  "orrivale.general_pelloch_conversation:",
  SESSION_SNAPSHOT_KEY_PREFIX,
  APP_ACCESS_KEY_PREFIX,
];

function isWiped(key: string): boolean {
  return (
    REMOVED_KEYS.includes(key) ||
    REMOVED_PREFIXES.some((prefix) => key.startsWith(prefix)) ||
    key.includes("supabase") ||
    isPersonalKey(key)
  );
}

function deleteDatabase(name: string): void {
  try {
    window.indexedDB?.deleteDatabase(name);
  } catch {
    /* refused: nothing to delete */
  }
}

/** Forgets the session on this device; safe to call at any time. */
export function wipeLocalSession(): void {
  setStoredSessionToken(null);
  if (isDesktopShell()) void clearShellToken();
  storageSet(LOGGED_OUT_AT_KEY, String(Date.now()));
  for (const key of storageKeys()) if (isWiped(key)) storageRemove(key);
  deleteDatabase(DRAFTS_DB);
  deleteDatabase(APPS_DB);
}

async function postLogout(): Promise<Response | null> {
  try {
    return await apiFetch("/api/auth/logout", { method: "POST", redirectOn401: false });
  } catch {
    return null;
  }
}

/** The network half of signing out, then the local wipe. Never fails. */
export async function signOutEverywhere(): Promise<void> {
  try {
    const answer = await postLogout();
    if (answer?.status === 401) {
      setStoredSessionToken(null);
      await postLogout();
    }
    if (isDesktopShell()) await clearShellToken();
  } catch (error) {
    console.warn("Network sign-out failed; wiping local state anyway:", error);
  }
  resetAllStores();
  wipeLocalSession();
}
