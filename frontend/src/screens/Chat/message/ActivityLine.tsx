import { useEffect, useRef, useState } from "react";
import { PellochFace } from "../../../ui/figure/PellochFace";
import type { Mood } from "../../../ui/figure/PellochMotion";
import { ASIDE_PACE, INTENT_PACE, LinePacer, type Activity, type ActivityState } from "./activity";

/** How the face looks while the reply listens, searches, shapes something or solves. */
const MOOD_OF_STATE: Record<ActivityState, Mood> = {
  listening: "look",
  searching: "curious",
  shaping: "working",
  solving: "thinking",
};

/** The line a working reply shows: its intent and, in parentheses, what runs now; paced. */
export function ActivityLine({
  activity,
  onStop,
  stopLabel = "Stop Pelloch",
}: {
  activity: Activity | null;
  onStop?: () => void;
  stopLabel?: string;
}) {
  const [intent, setIntent] = useState<string | null>(null);
  const [aside, setAside] = useState<string | null>(null);
  const pacers = useRef<{ intent: LinePacer; aside: LinePacer } | null>(null);
  if (!pacers.current)
    pacers.current = { intent: new LinePacer(INTENT_PACE, setIntent), aside: new LinePacer(ASIDE_PACE, setAside) };
  useEffect(() => {
    const p = pacers.current!;
    p.intent.set(activity ? activity.intent : null, activity?.concrete ?? false);
    p.aside.set(activity ? activity.aside : null, true);
  }, [activity?.intent, activity?.concrete, activity?.aside, activity]);
  useEffect(
    () => () => {
      pacers.current?.intent.stop();
      pacers.current?.aside.stop();
    },
    [],
  );
  if (!intent) return null;
  return (
    <div data-component="ActivityLine" data-state={activity?.state ?? "listening"} className="flex items-center gap-2">
      <PellochFace size={20} mood={MOOD_OF_STATE[activity?.state ?? "listening"]} label="Pelloch" />
      <span role="status">
        {intent}
        {aside && <span className="opacity-70"> ({aside})</span>}
      </span>
      {onStop && (
        <a
          href="#stop"
          aria-label={stopLabel}
          data-affordance-id="pelloch.stop"
          data-affordance-action="click"
          onClick={(event) => {
            event.preventDefault();
            onStop();
          }}
          className="underline"
        >
          Stop
        </a>
      )}
    </div>
  );
}
