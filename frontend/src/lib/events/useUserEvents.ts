import { useCallback, useEffect, useRef, useState } from "react";
import { apiFetch } from "../core/api";
import { backendBase } from "../core/config";
import { onSessionTokenChange } from "../core/token-store";
import { dispatchUserEvent, type UserEventCallbacks } from "./dispatch";
import { defaultStreamOptions, UserEventStream, type StreamState } from "./user-event-stream";

export interface UserEvents {
  connectionState: StreamState;
  isConnected: boolean;
  reconnect(): void;
  disconnect(): void;
}

/** GET /api/events, never held by the boot gate nor shared (the Accept header sees to both). */
export function openUserEventStream(signal: AbortSignal): Promise<Response> {
  return apiFetch("/api/events", { headers: { Accept: "text/event-stream" }, redirectOn401: false, signal });
}

/**
 * The user event stream of the signed-in user: opened while `userId` is set, replaced when it
 * changes, closed when it goes, and opened again with the new credentials when the bearer token
 * changes (a token lifted from the shell, a sign-in in another tab). The callbacks are read at
 * each event, so they need not be stable.
 */
export function useUserEvents(userId: string | null | undefined, callbacks: UserEventCallbacks = {}): UserEvents {
  const [connectionState, setConnectionState] = useState<StreamState>("disconnected");
  const latest = useRef(callbacks);
  const stream = useRef<UserEventStream | null>(null);
  useEffect(() => {
    latest.current = callbacks;
  });
  useEffect(() => {
    if (!userId) return;
    const client = new UserEventStream(
      {
        open: openUserEventStream,
        onEvent: (event) => dispatchUserEvent(event, latest.current),
        onStateChange: setConnectionState,
        page: { window, document },
      },
      defaultStreamOptions(backendBase),
    );
    stream.current = client;
    client.connect();
    const stopFollowingToken = onSessionTokenChange((token) => {
      if (token) client.reconnect();
    });
    return () => {
      stopFollowingToken();
      client.destroy();
      if (stream.current === client) stream.current = null;
    };
  }, [userId]);
  const reconnect = useCallback(() => stream.current?.reconnect(), []);
  const disconnect = useCallback(() => stream.current?.disconnect(), []);
  return { connectionState, isConnected: connectionState === "connected", reconnect, disconnect };
}
