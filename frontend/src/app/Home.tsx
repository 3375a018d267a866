import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { encodePathSegment } from "../lib/core/api-path";
import { storageGet } from "../lib/core/safe-storage";
import { conversationStore } from "../lib/conversations";
import { PellochLoading } from "../ui/figure";
import { useSession } from "../lib/session";
import { GENERAL_CONVERSATION_KEY_PREFIX } from "../lib/keys/storage-keys";

/** The wait before the n-th retry of the general conversation's lookup (n from 0). */
export const generalRetryMs = (n: number) => Math.min(1_000 * 2 ** n, 10_000);

/**
 * The start screen (and the not-found screen): moves the user into their general conversation,
 * at once from the cached id, else once the service names it.
 */
export default function Home() {
  const navigate = useNavigate();
  const userId = useSession().user?.id ?? null;
  const shownAt = useLocation().pathname;

  useEffect(() => {
    if (!userId) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A start screen kept behind while the address moved on (to a screen still loading) stays put.
    const go = (id: string) => {
      if (window.location.pathname !== shownAt) return;
      navigate(`/chat/${encodePathSegment(id)}`, { replace: true });
    };
    const cached = storageGet(`${GENERAL_CONVERSATION_KEY_PREFIX}${userId}`);
    if (cached) {
      void conversationStore.ensureMessages(cached);
      go(cached);
      void conversationStore.ensureGeneral();
      return;
    }
    const attempt = (n: number) => {
      void conversationStore.ensureGeneral().then((id) => {
        if (!alive) return;
        if (id) return go(id);
        timer = setTimeout(() => attempt(n + 1), generalRetryMs(n));
      });
    };
    attempt(0);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [userId, navigate, shownAt]);

  return <PellochLoading label="Opening your space" />;
}
