import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { isMacDesktop, listen } from "../core/bridge";
import { isReturnRoute, takeCursorReport, usePendingReport } from "./handoff";

/** Mounted once in the main page's shell: brings the user back when the companion finishes. */
export function ReturnListener() {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isMacDesktop()) return;
    const unlisten = listen<unknown>("pelloch-return-to", ({ payload }) => {
      if (!isReturnRoute(payload)) return;
      const report = takeCursorReport(payload);
      if (report) usePendingReport.getState().publish(payload, report);
      void navigate(payload);
    }).catch(() => () => {});
    return () => void unlisten.then((stop) => stop());
  }, [navigate]);
  return null;
}
