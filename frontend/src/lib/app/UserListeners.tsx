import { useEffect, useRef, type ReactNode } from "react";
import { apiJson } from "../core/api";
import { UserLiveLinks } from "../events";
import { useSession } from "../session";
import { createStore } from "../stores/factory";
import { useSettingsChanges } from "../stores/settings-changes";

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

/** The signed-in user's listeners: settings changes, waiting cards and the live links to the service. */
export function UserListeners({ children }: { children?: ReactNode }) {
  const session = useSession();
  const userId = session.status === "authenticated" ? (session.user?.id ?? null) : null;
  const revision = useSettingsChanges((s) => s.revision);
  const seen = useRef(revision);
  const refresh = session.refresh;
  useEffect(() => {
    if (revision > seen.current) void refresh();
    seen.current = revision;
  }, [revision, refresh]);
  useWaitingCardsRefresh(userId);
  return (
    <UserLiveLinks userId={userId} callbacks={{ onSessionRefresh: () => void refresh() }}>
      {children}
    </UserLiveLinks>
  );
}
