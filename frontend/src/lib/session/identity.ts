/**
 * Who is signed in: the identity of the token or cookie (`/api/auth/me`) and the user record.
 */
import { apiFetch, apiPath } from "../core/api";
import { isDesktopShell } from "../core/bridge";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { setStoredSessionToken } from "../core/token-store";
import { HAS_SIGNED_IN_KEY, USER_ID_KEY } from "../keys/storage-keys";
import { liftNativeSessionCookie } from "./native-token";
import type { SessionUser } from "./types";

export interface SessionIdentity {
  userId: string;
  user?: SessionUser;
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

function markSignedIn(): void {
  storageSet(HAS_SIGNED_IN_KEY, "1");
}

/**
 * Asks the service whose token or cookie this is. In the shell a 401 is retried (up to three
 * attempts, 150 ms apart), each attempt first taking the shell's token.
 */
export async function fetchSessionIdentity(): Promise<SessionIdentity | null> {
  const inShell = isDesktopShell();
  const attempts = inShell ? 3 : 1;
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    if (inShell) await liftNativeSessionCookie();
    const response = await apiFetch("/api/auth/me", { redirectOn401: false, opening: true });
    if (response.ok) {
      const body = (await response.json()) as { user_id?: unknown; user?: SessionUser } | null;
      const userId = body?.user_id;
      if (typeof userId !== "string" && typeof userId !== "number") return null;
      storageSet(USER_ID_KEY, String(userId));
      return body?.user ? { userId: String(userId), user: body.user } : { userId: String(userId) };
    }
    if (response.status === 401) setStoredSessionToken(null);
    if (!inShell || response.status !== 401 || attempt === attempts) return null;
    await pause(150);
  }
  return null;
}

async function readUser(userId: string): Promise<Response> {
  return apiFetch(apiPath`/api/auth/user/${userId}`, { redirectOn401: false, opening: true });
}

/** The signed-in user, or null when there is none (or the read failed). */
export async function fetchCurrentUser(): Promise<SessionUser | null> {
  try {
    let userId = storageGet(USER_ID_KEY);
    if (!userId) {
      const identity = await fetchSessionIdentity();
      if (!identity) return null;
      if (identity.user) {
        markSignedIn();
        return identity.user;
      }
      userId = identity.userId;
    }
    let response = await readUser(userId);
    if (response.status === 401 || response.status === 403) {
      // The stored id is not this token's user: ask who it is, once.
      storageRemove(USER_ID_KEY);
      const identity = await fetchSessionIdentity();
      if (!identity) return null;
      if (identity.user) {
        markSignedIn();
        return identity.user;
      }
      response = await readUser(identity.userId);
    }
    if (!response.ok) {
      if (response.status === 404 || response.status === 401) {
        storageRemove(USER_ID_KEY);
        return null;
      }
      throw new Error("Failed to fetch user");
    }
    const user = (await response.json()) as SessionUser;
    markSignedIn();
    return user;
  } catch (error) {
    console.error("Error fetching user:", error);
    return null;
  }
}
