/**
 * Read marks of one (user, conversation): only the newest requested mark is sent, one request at
 * a time, and a mark no newer than one the service acknowledged is not sent at all. A mark counts
 * only when the service answers `success`.
 */

export interface ReadMark {
  messageId: string;
  /** The marked message's creation time (milliseconds). */
  at: number;
}

export type MarkSender = (messageId: string) => Promise<{ success?: unknown } | undefined>;

export class ReadCoalescer {
  private acknowledged: ReadMark | null = null;
  private wanted: ReadMark | null = null;
  private running: Promise<void> | null = null;

  constructor(private readonly sendMark: MarkSender) {}

  get lastAcknowledged(): ReadMark | null {
    return this.acknowledged;
  }

  /** Asks for a mark; resolves once every mark asked for so far was sent or dropped. */
  mark(mark: ReadMark): Promise<void> {
    if (this.acknowledged && mark.at <= this.acknowledged.at) return this.running ?? Promise.resolve();
    if (!this.wanted || mark.at > this.wanted.at) this.wanted = mark;
    this.running ??= this.drain().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async drain(): Promise<void> {
    while (this.wanted) {
      const next = this.wanted;
      this.wanted = null;
      if (this.acknowledged && next.at <= this.acknowledged.at) continue;
      try {
        const answer = await this.sendMark(next.messageId);
        if (answer?.success === true && (!this.acknowledged || next.at > this.acknowledged.at))
          this.acknowledged = next;
      } catch (error) {
        console.warn("[DM] Read mark failed:", error);
      }
    }
  }
}
