import { useEffect, type ReactNode } from "react";
import { apiJson } from "../lib/core/api";
import { useUnreadBadge, UserLiveLinks } from "../lib/events";
import { navigationUnread } from "../lib/events/unread-title";
import { useRealtimeConnection } from "../lib/realtime/useRealtimeSocket";
import { useSession } from "../lib/session";
import { createStore } from "../lib/stores/factory";
import { dmConversationsStore } from "../lib/stores/navigation-lists";
import { communitiesStore, groupsUnread, refreshNotificationCount } from "../lib/communities";
import { prefetchRecentApps } from "../lib/apps";
import { MailArrivals } from "./MailArrivals";

interface WaitingCards {
  total: number;
  conversations: Record<string, number>;
}

/** How many of the assistant's cards wait for the user, in all and by chat. */
export const useWaitingCards = createStore<WaitingCards>(() => ({ total: 0, conversations: {} }));

function useWaitingCardsRefresh(userId: string | null) {
  useEffect(() => {
    if (!userId) return;
    let alive = true;
    const refresh = () => {
      apiJson<Partial<WaitingCards>>("/api/pelloch/cards/waiting")
        .then((answer) => {
          if (!alive || !answer) return;
          useWaitingCards.setState({ total: Number(answer.total) || 0, conversations: answer.conversations ?? {} });
        })
        .catch(() => undefined);
    };
    refresh();
    window.addEventListener("pelloch:turn", refresh);
    window.addEventListener("focus", refresh);
    return () => {
      alive = false;
      window.removeEventListener("pelloch:turn", refresh);
      window.removeEventListener("focus", refresh);
    };
  }, [userId]);
}

/** The unread count in the title and on the window's badge, while someone is signed in. */
function UnreadBadge() {
  const dms = dmConversationsStore.useStore((s) => s.items);
  const groups = communitiesStore.useStore((s) => s.items);
  useUnreadBadge(navigationUnread(dms, []) + groupsUnread(groups));
  return null;
}

/**
 * The signed-in user's listeners: waiting cards, the unread badge, the realtime socket and the
 * live links to the service. (A settings change is followed by the session provider itself.)
 */
export function UserListeners({ children }: { children?: ReactNode }) {
  const session = useSession();
  const userId = session.status === "authenticated" ? (session.user?.id ?? null) : null;
  const refresh = session.refresh;
  useWaitingCardsRefresh(userId);
  // Apps live in groups: their code is fetched ahead only for a member of one.
  const inGroups = communitiesStore.useStore((s) => s.items.some((c) => c.membership_status !== "invited"));
  useEffect(() => {
    if (!userId || !inGroups) return;
    const stop = new AbortController();
    void prefetchRecentApps(userId, stop.signal);
    return () => stop.abort();
  }, [userId, inGroups]);
  useRealtimeConnection(userId);
  // The groups' notification count is read once a user is known (reconnects read it again).
  useEffect(() => {
    if (userId) void refreshNotificationCount();
  }, [userId]);
  return (
    <UserLiveLinks userId={userId} callbacks={{ onSessionRefresh: () => void refresh() }}>
      {userId && <UnreadBadge />}
      {userId && <MailArrivals key={userId} />}
      {children}
    </UserLiveLinks>
  );
}
