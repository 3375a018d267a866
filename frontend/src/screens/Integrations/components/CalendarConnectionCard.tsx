/**
 * The Google Calendar panel: the connected address, connecting (again) through the service's
 * sign-in, and disconnecting. An answer that arrives after the signed-in user changed is dropped.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import {
  calendarReturnText,
  disconnectCalendar,
  loadCalendarConnection,
  startCalendarConnect,
  type CalendarConnection,
} from "../../../lib/integrations/calendar";
import { frontendOrigin, handOffSignIn } from "../../../lib/integrations/sign-in";
import { useSessionSnapshot } from "../../../lib/session";
import { Button } from "../../../ui/Button";
import { Notice } from "../../../ui/Surfaces";
import { useOneAction } from "./useOneAction";
import { useOutsideSignInWatch } from "./useOutsideSignInWatch";

export function CalendarConnectionCard({ returnMarker }: { returnMarker: string | null }) {
  const userId = useSessionSnapshot((s) => s.userId);
  const [connection, setConnection] = useState<CalendarConnection | null>(null);
  const { busy, error, setError, act } = useOneAction();
  const [waiting, setWaiting] = useState(false);
  const owner = useRef(userId);
  owner.current = userId;

  const reload = useCallback(async () => {
    const askedFor = owner.current;
    try {
      const answer = await loadCalendarConnection();
      if (owner.current !== askedFor) return;
      setConnection(answer);
      setError(null);
    } catch {
      if (owner.current === askedFor) setError("Your calendar connection couldn't be loaded.");
    }
  }, [setError]);

  useEffect(() => {
    setConnection(null);
    void reload();
  }, [userId, reload]);
  useOutsideSignInWatch(waiting, reload);

  const change = (run: () => Promise<void>) => act(run, "Your connection couldn't be changed.", { fixed: true });

  const returned = calendarReturnText(returnMarker);
  if (!connection?.available && !error) return returned ? <Notice tone="warning">{returned}</Notice> : null;
  const connected = connection?.status === "connected";
  return (
    <div data-component="CalendarConnectionCard" className="flex flex-col gap-3">
      <p className="type-body-sm">
        Pelloch can read your primary calendar and prepare meetings. You review every change before invitations are
        sent.
      </p>
      {returned && <Notice tone="warning">{returned}</Notice>}
      {error && <Notice tone="error">{error}</Notice>}
      {connection?.email && connection.status !== "disconnected" && <p className="type-label-md">{connection.email}</p>}
      {connection && (
        <div className="flex flex-wrap gap-2">
          {!connected && (
            <Button
              size="sm"
              disabled={busy}
              onClick={() =>
                void change(async () => {
                  if (handOffSignIn(await startCalendarConnect(frontendOrigin())) === "opened-outside")
                    setWaiting(true);
                })
              }
            >
              {connection.status === "needs_reauth" ? "Connect again" : "Connect Google Calendar"}
            </Button>
          )}
          {connection.status !== "disconnected" && (
            <Button
              size="sm"
              variant="secondary"
              disabled={busy}
              onClick={() =>
                void change(async () => {
                  await disconnectCalendar();
                  await reload();
                })
              }
            >
              Disconnect
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
