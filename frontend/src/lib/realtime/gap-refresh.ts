/**
 * Refresh after gaps: a live list registers a refresh with the scopes it shows. It refreshes
 * when the socket becomes ready again (`readyVersion` rises) and the changed scopes match, and
 * when the page becomes visible again and the quiet answer for the hidden time matches. A check
 * made within 2,000 ms after the page became visible waits for that answer; a later check (or one
 * with no answer) counts as changed.
 */
import { shouldRefreshAfterGap } from "../events/scopes";
import type { RealtimeState } from "./realtime-socket";

export const QUIET_WAIT_WINDOW_MS = 2_000;

interface Registration {
  scopes: readonly string[];
  refresh: () => void;
}

export interface GapSource {
  current: RealtimeState;
  onState(listener: (state: RealtimeState) => void): () => void;
  askQuiet(leadMs: number): Promise<string[] | null>;
}

export class GapRefresher {
  private readonly registrations = new Set<Registration>();
  private seenVersion: number;
  private visibleAt: number | null = null;
  private quiet: Promise<string[] | null> | null = null;

  constructor(
    private readonly source: GapSource,
    private readonly now: () => number = () => Date.now(),
  ) {
    this.seenVersion = source.current.readyVersion;
    source.onState((state) => {
      if (state.readyVersion <= this.seenVersion) return;
      this.seenVersion = state.readyVersion;
      for (const r of [...this.registrations]) {
        if (shouldRefreshAfterGap(state.changedScopes, r.scopes)) r.refresh();
      }
    });
  }

  /** Calls `refresh` whenever a gap may have changed one of `scopes`; returns the unregister. */
  register(scopes: readonly string[], refresh: () => void): () => void {
    const r: Registration = { scopes, refresh };
    this.registrations.add(r);
    return () => this.registrations.delete(r);
  }

  /** The page became visible after `hiddenMs` hidden: one quiet ask, whose answer every registration checks. */
  pageShown(hiddenMs: number): void {
    this.visibleAt = this.now();
    const ask = this.source.askQuiet(hiddenMs);
    this.quiet = ask;
    void ask.then((changed) => {
      if (this.quiet !== ask) return;
      for (const r of [...this.registrations]) {
        if (shouldRefreshAfterGap(changed, r.scopes)) r.refresh();
      }
    });
  }

  /**
   * Whether a screen that checks now (for instance when it mounts after the page came back) should
   * refresh: within 2,000 ms of becoming visible it waits for the quiet answer; later it refreshes.
   */
  async check(scopes: readonly string[]): Promise<boolean> {
    if (this.visibleAt !== null && this.quiet && this.now() - this.visibleAt <= QUIET_WAIT_WINDOW_MS) {
      return shouldRefreshAfterGap(await this.quiet, scopes);
    }
    return true;
  }
}
