/**
 * Toasts the signed-in user's new mail. Checks run at start, on the stream's arrival event, after
 * a stream reconnect or a hidden spell in which the arrivals' scope changed, and on window focus.
 */
import { useEffect, useRef } from "react";
import { changedScopesOf, shouldRefreshAfterGap } from "../lib/events/scopes";
import { openOutside, serviceUrl } from "../lib/core/links";
import {
  acknowledgeArrivals,
  ARRIVAL_SCOPE,
  arrivalToast,
  loadArrivals,
  MailArrivalChecker,
} from "../lib/mail/arrivals";
import { useRealtimeRefresh } from "../lib/realtime/useRealtimeSocket";
import { useToast } from "../ui/toast/Toast";

const SCOPES = [ARRIVAL_SCOPE];

export function MailArrivals() {
  const { showToast, dismissToast } = useToast();
  const checker = useRef<MailArrivalChecker | null>(null);

  useEffect(() => {
    const made = new MailArrivalChecker({
      load: loadArrivals,
      acknowledge: acknowledgeArrivals,
      hidden: () => document.visibilityState === "hidden",
      dismiss: dismissToast,
      show: (arrival) => {
        const toast = arrivalToast(arrival);
        const link = serviceUrl(arrival.url);
        const id: string = showToast({
          type: "info",
          title: toast.title,
          duration: toast.duration,
          action: link
            ? {
                label: toast.action,
                onClick: () => {
                  openOutside(link);
                  dismissToast(id);
                  made.forget(id);
                },
              }
            : undefined,
        });
        return id;
      },
    });
    checker.current = made;
    const check = () => void made.check();
    const onConnected = (event: Event) => {
      if (shouldRefreshAfterGap(changedScopesOf(event), SCOPES)) check();
    };
    check();
    window.addEventListener(`sse:${ARRIVAL_SCOPE}`, check);
    window.addEventListener("sse:connected", onConnected);
    window.addEventListener("focus", check);
    return () => {
      window.removeEventListener(`sse:${ARRIVAL_SCOPE}`, check);
      window.removeEventListener("sse:connected", onConnected);
      window.removeEventListener("focus", check);
      made.stop();
      if (checker.current === made) checker.current = null;
    };
  }, [showToast, dismissToast]);

  // The realtime socket's word on what changed while the page was hidden or the socket was down.
  useRealtimeRefresh(SCOPES, () => void checker.current?.check());
  return null;
}
