/**
 * Which transcript messages the conversation view shows and how: assistant turns that chose to
 * say nothing stay hidden, a message that is only a path marker becomes a link card, and the
 * actions a message offers (edit, retry).
 */
import type { TranscriptMessage } from "../../lib/conversations";
import { inAppPath } from "../../lib/core/links";
import { referencePreview } from "../../ui/markdown";
import { isRecord } from "../../lib/shared/json-record";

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

const str = (value: unknown): string | undefined => (typeof value === "string" && value.trim() ? value : undefined);

const completedTool = (message: TranscriptMessage | undefined, tool: string) =>
  (message?.tools ?? []).find((t) => t.tool === tool && t.status === "completed" && isRecord(t.data));

// ---- receipts ------------------------------------------------------------------------------

export interface Receipt {
  text: string;
  /** Where "Open" goes, for a receipt of something done. */
  path?: string;
}

const RECEIPT_WORDS: Record<string, [done: string, notDone: string]> = {
  join_community: ["Joined", "Couldn't join"],
  send_message: ["Sent to", "Couldn't send to"],
  post: ["Posted in", "Couldn't post in"],
  lend: ["Lent", "Couldn't lend"],
  answer_question: ["Answered", "Couldn't answer"],
  agent_send: ["Sent to", "Couldn't send to"],
};

function receiptData(message: TranscriptMessage | undefined): Record<string, unknown> | null {
  const receipt = completedTool(message, "offer_receipt")?.data?.receipt;
  return isRecord(receipt) ? receipt : null;
}

function receiptFrom(receipt: Record<string, unknown>): Receipt | null {
  const done = receipt.status === "done" || receipt.done === true;
  const path = done ? inAppPath(receipt.path) : null;
  const line = str(receipt.line);
  if (line) return path ? { text: line, path } : { text: line };
  const words = RECEIPT_WORDS[str(receipt.kind) ?? ""];
  if (!words) return null;
  const text = [done ? words[0] : words[1], str(receipt.name)].filter(Boolean).join(" ");
  return path ? { text, path } : { text };
}

/**
 * The receipt row a message shows in place of its bubble: a user message whose reply carries a
 * receipt without its own line (the words that went out), or an assistant message whose receipt
 * has a line.
 */
export function receiptOf(messages: readonly TranscriptMessage[], index: number): Receipt | null {
  const message = messages[index];
  if (!message) return null;
  if (message.role === "user") {
    const next = messages[index + 1];
    const receipt = next?.role === "assistant" ? receiptData(next) : null;
    return receipt && !str(receipt.line) ? receiptFrom(receipt) : null;
  }
  const receipt = receiptData(message);
  return receipt && str(receipt.line) ? receiptFrom(receipt) : null;
}

// ---- agent lines ---------------------------------------------------------------------------

export interface AgentLine {
  title: string;
  name?: string;
  quote?: string;
  question?: string;
  imageUrl?: string;
}

/** Someone's agent asking about the user: from an `agent_line` entry, else an answered offer. */
export function agentLineOf(message: TranscriptMessage): AgentLine | null {
  if (message.role !== "assistant") return null;
  const line = completedTool(message, "agent_line")?.data;
  if (line && str(line.title))
    return {
      title: str(line.title)!,
      name: str(line.name),
      quote: str(line.quote),
      question: str(line.question),
      imageUrl: str(line.image_url),
    };
  const answer = completedTool(message, "offer_answer")?.data;
  const offer = answer && isRecord(answer.offer) ? answer.offer : null;
  if (offer && str(offer.title))
    return {
      title: `${str(offer.title)} asked about you`,
      name: str(offer.title),
      quote: str(offer.subtitle),
      question: str(answer!.question),
      imageUrl: str(offer.image_url),
    };
  return null;
}

// ---- offers --------------------------------------------------------------------------------

export type OfferKind = "join_community" | "send_message" | "post" | "lend";

export interface OfferFace {
  id?: string;
  display_name?: string;
  username?: string;
  avatar_url?: string;
}

export interface Offer {
  offer_id: string;
  kind: OfferKind;
  title: string;
  subtitle?: string;
  detail?: string;
  image_url?: string;
  banner_url?: string;
  community_id?: string;
  member_id?: string;
  faces: OfferFace[];
  heading?: string;
  why?: string;
  primary?: string;
  secondary?: string;
}

const OFFER_TOOLS = new Set(["offer_join_community", "offer_message", "offer_post", "offer_lend"]);
const OFFER_KINDS = new Set<string>(["join_community", "send_message", "post", "lend"]);
const KIND_OF_TOOL: Record<string, OfferKind> = {
  offer_join_community: "join_community",
  offer_message: "send_message",
  offer_post: "post",
  offer_lend: "lend",
};

/** How a face is named: its display name, else "@" and its user name, else "Learner". */
export const faceName = (face: OfferFace) => face.display_name ?? (face.username ? `@${face.username}` : "Learner");

/** The longest words each kind of offer may send (only these two can be edited). */
export const OFFER_WORD_LIMITS: Partial<Record<OfferKind, number>> = { send_message: 2_000, post: 4_000 };

/**
 * The offer the last assistant message makes: from the end of its tool entries, the first
 * completed offer still open; none when the user already tapped it here.
 */
export function offerOf(messages: readonly TranscriptMessage[], tapped: ReadonlySet<string>): Offer | null {
  const last = messages[lastAssistantIndex(messages)];
  if (!last) return null;
  for (const entry of [...(last.tools ?? [])].reverse()) {
    if (!OFFER_TOOLS.has(entry.tool) || entry.status !== "completed" || !isRecord(entry.data)) continue;
    const raw = entry.data.offer;
    if (!isRecord(raw) || raw.status !== "open" || !str(raw.offer_id)) continue;
    const id = str(raw.offer_id)!;
    if (tapped.has(id)) return null;
    const kind = OFFER_KINDS.has(String(raw.kind)) ? (raw.kind as OfferKind) : KIND_OF_TOOL[entry.tool]!;
    return {
      offer_id: id,
      kind,
      title: str(raw.title) ?? "",
      subtitle: str(raw.subtitle),
      detail: typeof raw.detail === "string" ? raw.detail : undefined,
      image_url: str(raw.image_url),
      banner_url: str(raw.banner_url),
      community_id: str(raw.community_id),
      member_id: str(raw.member_id),
      faces: Array.isArray(raw.faces) ? raw.faces.filter(isRecord).map((f) => f as OfferFace) : [],
      heading: str(raw.heading),
      why: str(raw.why),
      primary: str(raw.primary),
      secondary: str(raw.secondary),
    };
  }
  return null;
}

const OFFER_LABEL: Record<OfferKind, string> = {
  send_message: "Message to ",
  post: "Post in ",
  lend: "Lend ",
  join_community: "Join ",
};

export const offerLabel = (offer: Offer) => `${OFFER_LABEL[offer.kind]}${offer.title}`;

/** The offer card's header line. */
export function offerHeader(offer: Offer): string {
  if (offer.kind === "send_message") return `Meet ${offer.title.split(/\s+/)[0] ?? ""}`.trim();
  return offer.heading ?? offer.title;
}

// ---- awaiting an answer --------------------------------------------------------------------

/** The waiting questions that belong to a learning path's calibration. */
const PATH_QUESTIONS = new Set(["calibration_question", "calibrate_path", "create_learning_path"]);

/** The entry the last assistant message ends with, when it is a question waiting for the user. */
function waitingEntry(messages: readonly TranscriptMessage[]) {
  const last = messages[lastAssistantIndex(messages)];
  const entry = last?.tools?.at(-1);
  if (!last || !entry || entry.status !== "completed") return null;
  const data = isRecord(entry.data) ? entry.data : {};
  if (data.calibration_closed === true) return null;
  const waiting =
    entry.tool === "calibration_question" ||
    ((entry.tool === "calibrate_path" || entry.tool === "calibrate_pursuit") && data.done === false) ||
    (entry.tool === "create_learning_path" && !!str(data.path_id) && !data.reads_material) ||
    (entry.tool === "create_pursuit" && !!str(data.pursuit_id));
  return waiting
    ? { messageId: last.id, pathId: PATH_QUESTIONS.has(entry.tool) ? (str(data.path_id) ?? null) : null }
    : null;
}

/** Whether the last assistant message ends with a question waiting for the user. */
export function awaitsAnswer(messages: readonly TranscriptMessage[]): string | null {
  return waitingEntry(messages)?.messageId ?? null;
}

/** The learning path whose calibration the waiting question belongs to, if any. */
export function awaitedPath(messages: readonly TranscriptMessage[]): string | null {
  return waitingEntry(messages)?.pathId ?? null;
}

// ---- sections ------------------------------------------------------------------------------

export interface SectionMark {
  messageId: string;
  title: string;
  preview: string;
  emphasis: boolean;
}

const RICH_REFERENCE = /\[\[ref:(artifact|voice_session|path_v4|path_v3|path_v1):/;

/** One section per user message with text: its title, the reply's preview, and whether the reply made something. */
export function sectionsOf(messages: readonly TranscriptMessage[]): SectionMark[] {
  const out: SectionMark[] = [];
  messages.forEach((m, i) => {
    if (m.role !== "user" || !m.content.trim()) return;
    const reply = messages[i + 1]?.role === "assistant" ? messages[i + 1]! : null;
    out.push({
      messageId: m.id,
      title: referencePreview(m.content, 80),
      preview: reply ? referencePreview(reply.content, 180) : "",
      emphasis: !!reply && RICH_REFERENCE.test(reply.content),
    });
  });
  return out;
}

/** Where a marker sits: the message's middle as a share of the scroll height, kept within 0.01..0.99. */
export const sectionRatio = (top: number, height: number, scrollHeight: number) =>
  scrollHeight > 0 ? Math.min(0.99, Math.max(0.01, (top + height / 2) / scrollHeight)) : 0.01;

/** The learning paths and pursuits the conversation's completed tools made, each once, first seen first. */
export function createdIn(messages: readonly TranscriptMessage[]): { paths: string[]; pursuits: string[] } {
  const paths: string[] = [];
  const pursuits: string[] = [];
  for (const m of messages)
    for (const t of m.tools ?? []) {
      if (t.status !== "completed" || !isRecord(t.data)) continue;
      const path = t.tool === "create_learning_path" ? str(t.data.path_id) : undefined;
      const pursuit = t.tool === "create_pursuit" ? str(t.data.pursuit_id) : undefined;
      if (path && !paths.includes(path)) paths.push(path);
      if (pursuit && !pursuits.includes(pursuit)) pursuits.push(pursuit);
    }
  return { paths, pursuits };
}
