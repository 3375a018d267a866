import { useEffect, useRef, useSyncExternalStore } from "react";
import { followRealtimeUser, gapRefresher, realtimeSocket } from "./page-realtime";
import type { RealtimeState } from "./realtime-socket";

/** Keeps the page's realtime socket connected for the signed-in user while mounted. */
export function useRealtimeConnection(userId: string | null | undefined): void {
  useEffect(() => {
    followRealtimeUser(userId);
    return () => followRealtimeUser(null);
  }, [userId]);
}

/** The socket's state (connection, ready version, changed scopes, presence). */
export function useRealtimeState(): RealtimeState {
  return useSyncExternalStore(
    (listener) => realtimeSocket.onState(listener),
    () => realtimeSocket.current,
  );
}

/**
 * Calls `refresh` when a gap in the socket (a reconnect, or the page hidden for a while) may have
 * changed one of `scopes`. The scopes are compared by value, so a fresh array each render is fine.
 */
export function useRealtimeRefresh(scopes: readonly string[], refresh: () => void): void {
  const latest = useRef(refresh);
  useEffect(() => {
    latest.current = refresh;
  });
  const key = scopes.join("\n");
  useEffect(() => gapRefresher.register(key.split("\n"), () => latest.current()), [key]);
}
