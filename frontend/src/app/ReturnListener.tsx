import { useEffect, useLayoutEffect, useRef } from "react";
import { useNavigate } from "react-router-dom";
import { isMacDesktop, listen } from "../lib/core/bridge";
import { isReturnRoute, takeCursorReport, usePendingReport } from "../lib/agent/handoff";

/**
 * Mounted once in the main page's shell: brings the user back when the companion finishes.
 * The router hands out a new `navigate` on every move, so the listener reads the newest one
 * through a ref and subscribes once for the page's life: re-subscribing on each move would
 * leave a gap (the shell learns of a listener only after a round trip) in which a return is lost.
 */
export function ReturnListener() {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useLayoutEffect(() => {
    navigateRef.current = navigate;
  }, [navigate]);
  useEffect(() => {
    if (!isMacDesktop()) return;
    const unlisten = listen<unknown>("pelloch-return-to", ({ payload }) => {
      if (!isReturnRoute(payload)) return;
      const report = takeCursorReport(payload);
      if (report) usePendingReport.getState().publish(payload, report);
      void navigateRef.current(payload);
    }).catch(() => () => {});
    return () => void unlisten.then((stop) => stop());
  }, []);
  return null;
}
