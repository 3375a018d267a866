/**
 * Where a line written in a group goes: to the group's coach (a public mention of "@coach" or of
 * "@" and the coach's current name), to the writer's own assistant in private ("@pelloch"), or to
 * the group. A line naming both goes publicly to the coach, so the composer warns first.
 */

export type Route = "group" | "coach" | "pelloch";

export interface RouteInput {
  text: string;
  /** The coach's current name ("Coach" when the group never renamed it). */
  coachName?: string | null;
  /** Files, polls or apps attached to the line. */
  attachments?: number;
  /** Replying in a private exchange makes every text a request to the assistant. */
  replyingToExchange?: boolean;
}

export interface RouteResult {
  to: Route;
  /** Shown beside the draft; sending is still allowed. */
  warning: string | null;
  /** Sending is refused with this text. */
  refusal: string | null;
}

export const BOTH_NAMED_WARNING =
  "This names Coach too, so it goes to the whole group. Take out the @Coach to keep it between you and your Pelloch.";
export const PELLOCH_ATTACHMENTS = "Remove the attachments to send a text request to Pelloch.";
export const COACH_ATTACHMENTS = "Coach reads text only. Remove the attachments to ask it.";

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
/** "@" + `name` as a whole word, at the start or after a blank. */
const mentionOf = (name: string) => new RegExp(`(?:^|\\s)@${escape(name)}(?![\\p{L}\\p{N}_])`, "iu");

export function mentionsPelloch(text: string): boolean {
  return mentionOf("pelloch").test(text);
}

export function mentionsCoach(text: string, coachName?: string | null): boolean {
  if (mentionOf("coach").test(text)) return true;
  const name = coachName?.trim();
  return !!name && mentionOf(name).test(text);
}

/** A text addresses the writer's own assistant: it names "@pelloch" and not the coach. */
export function addressesPelloch(text: string, coachName?: string | null): boolean {
  return mentionsPelloch(text) && !mentionsCoach(text, coachName);
}

export function routeLine({ text, coachName, attachments = 0, replyingToExchange = false }: RouteInput): RouteResult {
  const coach = mentionsCoach(text, coachName);
  const pelloch = mentionsPelloch(text);
  if ((pelloch && !coach) || (replyingToExchange && !coach))
    return { to: "pelloch", warning: null, refusal: attachments > 0 ? PELLOCH_ATTACHMENTS : null };
  if (coach)
    return {
      to: "coach",
      warning: pelloch ? BOTH_NAMED_WARNING : null,
      refusal: attachments > 0 ? COACH_ATTACHMENTS : null,
    };
  return { to: "group", warning: null, refusal: null };
}
