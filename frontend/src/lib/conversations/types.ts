/**
 * The shapes the assistant's conversations take: as the service stores them, and as the engine
 * holds a transcript while it works on it. Conversion between the two is lossless for what the
 * service stores; the working form adds the local id and the stated intent of a running reply.
 */
import { isRecord } from "../shared/json-record";

export interface Conversation {
  id: string;
  title: string;
  /** "general" for the user's one ongoing conversation; absent otherwise. */
  kind?: string;
  memory_private?: boolean;
  lesson_session_id?: string | null;
  checkpoint_number?: number | null;
  user_id?: string;
  created_at?: string;
  updated_at?: string;
  /** Kept on the client only, from the completed tool calls seen so far. */
  features?: Feature[];
}

export type Feature = "podcast" | "path" | "pursuit" | "voice";

export interface Attachment {
  file_id: string;
  filename: string;
  content_type: string;
  size: number;
}

export interface ToolEntry {
  tool: string;
  status: string;
  label?: string;
  data?: Record<string, unknown>;
}

export interface StoredMessage {
  id: string;
  conversation_id: string;
  role: string;
  content: string;
  created_at: string;
  tool_calls: ToolEntry[] | null;
  attachments: Attachment[] | null;
}

export interface TranscriptMessage {
  id: string;
  persistedId?: string;
  role: "user" | "assistant";
  content: string;
  createdAt?: string;
  tools?: ToolEntry[];
  intent?: string;
  attachments?: Attachment[];
}

/** A message waiting in the send queue. */
export interface QueuedSend {
  id: string;
  text: string;
  attachments: Attachment[];
}

/** The service's view of a conversation's turn. */
export interface TurnState {
  active: boolean;
  unanswered?: boolean;
  job_id?: string | null;
  progress?: { content?: string; tools?: ToolEntry[]; intent?: string } | null;
  /** Only when asked about one user message: null while no reply exists, else its id (may be ""). */
  message_id?: string | null;
}

const FEATURE_OF_TOOL: Record<string, Feature> = {
  narrate: "podcast",
  create_learning_path: "path",
  create_pursuit: "pursuit",
  start_voice_session: "voice",
};

export function featureOfTool(tool: string): Feature | undefined {
  return FEATURE_OF_TOOL[tool];
}

function randomTail(): string {
  return Math.random().toString(36).slice(2, 10);
}

/** A local message id: the role, the time in milliseconds and a random tail. */
export function localMessageId(role: "user" | "assistant"): string {
  return `${role}-${Date.now()}-${randomTail()}`;
}

/** The token that marks which send holds a conversation's claim. */
export function claimToken(): string {
  return `turn-${Date.now()}-${randomTail()}`;
}

/** The id that names a message on the service once it is stored, else its local id. */
export function messageKey(message: TranscriptMessage): string {
  return message.persistedId ?? message.id;
}

export function fromStored(message: StoredMessage): TranscriptMessage {
  const out: TranscriptMessage = {
    id: message.id,
    persistedId: message.id,
    role: message.role === "assistant" ? "assistant" : "user",
    content: typeof message.content === "string" ? message.content : "",
    createdAt: message.created_at,
  };
  if (Array.isArray(message.tool_calls)) out.tools = message.tool_calls;
  if (Array.isArray(message.attachments)) out.attachments = message.attachments;
  return out;
}

export function toStored(message: TranscriptMessage, conversationId: string): StoredMessage {
  return {
    id: message.persistedId ?? message.id,
    conversation_id: conversationId,
    role: message.role,
    content: message.content,
    created_at: message.createdAt ?? new Date().toISOString(),
    tool_calls: message.tools ?? null,
    attachments: message.attachments ?? null,
  };
}

/** A conversation read from an answer, or null when the answer has no usable id. */
export function asConversation(value: unknown): Conversation | null {
  if (!isRecord(value) || typeof value.id !== "string" || !value.id) return null;
  return { ...(value as unknown as Conversation), title: typeof value.title === "string" ? value.title : "" };
}

export function asStoredMessage(value: unknown): StoredMessage | null {
  if (!isRecord(value) || typeof value.id !== "string" || !value.id) return null;
  return value as unknown as StoredMessage;
}

export function asToolEntries(value: unknown): ToolEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is ToolEntry => isRecord(entry) && typeof entry.tool === "string");
}

export { isRecord };
