/**
 * "Seen" reports of nested surfaces: POST /api/notifications/seen at most once per 30 seconds per
 * key. The first mark opens the key's window; marks inside it are gathered, and one report with
 * the time of the latest mark goes out when the window ends.
 */
import { apiFetch } from "../core/api";

export const SEEN_WINDOW_MS = 30_000;

export type SeenSender = (surface: string, at: string) => Promise<unknown>;

export const postSeen: SeenSender = (surface, at) =>
  apiFetch("/api/notifications/seen", { method: "POST", json: { surface, at }, redirectOn401: false });

export class SeenReporter {
  private readonly pending = new Map<string, { latest: number; timer: ReturnType<typeof setTimeout> }>();
  private readonly send: SeenSender;
  private readonly now: () => number;

  constructor(send: SeenSender = postSeen, now: () => number = Date.now) {
    this.send = send;
    this.now = now;
  }

  mark(surface: string): void {
    const at = this.now();
    const open = this.pending.get(surface);
    if (open) {
      open.latest = at;
      return;
    }
    const timer = setTimeout(() => {
      const entry = this.pending.get(surface);
      this.pending.delete(surface);
      if (!entry) return;
      this.send(surface, new Date(entry.latest).toISOString()).catch(() => {});
    }, SEEN_WINDOW_MS);
    this.pending.set(surface, { latest: at, timer });
  }

  /** Drops the reports still waiting (sign-out). */
  clear(): void {
    for (const { timer } of this.pending.values()) clearTimeout(timer);
    this.pending.clear();
  }
}

/** The page's one reporter. */
export const seenReporter = new SeenReporter();
