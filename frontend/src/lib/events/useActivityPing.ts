import { useEffect } from "react";
import { ActivityPinger, postActivity } from "./activity-ping";
import { pageIsVisible } from "./page-attention";

const INPUT_EVENTS = ["pointerdown", "keydown", "wheel", "touchstart"] as const;

/**
 * Tells the service the user is active: at mount, when the page is shown or focused, and on the
 * user's own input, at most once per five minutes (counted afresh for each user).
 */
export function useActivityPing(userId: string | null | undefined): void {
  useEffect(() => {
    if (!userId) return;
    const pinger = new ActivityPinger(postActivity, () => pageIsVisible());
    const ping = () => void pinger.maybePing();
    const onInput = (event: Event) => {
      if (event.isTrusted) ping();
    };
    const first = setTimeout(ping, 0);
    document.addEventListener("visibilitychange", ping);
    window.addEventListener("focus", ping);
    for (const name of INPUT_EVENTS) document.addEventListener(name, onInput, { passive: true });
    return () => {
      clearTimeout(first);
      document.removeEventListener("visibilitychange", ping);
      window.removeEventListener("focus", ping);
      for (const name of INPUT_EVENTS) document.removeEventListener(name, onInput);
      pinger.stop();
    };
  }, [userId]);
}
