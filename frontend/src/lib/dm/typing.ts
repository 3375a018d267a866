/**
 * Typing, both ways. Outgoing: each change of a non-blank draft says "started" and restarts a
 * 3,000 ms timer that says "stopped"; sending says "stopped" at once. Incoming: a user types for
 * 6,000 ms after their last "started", or until "stopped" or a message of theirs arrives.
 */
export const TYPING_IDLE_MS = 3_000;
export const TYPING_SHOWN_MS = 6_000;

export class OutgoingTyping {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly say: (started: boolean) => void) {}

  draftChanged(text: string): void {
    if (!text.trim()) return;
    this.say(true);
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.stop(), TYPING_IDLE_MS);
  }

  /** On send, and when leaving the conversation. */
  stop(): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.say(false);
  }
}

export class IncomingTyping {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(private readonly changed: (typing: string[]) => void) {}

  get typing(): string[] {
    return [...this.timers.keys()];
  }

  started(userId: string): void {
    const known = this.timers.get(userId);
    if (known) clearTimeout(known);
    this.timers.set(
      userId,
      setTimeout(() => this.stopped(userId), TYPING_SHOWN_MS),
    );
    if (!known) this.changed(this.typing);
  }

  /** A "stopped" frame or a message from the user. */
  stopped(userId: string): void {
    const known = this.timers.get(userId);
    if (!known) return;
    clearTimeout(known);
    this.timers.delete(userId);
    this.changed(this.typing);
  }

  clear(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    const had = this.timers.size > 0;
    this.timers.clear();
    if (had) this.changed([]);
  }
}
