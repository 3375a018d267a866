/**
 * The session reads the main page starts before the router loads, so the first screen does not
 * wait for a chunk to arrive before asking who is signed in. The session provider takes them over
 * once: for the user id they started with, or for the user they found (a token of another user
 * writes that user's id over the stored one, often before the provider mounts).
 */
import { storageGet } from "../core/safe-storage";
import { APP_ACCESS_KEY_PREFIX, USER_ID_KEY } from "../keys/storage-keys";
import { fetchCurrentUser } from "./identity";
import { isOAuthReturn } from "./oauth";
import { readBasicProfile } from "./profile";
import { noteStartingUser } from "./session-store";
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
  noteStartingUser();
  const userId = storageGet(USER_ID_KEY);
  if (!userId) return;
  const user = fetchCurrentUser();
  const profile = storageGet(`${APP_ACCESS_KEY_PREFIX}${userId}`) === "1" ? readBasicProfile(true) : undefined;
  record = profile ? { userId, user, profile } : { userId, user };
}

/**
 * Hands the boot reads over once, to a load that finds stored the id they started with, or the id
 * of the user they found. While they are on their way and the stored id differs (their own read
 * removes it and writes the token's user in its place), their answer decides; an id written by
 * someone else (a sign-in) gets none. `wanted` says whether the caller still wants them once that
 * answer is in.
 */
export async function takeBootReads(wanted: () => boolean = () => true): Promise<BootReads | null> {
  const boot = record;
  if (!boot || taken) return null;
  if (storageGet(USER_ID_KEY) !== boot.userId) {
    const found = await boot.user;
    if (taken || !found || String(found.id) !== storageGet(USER_ID_KEY)) return null;
  }
  // A load that was replaced meanwhile leaves them to the one that replaced it.
  if (!wanted()) return null;
  taken = true;
  return boot;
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
