import type { ReactNode } from "react";
import type { UserEventCallbacks } from "./dispatch";
import { useActivityPing } from "./useActivityPing";
import { useDesktopNotices } from "./useDesktopNotices";
import { UserEventsProvider } from "./UserEventsProvider";

export interface UserLiveLinksProps {
  userId: string | null | undefined;
  callbacks?: UserEventCallbacks;
  children?: ReactNode;
}

/**
 * The live links a signed-in page keeps for its user: the event stream (with its provider), the
 * desktop notices and the activity ping. All of them follow the user id.
 */
export function UserLiveLinks({ userId, callbacks, children }: UserLiveLinksProps) {
  useDesktopNotices(userId);
  useActivityPing(userId);
  return (
    <UserEventsProvider userId={userId} callbacks={callbacks}>
      {children}
    </UserEventsProvider>
  );
}
