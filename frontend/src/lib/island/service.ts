/**
 * The island's service calls: the conversation its questions go to, each question stored, and
 * the streamed chat turn. Every call goes through the API client (bearer token, backend origin).
 */
import { apiFetch, apiPath } from "../core/api";
import { getStoredSessionToken } from "../core/token-store";
import { IslandStreamReader, type IslandStreamEvent } from "./chat-stream";

export interface IslandChatMessage {
  role: "user" | "assistant";
  content: string;
}

export interface IslandChatRequest {
  messages: IslandChatMessage[];
  conversationId: string | null;
  context: string | undefined;
  screenshot: string | null;
}

/** Creates the conversation titled with the first 60 characters of `text`; answers its id. */
export async function createIslandConversation(text: string): Promise<string> {
  const response = await apiFetch("/api/conversations/", { method: "POST", json: { title: text.slice(0, 60) } });
  if (!response.ok) throw new Error(`Failed to create conversation: ${response.status}`);
  const body = (await response.json()) as { id?: unknown };
  if (typeof body.id !== "string" || !body.id) throw new Error("Failed to create conversation: no id");
  return body.id;
}

/** Stores the user's question in the conversation; the answer is not needed. */
export async function postIslandQuestion(conversationId: string, content: string): Promise<void> {
  await apiFetch(apiPath`/api/conversations/${conversationId}/messages`, {
    method: "POST",
    json: { role: "user", content },
  });
}

/**
 * Runs one chat turn and calls `onEvent` for each event in order; resolves when the body ends
 * (a `done` or `error` event does not stop the reading, the caller decides what they mean).
 */
export async function streamIslandChat(
  request: IslandChatRequest,
  signal: AbortSignal,
  onEvent: (event: IslandStreamEvent) => void,
): Promise<void> {
  const body: Record<string, unknown> = {
    messages: request.messages,
    stream: true,
    conversation_id: request.conversationId,
    screenshot_base64: request.screenshot,
    provider: "anthropic",
    max_tokens: 1024,
    enable_cursor_guidance: true,
  };
  if (request.context !== undefined) body.context = request.context;
  // Without a session the service could only refuse; a signed-out island asks nothing.
  if (!getStoredSessionToken()) throw new Error("Not signed in");
  const response = await apiFetch("/api/chat", {
    method: "POST",
    json: body,
    headers: { Accept: "text/event-stream" },
    signal,
  });
  if (!response.ok || !response.body) throw new Error(`Chat error: ${response.status}`);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const lines = new IslandStreamReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    for (const event of lines.push(decoder.decode(value, { stream: true }))) onEvent(event);
  }
  for (const event of lines.push(decoder.decode())) onEvent(event);
  for (const event of lines.finish()) onEvent(event);
}
