/**
 * Who is signed in, readable outside React, and the one place that decides a change of user.
 *
 * The session provider reports each user it is about to show; a user other than the one this
 * page knew of resets every store first, so nothing made for the previous user (queued sends,
 * cached lists, running reads) survives into the next one. The user known before is the one on
 * screen, or else the id stored when the page started: that id is taken before any read can
 * write the token's real user over it (`noteStartingUser`, first thing at start-up).
 *
 * Other tabs of the same origin share the stored id: a sign-out or a different user signing in
 * there is learnt here through the storage event (`watchOtherTabs`).
 *
 * Any module (the event stream, the direct-message socket, streamed turns, caches keyed by user)
 * reads the snapshot and subscribes to it. Changes of the bearer token itself are announced by
 * `onSessionTokenChange` of the token store. It is not one of the resettable stores: it is what
 * decides when they reset.
 */
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { storageGet } from "../core/safe-storage";
import { LOGGED_OUT_AT_KEY, USER_ID_KEY } from "../keys/storage-keys";
import { resetAllStores } from "../stores/factory";
import type { SessionStatus } from "./types";

export interface SessionSnapshot {
  status: SessionStatus;
  /** The user on screen, or null. */
  userId: string | null;
  /**
   * The last user this page knew of: the user shown last, or else the id stored when the page
   * started. It outlives a failed load, so a different user signing in afterwards still counts
   * as a change of user; only an explicit sign-out (which resets every store anyway) clears it.
   */
  lastKnownUserId: string | null;
}

const sessionStore = createStore<SessionSnapshot>(() => ({
  status: "loading",
  userId: null,
  lastKnownUserId: null,
}));

export function getSessionSnapshot(): SessionSnapshot {
  return sessionStore.getState();
}

/** Calls `listener` after each change; returns the function that stops it. */
export function subscribeSession(listener: (now: SessionSnapshot, before: SessionSnapshot) => void): () => void {
  return sessionStore.subscribe(listener);
}

/** The snapshot (or a part of it) for components. */
export function useSessionSnapshot<U = SessionSnapshot>(select: (snapshot: SessionSnapshot) => U = (s) => s as U): U {
  return useStore(sessionStore, select);
}

/**
 * Takes the stored user id as the user this page starts with. Only the first call while the page
 * knows of nobody counts: the boot reads call it before they start (a fast answer writes the
 * token's user over the stored id), the session provider at each load (a page without boot
 * reads), and a sign-in that writes its new id before the load that shows it must not hide the
 * user known before.
 */
export function noteStartingUser(): void {
  const stored = storageGet(USER_ID_KEY);
  if (!stored || sessionStore.getState().lastKnownUserId !== null) return;
  sessionStore.setState({ lastKnownUserId: stored });
}

/** Whether showing `userId` is a change of user: someone else was known before. */
export function isChangeOfUser(snapshot: SessionSnapshot, userId: string | null): boolean {
  if (userId === null) return false;
  const before = snapshot.userId ?? snapshot.lastKnownUserId;
  return before !== null && before !== userId;
}

/**
 * For the session provider only: records what it is about to show. A change of user resets every
 * store before the new user is recorded, so a subscriber never sees the new user with the
 * previous user's state. A failed read (no user) resets nothing and keeps the user known before.
 */
export function recordShownSession(status: SessionStatus, userId: string | null): void {
  const state = sessionStore.getState();
  if (isChangeOfUser(state, userId)) resetAllStores();
  const lastKnownUserId = userId ?? state.lastKnownUserId;
  if (state.status === status && state.userId === userId && state.lastKnownUserId === lastKnownUserId) return;
  sessionStore.setState({ status, userId, lastKnownUserId });
}

/** After a sign-out (here or in another tab) nobody is known any more. */
export function forgetKnownUser(): void {
  sessionStore.setState({ status: "unauthenticated", userId: null, lastKnownUserId: null });
}

export type OtherTabChange = "signed-out" | "other-user" | null;

/**
 * What a storage event from another tab means for this one: its sign-out wrote the sign-out
 * time; a sign-in (or a read that found the token's real user) wrote a different user id.
 */
export function otherTabChange(
  event: { key: string | null; newValue: string | null },
  snapshot: SessionSnapshot,
): OtherTabChange {
  const known = snapshot.userId ?? snapshot.lastKnownUserId;
  if (event.key === LOGGED_OUT_AT_KEY && event.newValue !== null) return known === null ? null : "signed-out";
  if (event.key === USER_ID_KEY && event.newValue !== null && event.newValue !== known) return "other-user";
  return null;
}

export interface OtherTabHandlers {
  /** Another tab signed out: this one has been reset and forgets its user. */
  signedOut(): void;
  /** Another user signed in elsewhere: read the session again (its arrival resets the stores). */
  otherUser(): void;
}

/** Follows sign-outs and changes of user made in other tabs; returns the function that stops it. */
export function watchOtherTabs(handlers: OtherTabHandlers): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.storageArea !== null && event.storageArea !== window.localStorage) return;
    const change = otherTabChange(event, sessionStore.getState());
    if (change === "signed-out") {
      resetAllStores();
      forgetKnownUser();
      handlers.signedOut();
    } else if (change === "other-user") {
      handlers.otherUser();
    }
  };
  window.addEventListener("storage", onStorage);
  return () => window.removeEventListener("storage", onStorage);
}
