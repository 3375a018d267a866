import { useEffect, useState } from "react";
import { apiPath } from "../../lib/core/api";
import { openEventStream } from "../../lib/events/event-stream";

/**
 * The learning paths whose calibration the service has closed while this view is open: it follows
 * the events of the path a waiting question belongs to, and an "lp4:calibration" event with `done`
 * closes it (a later one without `done` opens it again).
 */
export function useClosedCalibrations(pathId: string | null): ReadonlySet<string> {
  const [closed, setClosed] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    if (!pathId) return;
    return openEventStream(apiPath`/api/lp4/paths/${pathId}/events`, "path_id", pathId, "lp4:stream_open", (event) => {
      if (event.type !== "lp4:calibration") return;
      const done = event.done === true;
      setClosed((now) => {
        if (now.has(pathId) === done) return now;
        const next = new Set(now);
        if (done) next.add(pathId);
        else next.delete(pathId);
        return next;
      });
    });
  }, [pathId]);
  return closed;
}
