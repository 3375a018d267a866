/**
 * Who is signed in, readable outside React. The session provider writes it; any module (the
 * event stream, the direct-message socket, streamed turns, caches keyed by user) reads it and
 * subscribes to it, to re-authenticate and re-key when the user changes. Changes of the bearer
 * token itself are announced by `onSessionTokenChange` of the token store.
 *
 * It is not one of the resettable stores: it is what decides when they reset.
 */
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { SessionStatus } from "./types";

export interface SessionSnapshot {
  status: SessionStatus;
  /** The user on screen, or null. */
  userId: string | null;
  /**
   * The last user this page knew of: the user shown last, or else the id stored when the first
   * load began. It outlives a failed load, so a different user signing in afterwards still
   * counts as a change of user; only an explicit sign-out (which resets every store anyway)
   * clears it.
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

/** For the session provider only: records what it shows. */
export function recordShownSession(status: SessionStatus, userId: string | null): void {
  const state = sessionStore.getState();
  const lastKnownUserId = userId ?? state.lastKnownUserId;
  if (state.status === status && state.userId === userId && state.lastKnownUserId === lastKnownUserId) return;
  sessionStore.setState({ status, userId, lastKnownUserId });
}

/**
 * For the session provider only: a load found this id stored before it changed anything. It
 * counts only while the page knows of nobody: a sign-in writes the new user's id before the
 * load that shows it, and that id must not hide the user known before.
 */
export function recordStoredUserId(userId: string | null): void {
  if (!userId || sessionStore.getState().lastKnownUserId !== null) return;
  sessionStore.setState({ lastKnownUserId: userId });
}

/** For the session provider only: after an explicit sign-out nobody is known any more. */
export function forgetKnownUser(): void {
  sessionStore.setState({ status: "unauthenticated", userId: null, lastKnownUserId: null });
}
