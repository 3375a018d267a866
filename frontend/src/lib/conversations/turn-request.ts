/**
 * What a turn tells the service besides the user's words: the surface the user is on (the chat,
 * a capture, a learning path whose plan is docked, or whatever the host passed), this page's
 * appearance, and the stored user message the reply answers.
 */
import { appearanceSnapshot } from "../stores/ui-store";
import { dockedPathFor } from "./plan-dock";
import type { Attachment, TranscriptMessage } from "./types";

export type Surface = Record<string, unknown> & { kind?: string };

export const TURN_MAX_TOKENS = 1600;
const CAPTURE_REFERENCE = /\[\[ref:capture:([^|\]]+)\|/;
const PATH_SURFACE_KINDS = new Set(["lesson_v4", "learning_path_v4"]);

function route(): string {
  return typeof window === "undefined" ? "/" : window.location.pathname;
}

/** The surface a turn names when the host passed none. */
export function derivedSurface(transcript: readonly TranscriptMessage[], conversationId: string | null): Surface {
  for (const message of transcript) {
    if (message.role !== "user") continue;
    const match = CAPTURE_REFERENCE.exec(message.content);
    if (match) return { kind: "capture", capture_id: match[1] };
  }
  const docked = dockedPathFor(conversationId);
  if (docked) return { kind: "learning_path_v4", route: route(), session_id: docked };
  return { kind: "chat", route: route() };
}

/** The host's surface (or the derived one) on a chat base, with the appearance and paired browser. */
export function turnSurface(
  hostSurface: Surface | undefined,
  transcript: readonly TranscriptMessage[],
  conversationId: string | null,
): Surface {
  const base = hostSurface ?? derivedSurface(transcript, conversationId);
  const surface: Surface = { ...base, kind: base.kind ?? "chat", appearance: appearanceSnapshot() };
  const root = typeof document === "undefined" ? null : document.documentElement;
  if (root?.hasAttribute("data-pelloch-chrome")) surface.chrome_device = root.getAttribute("data-pelloch-chrome");
  return surface;
}

/** The learning-path session a stored user message belongs to, by the turn's surface. */
export function pathIdOf(surface: Surface): string | undefined {
  if (!surface.kind || !PATH_SURFACE_KINDS.has(surface.kind)) return undefined;
  return typeof surface.session_id === "string" ? surface.session_id : undefined;
}

export interface TurnRequestInput {
  text: string;
  conversationId: string;
  sourceUserMessageId?: string;
  attachments: readonly Attachment[];
  surface: Surface;
}

/** The body of a chat turn, keys in the order the service documents them. */
export function turnRequestBody(input: TurnRequestInput): Record<string, unknown> {
  const body: Record<string, unknown> = {
    messages: [{ role: "user", content: input.text }],
    max_tokens: TURN_MAX_TOKENS,
    conversation_id: input.conversationId,
    source_user_message_id: input.sourceUserMessageId ?? null,
  };
  if (input.attachments.length > 0) body.file_ids = input.attachments.map((a) => a.file_id);
  body.surface = input.surface;
  body.composer = true;
  body.stream = true;
  return body;
}
