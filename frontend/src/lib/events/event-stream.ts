/**
 * A long-lived stream of server-sent events for one record (a learning path, a pursuit): it keeps
 * reconnecting with a growing wait until it is stopped, announces each (re)opening with a made-up
 * event, and delivers only the events of that record (and "connected"). Every "data:" line is one
 * event; a line that is not JSON is skipped.
 */
import { apiFetch } from "../core/api";
import { pumpStream, TurnStreamReader } from "../conversations/turn-stream";

export type StreamEvent = Record<string, unknown>;

/** The wait before reconnecting after `failures` failures in a row: 2 s, 4 s, 8 s, then 15 s. */
export function reconnectDelayMs(failures: number): number {
  return Math.min(1000 * 2 ** Math.min(failures, 4), 15_000);
}

/** A status that ends the stream for good: the record is gone or not the viewer's. */
const FINAL_STATUSES = new Set([401, 403, 404]);

/**
 * Opens `url` as an event stream and hands `listener` every event whose `idKey` member equals `id`,
 * and "connected". Returns the function that stops it.
 */
export function openEventStream(
  url: string,
  idKey: string,
  id: string,
  openName: string,
  listener: (event: StreamEvent) => void,
): () => void {
  const abort = new AbortController();
  const { signal } = abort;
  let wake: (() => void) | null = null;
  const pause = (ms: number) =>
    new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, ms);
      wake = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  const deliver = (event: StreamEvent) => {
    if (signal.aborted) return;
    // Ids are compared as text: a service that sends a numeric id still names the same record.
    const own = event[idKey];
    if (event.type === "connected" || ((typeof own === "string" || typeof own === "number") && String(own) === id)) {
      listener(event);
    }
  };

  void (async () => {
    let failures = 0;
    while (!signal.aborted) {
      try {
        const response = await apiFetch(url, {
          headers: { Accept: "text/event-stream" },
          signal,
          redirectOn401: false,
        });
        if (FINAL_STATUSES.has(response.status)) return;
        if (!response.ok || !response.body) throw new Error(`event stream answered ${response.status}`);
        failures = 0;
        deliver({ type: openName, [idKey]: id });
        await pumpStream(response.body, new TurnStreamReader(deliver, () => undefined, true));
      } catch {
        // A failure of any kind counts toward the wait below.
      }
      if (signal.aborted) return;
      failures += 1;
      await pause(reconnectDelayMs(failures));
    }
  })();

  return () => {
    abort.abort();
    (wake as (() => void) | null)?.();
  };
}
