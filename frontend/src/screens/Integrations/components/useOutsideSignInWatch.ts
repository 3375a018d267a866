import { useEffect } from "react";

export const OUTSIDE_SIGN_IN_POLL_MS = 5_000;

/**
 * While a sign-in runs in the system browser, reads the service again every few seconds (not
 * while the page is hidden) and whenever the window regains the focus.
 */
export function useOutsideSignInWatch(waiting: boolean, reload: () => void): void {
  useEffect(() => {
    if (!waiting) return;
    const timer = window.setInterval(() => {
      if (!document.hidden) reload();
    }, OUTSIDE_SIGN_IN_POLL_MS);
    window.addEventListener("focus", reload);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", reload);
    };
  }, [waiting, reload]);
}
