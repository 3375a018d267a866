/**
 * The wizard's rules over an import: which step it shows, the channel choices applied to the
 * shown plan at once, the serial queue that sends them, and the texts built from an import.
 */
import type { DiscordChannel, DiscordImport, ImportPlan, PlanChange } from "./client";

export type WizardStep = "tell" | "choose" | "running" | "done";

/** The step an import shows; `told` is whether the members' notice was passed this visit. */
export function stepOf(item: DiscordImport, told: boolean): WizardStep {
  if (item.status === "done") return "done";
  if (item.status === "importing" && !item.stalled) return "running";
  if (item.status === "linked" && !told) return "tell";
  return "choose";
}

/** Stopped partway: a failure, a cancel or a stall; the start button then picks up again. */
export const stoppedPartway = (item: DiscordImport) =>
  item.status === "failed" || item.status === "cancelled" || (item.status === "importing" && item.stalled);

/** Polled while it runs and moves; a stalled import is not. */
export const shouldPoll = (item: DiscordImport) => item.status === "importing" && !item.stalled;
export const POLL_MS = 3_000;

/** Consecutive channels of one category form a group. */
export function categoryGroups(
  channels: readonly DiscordChannel[],
): Array<{ category: string | null; channels: DiscordChannel[] }> {
  const groups: Array<{ category: string | null; channels: DiscordChannel[] }> = [];
  for (const c of channels) {
    const last = groups.at(-1);
    if (last && last.category === c.category) last.channels.push(c);
    else groups.push({ category: c.category, channels: [c] });
  }
  return groups;
}

/** The plan with a channel chosen or not; an unreadable channel stays unchosen. */
export function withChannel(plan: ImportPlan, id: string, selected: boolean): ImportPlan {
  return {
    ...plan,
    channels: plan.channels.map((c) => (c.id === id ? { ...c, selected: selected && c.readable } : c)),
  };
}

/** Every readable channel of a category chosen, or none of them. */
export function withCategory(plan: ImportPlan, category: string | null, selected: boolean): ImportPlan {
  return {
    ...plan,
    channels: plan.channels.map((c) => (c.category === category ? { ...c, selected: selected && c.readable } : c)),
  };
}

export const selectedIds = (plan: ImportPlan) => plan.channels.filter((c) => c.selected && c.readable).map((c) => c.id);

export function startLabel(item: DiscordImport): string {
  if (stoppedPartway(item)) return "Pick up where it stopped";
  const n = selectedIds(item.plan).length;
  return `Bring ${n} ${n === 1 ? "channel" : "channels"} over`;
}

/** The wizard's opening line: into the group it was opened from, or a new group. */
export function introText(groupName: string | null): string {
  return groupName
    ? `Bring a Discord server into ${groupName}. Each channel you pick comes over as a new one, with every message, picture, reply and reaction at the time it was said. One can fill Chat instead.`
    : "Turn a Discord server into a new group. Its channels come with every message, picture, reply and reaction, each at the time it was said.";
}

export function membersNotice(server: string, optOut: string): string {
  return (
    `We're moving ${server} to Orrivale, and bringing our message history with us.\n\n` +
    `If you'd rather your messages stay here, sign in with Discord at ${optOut} and they won't come over (or will be removed if they already have).`
  );
}

export function invitationPost(group: string, invite: string, claim: string): string {
  return (
    `${group} is on Orrivale now, with our history: ${invite}\n\n` +
    `Once you're in, sign in with Discord at ${claim} to put your name back on what you said.`
  );
}

/** Only a plain id may name the group the return goes to. */
export const safeGroupId = (value: string | null) => (value && /^[A-Za-z0-9-]+$/.test(value) ? value : null);

/**
 * Sends plan changes one after another. Every change goes out in order; only the reply to the
 * newest change is applied (an older one that lands late is dropped); a failure calls `onFailed`.
 */
export class PlanQueue {
  private tail: Promise<unknown> = Promise.resolve();
  private sent = 0;

  constructor(
    private readonly send: (change: PlanChange) => Promise<DiscordImport>,
    private readonly onReply: (item: DiscordImport) => void,
    private readonly onFailed: (error: unknown) => void,
  ) {}

  push(change: PlanChange): Promise<void> {
    const mine = ++this.sent;
    const run = async () => {
      try {
        const reply = await this.send(change);
        if (mine === this.sent) this.onReply(reply);
      } catch (error) {
        this.onFailed(error);
      }
    };
    const next = this.tail.then(run);
    this.tail = next;
    return next;
  }
}
