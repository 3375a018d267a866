import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { UserEventCallbacks } from "./dispatch";
import { useUserEvents, type UserEvents } from "./useUserEvents";

const UserEventsContext = createContext<UserEvents | null>(null);

export interface UserEventsProviderProps {
  userId: string | null | undefined;
  /** The application's own reactions (capture refreshes, session refresh). */
  callbacks?: UserEventCallbacks;
  children?: ReactNode;
}

/**
 * Mounts the event stream for the signed-in user and hands its state to the tree. Capture events
 * are logged here before the application's callbacks, and a turn event becomes the `pelloch:turn`
 * window event.
 */
export function UserEventsProvider({ userId, callbacks = {}, children }: UserEventsProviderProps) {
  const merged: UserEventCallbacks = {
    ...callbacks,
    onCaptureProcessing(id, event) {
      console.info("[SSE] Capture processing:", id);
      callbacks.onCaptureProcessing?.(id, event);
    },
    onCaptureProcessed(id, event) {
      console.info("[SSE] Capture processed:", id);
      callbacks.onCaptureProcessed?.(id, event);
    },
    onCaptureError(id, event) {
      console.info("[SSE] Capture error:", id);
      callbacks.onCaptureError?.(id, event);
    },
    onTurn(event) {
      callbacks.onTurn?.(event);
      window.dispatchEvent(new CustomEvent("pelloch:turn", { detail: event }));
    },
  };
  const events = useUserEvents(userId, merged);
  const { connectionState, isConnected, reconnect, disconnect } = events;
  const value = useMemo(
    () => ({ connectionState, isConnected, reconnect, disconnect }),
    [connectionState, isConnected, reconnect, disconnect],
  );
  return <UserEventsContext.Provider value={value}>{children}</UserEventsContext.Provider>;
}

/** The stream's state under `UserEventsProvider`; null outside it. */
export function useUserEventsState(): UserEvents | null {
  return useContext(UserEventsContext);
}
