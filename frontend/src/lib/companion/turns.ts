/**
 * At most one guidance turn is current. A new turn is refused while the current one is younger
 * than a minute; an older one is taken to be stuck and abandoned, and the new one takes over.
 */
export const STUCK_TURN_MS = 60_000;

export class TurnTracker {
  private counter = 0;
  private current: { id: number; startedAt: number } | null = null;

  /** The new turn's number, or null when another turn is current and not stuck. */
  begin(now: number): number | null {
    if (this.current) {
      const age = now - this.current.startedAt;
      if (age < STUCK_TURN_MS) return null;
      console.warn("[Companion] abandoning a guidance turn stuck for", age);
    }
    this.counter += 1;
    this.current = { id: this.counter, startedAt: now };
    return this.counter;
  }

  isCurrent(id: number): boolean {
    return this.current?.id === id;
  }

  get busy(): boolean {
    return this.current !== null;
  }

  end(id: number): void {
    if (this.current?.id === id) this.current = null;
  }

  /** Forgets the current turn; its answers are no longer used. */
  clear(): void {
    this.current = null;
  }
}
