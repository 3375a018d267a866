import { useEffect, useSyncExternalStore } from "react";
import { followRealtimeUser, realtimeSocket } from "./page-realtime";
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
