// An invite code kept while a person signs in, so that afterwards they land on its invite.
import { storageGetJson, storageRemove, storageSet } from "../core/safe-storage";
import { PENDING_JOIN_KEY } from "../keys/storage-keys";

export const PENDING_JOIN_TTL_MS = 86_400_000;

/** The kept code when younger than a day; an older or unreadable entry is deleted. */
export function takeFreshPendingJoin(now: number = Date.now()): string | null {
  const entry = storageGetJson<{ code?: unknown; at?: unknown }>(PENDING_JOIN_KEY);
  if (!entry) return null;
  if (
    typeof entry.code === "string" &&
    entry.code &&
    typeof entry.at === "number" &&
    now - entry.at < PENDING_JOIN_TTL_MS
  ) {
    return entry.code;
  }
  storageRemove(PENDING_JOIN_KEY);
  return null;
}

/** Whether the pending-join redirect may run at a path. */
export const joinRedirectAllowed = (path: string, onboardingStored: boolean) =>
  !onboardingStored && !path.startsWith("/welcome") && !path.startsWith("/join/");

/** Holds a code whose group was found, renewing its time. */
export function holdInviteCode(code: string, now: number = Date.now()): void {
  storageSet(PENDING_JOIN_KEY, JSON.stringify({ code, at: now }));
}

/** A code that leads nowhere drops a held code of another invite (its own never was held). */
export function dropHeldCodeUnless(code: string): void {
  const held = storageGetJson<{ code?: unknown }>(PENDING_JOIN_KEY);
  if (held && held.code !== code) storageRemove(PENDING_JOIN_KEY);
}

export const forgetHeldCode = () => storageRemove(PENDING_JOIN_KEY);
