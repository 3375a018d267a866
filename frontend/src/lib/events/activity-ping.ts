/**
 * The activity ping: POST /api/notifications/activity, only while the page is visible and at most
 * once per five minutes. A new ping aborts the one still in flight; failures are ignored.
 */
import { apiFetch } from "../core/api";

export const PING_INTERVAL_MS = 300_000;

export type PingSender = (signal: AbortSignal) => Promise<unknown>;

export const postActivity: PingSender = (signal) =>
  apiFetch("/api/notifications/activity", { method: "POST", redirectOn401: false, signal });

export class ActivityPinger {
  private last: number | null = null;
  private inflight: AbortController | null = null;
  private readonly send: PingSender;
  private readonly isVisible: () => boolean;
  private readonly now: () => number;

  constructor(send: PingSender, isVisible: () => boolean, now: () => number = Date.now) {
    this.send = send;
    this.isVisible = isVisible;
    this.now = now;
  }

  /** Pings when the page is visible and the last ping is five minutes old; true when it did. */
  maybePing(): boolean {
    if (!this.isVisible()) return false;
    const now = this.now();
    if (this.last !== null && now - this.last < PING_INTERVAL_MS) return false;
    this.last = now;
    this.inflight?.abort();
    const attempt = new AbortController();
    this.inflight = attempt;
    this.send(attempt.signal)
      .catch(() => {})
      .finally(() => {
        if (this.inflight === attempt) this.inflight = null;
      });
    return true;
  }

  stop(): void {
    this.inflight?.abort();
    this.inflight = null;
  }
}
