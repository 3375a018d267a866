/**
 * Which transcript messages the conversation view shows and how: assistant turns that chose to
 * say nothing stay hidden, a message that is only a path marker becomes a link card, and the
 * actions a message offers (edit, retry).
 */
import type { TranscriptMessage } from "../../lib/conversations";

/** An assistant message with no text, no attachments and a say-nothing tool entry. */
export function isSilentTurn(message: TranscriptMessage): boolean {
  return (
    message.role === "assistant" &&
    !message.content.trim() &&
    !(message.attachments && message.attachments.length > 0) &&
    (message.tools ?? []).some((t) => t.tool === "say_nothing")
  );
}

/** The messages shown: silent turns are hidden, except the last one while a reply runs. */
export function visibleMessages(messages: readonly TranscriptMessage[], replyRunning: boolean): TranscriptMessage[] {
  return messages.filter((m, i) => !isSilentTurn(m) || (replyRunning && i === messages.length - 1));
}

const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
const PATH_LINK = new RegExp(`^\\[\\[pelloch:path-link:(${UUID})\\]\\]$`, "i");
const PATH_BUILD = new RegExp(`^\\[\\[pelloch:path-build:(${UUID})\\]\\]$`, "i");

export type LinkCard = { kind: "path-link"; conversationId: string } | { kind: "path-build"; id: string };

/** A message whose whole text is a path marker, as the card it shows. */
export function linkCardOf(message: TranscriptMessage): LinkCard | null {
  const text = message.content.trim();
  const link = PATH_LINK.exec(text);
  if (link) return { kind: "path-link", conversationId: link[1]!.toLowerCase() };
  const build = PATH_BUILD.exec(text);
  if (build) return { kind: "path-build", id: build[1]!.toLowerCase() };
  return null;
}

/** The last assistant reply among the shown messages, whose retry is offered. */
export function lastAssistantIndex(messages: readonly TranscriptMessage[]): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i]!.role === "assistant") return i;
  return -1;
}

/** Whether a message is stored by the service (local placeholders have no persisted id). */
export const isStored = (message: TranscriptMessage) => !!message.persistedId;

/** The newest own stored message with text, for ArrowUp in an empty composer. */
export function lastEditable(messages: readonly TranscriptMessage[]): TranscriptMessage | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i]!;
    if (m.role === "user" && m.content.trim() && isStored(m)) return m;
  }
  return null;
}

/** The quick replies the last assistant message offers (its completed `offer_replies` entry). */
export function quickRepliesOf(
  messages: readonly TranscriptMessage[],
): { messageId: string; options: string[] } | null {
  const last = messages[lastAssistantIndex(messages)];
  if (!last || messages.at(-1) !== last) return null;
  const entry = [...(last.tools ?? [])].reverse().find((t) => t.tool === "offer_replies" && t.status === "completed");
  const options = (entry?.data as { options?: unknown } | undefined)?.options;
  if (!Array.isArray(options)) return null;
  const texts = options.filter((o): o is string => typeof o === "string" && o.trim() !== "");
  return texts.length > 0 ? { messageId: last.persistedId ?? last.id, options: texts } : null;
}
