/**
 * The session reads the main page starts before the router loads, so the first screen does not
 * wait for a chunk to arrive before asking who is signed in. The session provider takes them over
 * once, for the same user id.
 */
import { storageGet } from "../core/safe-storage";
import { APP_ACCESS_KEY_PREFIX, USER_ID_KEY } from "../keys/storage-keys";
import { fetchCurrentUser } from "./identity";
import { isOAuthReturn } from "./oauth";
import { readBasicProfile } from "./profile";
import type { SessionProfile, SessionUser } from "./types";

export interface BootReads {
  userId: string;
  user: Promise<SessionUser | null>;
  profile?: Promise<SessionProfile | null>;
}

let started = false;
let record: BootReads | null = null;
let taken = false;

export function startBootReads(): void {
  if (started || isOAuthReturn()) return;
  started = true;
  const userId = storageGet(USER_ID_KEY);
  if (!userId) return;
  const user = fetchCurrentUser();
  const profile = storageGet(`${APP_ACCESS_KEY_PREFIX}${userId}`) === "1" ? readBasicProfile(true) : undefined;
  record = profile ? { userId, user, profile } : { userId, user };
}

/** Hands the boot reads over once, and only to a caller for the same user. */
export function takeBootReads(userId: string | null): BootReads | null {
  if (!record || taken || record.userId !== userId) return null;
  taken = true;
  return record;
}

/** Runs the callback when the boot user read yields a user. */
export function onBootUser(callback: (user: SessionUser) => void): void {
  void record?.user.then((found) => {
    if (found) callback(found);
  });
}

const COMMUNITY_PAGE = /^\/social\/[^/]+\/?$/;

/** A community page opens at once; any other page waits for the boot user. */
export function onOpeningPage(callback: () => void): void {
  if (COMMUNITY_PAGE.test(window.location.pathname) && !isOAuthReturn()) {
    callback();
    return;
  }
  onBootUser(() => callback());
}
