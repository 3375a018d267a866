/**
 * A repeated attempt on a fixed cadence that never overlaps itself: a tick that finds the
 * previous attempt still waiting for the service is skipped, so a slow service sees one request
 * at a time, never a pile of them. Polling ends when `onResult` says so, when `stop` is called
 * (a result still on its way is then ignored), or at the first tick more than `limitMs` after
 * the poll began.
 */

export interface PollTiming {
  everyMs: number;
  limitMs: number;
}

export interface Poll {
  stop(): void;
}

export function startPoll<T>(
  attempt: () => Promise<T>,
  onResult: (value: T) => "stop" | "again",
  timing: PollTiming,
  clock: () => number = Date.now,
): Poll {
  const started = clock();
  let stopped = false;
  let inFlight = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const stop = () => {
    stopped = true;
    clearTimeout(timer);
  };

  const tick = async () => {
    if (stopped) return;
    if (clock() - started > timing.limitMs) {
      stop();
      return;
    }
    timer = setTimeout(tick, timing.everyMs);
    if (inFlight) return;
    inFlight = true;
    let outcome: "stop" | "again" = "again";
    try {
      const value = await attempt();
      if (!stopped) outcome = onResult(value);
    } catch (error) {
      if (!stopped) console.warn("[signup] Confirmation check failed:", error);
    } finally {
      inFlight = false;
    }
    if (outcome === "stop") stop();
  };

  timer = setTimeout(tick, timing.everyMs);
  return { stop };
}
