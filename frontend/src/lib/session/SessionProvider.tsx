/**
 * Holds who is signed in for every screen of a page. A load runs at mount and on `refresh()`:
 * it completes an OAuth return, paints the stored snapshot of a returning user at once (first
 * load only), then replaces it with what the service says.
 *
 * Whether a user it shows is a change of user is decided by the session store, which resets
 * every store before the new user shows. A sign-out or another user signing in made in another
 * tab is followed here too.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { afterBootDone } from "../core/readiness";
import { storageGet, storageGetJson, storageRemove, storageSet } from "../core/safe-storage";
import { useSettingsChanges } from "../stores/settings-changes";
import { APP_ACCESS_KEY_PREFIX, SESSION_SNAPSHOT_KEY_PREFIX, USER_ID_KEY } from "../keys/storage-keys";
import { takeBootReads } from "./boot-reads";
import { fetchCurrentUser } from "./identity";
import { completeOAuthReturn } from "./oauth";
import { readBasicProfile, readFullProfile } from "./profile";
import { signOutEverywhere } from "./sign-out";
import { forgetKnownUser, noteStartingUser, recordShownSession, watchOtherTabs } from "./session-store";
import { hasAppAccess, type SessionProfile, type SessionStatus, type SessionUser } from "./types";

export interface Session {
  status: SessionStatus;
  user: SessionUser | null;
  profile: SessionProfile | null;
  hasAppAccess: boolean;
  refresh(): Promise<void>;
  signOut(): Promise<void>;
}

interface Shown {
  status: SessionStatus;
  user: SessionUser | null;
  profile: SessionProfile | null;
}

const SessionContext = createContext<Session | null>(null);

/** Wait before the full profile read when start-up does not report done sooner. */
const FULL_PROFILE_WAIT_MS = 3_000;
/** Fields only the full profile carries, kept when a basic answer replaces it. */
const FULL_PROFILE_FIELDS = ["stats", "social", "pinned_captures", "founded_stamps"] as const;

interface Snapshot {
  user: SessionUser;
  profile: SessionProfile | null;
}

const snapshotKey = (userId: string) => `${SESSION_SNAPSHOT_KEY_PREFIX}${userId}`;

function sameJson(a: unknown, b: unknown): boolean {
  try {
    return JSON.stringify(a) === JSON.stringify(b);
  } catch {
    return false;
  }
}

function saveSnapshot(user: SessionUser, profile: SessionProfile | null): void {
  if (!profile) return;
  const stored = profile.new_look === "owed" ? { ...profile, new_look: null } : profile;
  storageSet(snapshotKey(user.id), JSON.stringify({ user, profile: stored }));
}

function profileIsFor(profile: SessionProfile | null, userId: string, assumedId: string | null): boolean {
  if (!profile) return false;
  const owner = profile.user_id ?? profile.id;
  return owner === undefined || owner === null ? assumedId === userId : String(owner) === userId;
}

export interface SessionProviderProps {
  children: ReactNode;
  /** Resolves when the first screen's code has loaded; the snapshot paints after it. */
  firstScreenReady?: () => Promise<unknown>;
}

export function SessionProvider({ children, firstScreenReady }: SessionProviderProps) {
  const [shown, setShown] = useState<Shown>({ status: "loading", user: null, profile: null });
  const shownRef = useRef(shown);
  const loadCounter = useRef(0);
  const firstLoad = useRef(true);

  const show = useCallback((next: Partial<Shown>) => {
    const prev = shownRef.current;
    const merged: Shown = {
      status: next.status ?? prev.status,
      user: "user" in next ? (sameJson(next.user, prev.user) ? prev.user : (next.user ?? null)) : prev.user,
      profile:
        "profile" in next
          ? sameJson(next.profile, prev.profile)
            ? prev.profile
            : (next.profile ?? null)
          : prev.profile,
    };
    if (merged.status === prev.status && merged.user === prev.user && merged.profile === prev.profile) return;
    shownRef.current = merged;
    recordShownSession(merged.status, merged.user ? String(merged.user.id) : null);
    setShown(merged);
  }, []);

  const load = useCallback(async () => {
    const loadId = ++loadCounter.current;
    const current = () => loadId === loadCounter.current;
    const isFirst = firstLoad.current;
    firstLoad.current = false;

    // Taken before an OAuth return writes its user's id over it.
    noteStartingUser();
    const oauthReturned = await completeOAuthReturn();
    if (!current()) return;
    const boot = await takeBootReads(current);
    if (!current()) return;
    const storedId = storageGet(USER_ID_KEY);
    const accessFlag = storedId ? storageGet(`${APP_ACCESS_KEY_PREFIX}${storedId}`) : null;
    const profilePromise: Promise<SessionProfile | null> | null = boot
      ? (boot.profile ?? null)
      : accessFlag === "1" || !storedId || oauthReturned
        ? readBasicProfile(true)
        : null;

    if (isFirst && storedId) {
      const snapshot = storageGetJson<Snapshot>(snapshotKey(storedId));
      if (snapshot?.user && typeof snapshot.user === "object") {
        await firstScreenReady?.();
        if (!current()) return;
        show({ status: "authenticated", user: snapshot.user, profile: snapshot.profile ?? null });
      }
    }

    const user = await (boot ? boot.user : fetchCurrentUser());
    if (!current()) return;
    if (!user) {
      if (storedId) storageRemove(snapshotKey(storedId));
      show({ status: "unauthenticated", user: null, profile: null });
      return;
    }

    const access = hasAppAccess(user);
    storageSet(`${APP_ACCESS_KEY_PREFIX}${user.id}`, access ? "1" : "0");
    if (!access) {
      storageRemove(snapshotKey(user.id));
      show({ status: "authenticated", user, profile: null });
      return;
    }

    const early = profilePromise ? await profilePromise : null;
    const basic = profileIsFor(early, user.id, storedId) ? early : await readBasicProfile(true);
    if (!current()) return;
    const onScreen = shownRef.current.user?.id === user.id ? shownRef.current.profile : null;
    let profile = basic;
    if (basic && onScreen) {
      profile = { ...basic };
      for (const field of FULL_PROFILE_FIELDS)
        if (field in onScreen && !(field in basic)) profile[field] = onScreen[field];
    }
    show({ status: "authenticated", user, profile: profile ?? onScreen });

    await afterBootDone(FULL_PROFILE_WAIT_MS);
    if (!current() || shownRef.current.user?.id !== user.id) return;
    const full = await readFullProfile();
    if (!current() || shownRef.current.user?.id !== user.id || !full) return;
    show({ profile: full });
    saveSnapshot(shownRef.current.user ?? user, full);
  }, [firstScreenReady, show]);

  const signOut = useCallback(async () => {
    loadCounter.current += 1;
    await signOutEverywhere();
    show({ status: "unauthenticated", user: null, profile: null });
    forgetKnownUser();
  }, [show]);

  // Another tab signed out (the stores are reset already) or another user signed in there.
  useEffect(
    () =>
      watchOtherTabs({
        signedOut: () => {
          loadCounter.current += 1;
          show({ status: "unauthenticated", user: null, profile: null });
        },
        otherUser: () => void load(),
      }),
    [load, show],
  );

  useEffect(() => {
    void load();
    // A remount (StrictMode's second run) must not leave the first load's answer to land.
    return () => {
      loadCounter.current += 1;
      firstLoad.current = true;
    };
  }, [load]);

  // A settings change the assistant completed may change the user or profile: read them again.
  // Only growth counts: a store reset (sign-out, a change of user) puts the counter back to 0,
  // and reading the session again then would undo the sign-out that caused it.
  const settingsRevision = useSettingsChanges((state) => state.revision);
  const seenRevision = useRef(settingsRevision);
  useEffect(() => {
    const grew = settingsRevision > seenRevision.current;
    seenRevision.current = settingsRevision;
    if (grew) void load();
  }, [settingsRevision, load]);

  const value = useMemo<Session>(
    () => ({
      status: shown.status,
      user: shown.user,
      profile: shown.profile,
      hasAppAccess: hasAppAccess(shown.user),
      refresh: load,
      signOut,
    }),
    [shown, load, signOut],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error("useSession needs a SessionProvider above it");
  return session;
}
