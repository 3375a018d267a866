/**
 * Reaction marks go out one at a time for each (message, emoji): while one is in flight, later
 * toggles of the same pair leave only the newest wanted state to send next, and a toggle that
 * returns to what was last sent sends nothing. Different pairs never wait for or replace each
 * other, so a reaction on one message is never lost to a reaction on another.
 */

export type ReactionSender = (messageId: string, emoji: string, on: boolean) => Promise<void>;

interface Slot {
  /** What the service holds after the last mark that went out. */
  sent: boolean;
  wanted: boolean;
  running: Promise<void> | null;
}

export class ReactionQueue {
  private readonly slots = new Map<string, Slot>();

  constructor(
    private readonly sendMark: ReactionSender,
    private readonly failed: (messageId: string, emoji: string, error: unknown) => void,
  ) {}

  /** Wants the viewer's reaction `emoji` on `messageId` on or off; `was` is its state before. */
  toggle(messageId: string, emoji: string, on: boolean, was: boolean): Promise<void> {
    const key = `${messageId}\u0000${emoji}`;
    let slot = this.slots.get(key);
    if (!slot) this.slots.set(key, (slot = { sent: was, wanted: on, running: null }));
    slot.wanted = on;
    const s = slot;
    s.running ??= this.drain(messageId, emoji, s).finally(() => {
      s.running = null;
      if (this.slots.get(key) === s) this.slots.delete(key);
    });
    return s.running;
  }

  private async drain(messageId: string, emoji: string, slot: Slot): Promise<void> {
    while (slot.wanted !== slot.sent) {
      const next = slot.wanted;
      try {
        await this.sendMark(messageId, emoji, next);
        slot.sent = next;
      } catch (error) {
        this.failed(messageId, emoji, error);
        return;
      }
    }
  }
}
