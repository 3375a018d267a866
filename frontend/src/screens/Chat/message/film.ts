/**
 * When an artifact's film counts as ready, failed or still being made, and how long the card
 * waits before it asks again.
 */

export const FILM_POLL_MS = 5_000;
export const FILM_POLL_MAX_MS = 60_000;
/** A film still being made this long after it started is taken as failed. */
export const FILM_GIVE_UP_S = 2_700;

export interface FilmVideo {
  status?: string;
  url?: string;
  poster?: string;
  width?: number;
  height?: number;
  /** Seconds since the epoch. */
  started_at?: number;
}

export type FilmState = "ready" | "failed" | "pending";

/**
 * The film's state at `nowMs`. A film without a start time is timed from when this page first saw
 * it pending, so a film the service forgot is not asked about for ever.
 */
export function filmState(video: FilmVideo, nowMs: number, firstSeenPendingMs: number): FilmState {
  if (video.status === "ready") return "ready";
  if (video.status === "failed") return "failed";
  const startedMs = typeof video.started_at === "number" ? video.started_at * 1000 : firstSeenPendingMs;
  return nowMs - startedMs > FILM_GIVE_UP_S * 1000 ? "failed" : "pending";
}

/** The wait before the next look: the usual interval, doubled after each failed look, capped. */
export function nextFilmPoll(failedLooksInARow: number): number {
  if (failedLooksInARow <= 0) return FILM_POLL_MS;
  return Math.min(FILM_POLL_MAX_MS, FILM_POLL_MS * 2 ** failedLooksInARow);
}
