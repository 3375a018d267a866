import { useEffect } from "react";

export const OUTSIDE_SIGN_IN_POLL_MS = 5_000;
/** How long the poll keeps going for a sign-in that is never finished; focus still reads again after. */
export const OUTSIDE_SIGN_IN_POLL_FOR_MS = 10 * 60_000;

/**
 * While a sign-in runs in the system browser, reads the service again every few seconds (not
 * while the page is hidden, and for ten minutes at most) and whenever the window regains the focus.
 */
export function useOutsideSignInWatch(waiting: boolean, reload: () => void): void {
  useEffect(() => {
    if (!waiting) return;
    let left = Math.ceil(OUTSIDE_SIGN_IN_POLL_FOR_MS / OUTSIDE_SIGN_IN_POLL_MS);
    const timer = window.setInterval(() => {
      if (--left <= 0) window.clearInterval(timer);
      if (!document.hidden) reload();
    }, OUTSIDE_SIGN_IN_POLL_MS);
    window.addEventListener("focus", reload);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", reload);
    };
  }, [waiting, reload]);
}
