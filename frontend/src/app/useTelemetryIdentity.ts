import { useEffect, useRef } from "react";
import type { Session } from "../lib/session";
import { identifyUser, resetAnalytics } from "../lib/telemetry/analytics";
import { clearReportingUser, setReportingUser } from "../lib/telemetry/error-reporting";

/** Analytics and error reports follow who is signed in: identified on sign-in, reset at sign-out. */
export function useTelemetryIdentity(session: Session): void {
  const identified = useRef<string | null>(null);
  const user = session.status === "authenticated" ? session.user : null;
  useEffect(() => {
    if (user && identified.current !== user.id) {
      identified.current = user.id;
      const u = user as { id: string; email?: string | null; name?: string | null; provider?: string | null };
      identifyUser(u);
      setReportingUser(u);
    } else if (!user && identified.current && session.status === "unauthenticated") {
      identified.current = null;
      resetAnalytics();
      clearReportingUser();
    }
  }, [user, session.status]);
}
