/**
 * The service calls on conversations. Calls documented as failing to a fallback log the failure
 * and answer it; the others throw (an `ApiError` for a non-2xx answer) so that their callers can
 * tell a refusal from a network failure. Reads are cancelled when the signed-in user changes.
 */
import { apiFetch, apiJson, apiPath } from "../core/api";
import { generationSignal } from "../stores/factory";
import {
  asConversation,
  asStoredMessage,
  isRecord,
  type Attachment,
  type Conversation,
  type StoredMessage,
  type TurnState,
} from "./types";

export const LIST_PAGE_SIZE = 50;
export const MESSAGE_PAGE_SIZE = 60;

function logFailure(what: string, error: unknown): void {
  console.error(`[Pelloch] ${what} failed:`, error);
}

export async function createConversation(title: string, memoryPrivate: boolean): Promise<Conversation | null> {
  try {
    const json: Record<string, unknown> = { title };
    if (memoryPrivate) json.memory_private = true;
    return asConversation(await apiJson("/api/conversations/", { method: "POST", json }));
  } catch (error) {
    logFailure("Creating a conversation", error);
    return null;
  }
}

/** One page of the user's assistant conversations; throws on failure. */
export async function fetchConversationPage(
  offset: number,
  search?: string,
  signal: AbortSignal = generationSignal(),
): Promise<Conversation[]> {
  const query = new URLSearchParams({ pelloch: "true", limit: String(LIST_PAGE_SIZE), offset: String(offset) });
  const q = search?.trim();
  if (q) query.set("q", q);
  const answer = await apiJson<unknown>(`/api/conversations/?${query}`, { signal });
  if (!Array.isArray(answer)) throw new Error("The conversation list is not a list");
  return answer.map(asConversation).filter((c): c is Conversation => c !== null);
}

export async function fetchConversation(id: string): Promise<Conversation | null> {
  try {
    return asConversation(await apiJson(apiPath`/api/conversations/${id}`, { signal: generationSignal() }));
  } catch (error) {
    logFailure("Loading a conversation", error);
    return null;
  }
}

export async function fetchGeneralConversation(): Promise<Conversation | null> {
  try {
    return asConversation(await apiJson("/api/conversations/general", { signal: generationSignal() }));
  } catch (error) {
    logFailure("Loading the general conversation", error);
    return null;
  }
}

export interface MessagePageQuery {
  limit?: number;
  before?: string;
  signal?: AbortSignal;
}

/** Stored messages, oldest first; throws "Failed to fetch messages (<status>): <body>". */
export async function fetchMessages(id: string, query: MessagePageQuery = {}): Promise<StoredMessage[]> {
  const params = new URLSearchParams();
  if (query.limit !== undefined) params.set("limit", String(query.limit));
  if (query.before) params.set("before", query.before);
  const search = params.toString() ? `?${params}` : "";
  const response = await apiFetch(`${apiPath`/api/conversations/${id}/messages`}${search}`, {
    signal: query.signal ?? generationSignal(),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`Failed to fetch messages (${response.status}): ${text}`);
  const answer: unknown = text ? JSON.parse(text) : [];
  if (!Array.isArray(answer)) throw new Error(`Failed to fetch messages (${response.status}): not a list`);
  return answer.map(asStoredMessage).filter((m): m is StoredMessage => m !== null);
}

/** As `fetchMessages`, answering an empty list on failure. */
export async function fetchMessagesQuietly(id: string, query: MessagePageQuery = {}): Promise<StoredMessage[]> {
  try {
    return await fetchMessages(id, query);
  } catch (error) {
    logFailure("Loading messages", error);
    return [];
  }
}

export interface NewMessage {
  role: "user" | "assistant";
  content: string;
  attachments: readonly Attachment[];
  path_id?: string;
}

export async function storeMessage(id: string, message: NewMessage): Promise<StoredMessage | null> {
  try {
    const json: Record<string, unknown> = {
      role: message.role,
      content: message.content,
      attachments: message.attachments.map(({ file_id, filename, content_type, size }) => ({
        file_id,
        filename,
        content_type,
        size,
      })),
    };
    if (message.path_id) json.path_id = message.path_id;
    return asStoredMessage(await apiJson(apiPath`/api/conversations/${id}/messages`, { method: "POST", json }));
  } catch (error) {
    logFailure("Storing a message", error);
    return null;
  }
}

export async function renameConversation(id: string, title: string): Promise<boolean> {
  try {
    const query = new URLSearchParams({ title });
    await apiJson(`${apiPath`/api/conversations/${id}/title`}?${query}`, { method: "PUT" });
    return true;
  } catch (error) {
    logFailure("Renaming a conversation", error);
    return false;
  }
}

export interface TitleAnswer {
  updated: boolean;
  title?: string;
  retry: boolean;
}

export async function requestTitle(id: string, expectedTitle: string): Promise<TitleAnswer | null> {
  try {
    const answer = await apiJson<unknown>(apiPath`/api/conversations/${id}/title/generate`, {
      method: "POST",
      json: { expected_title: expectedTitle },
    });
    if (!isRecord(answer)) return null;
    return {
      updated: answer.updated === true,
      title: typeof answer.title === "string" ? answer.title : undefined,
      retry: answer.retry === true,
    };
  } catch (error) {
    logFailure("Title generation", error);
    return null;
  }
}

export async function deleteConversation(id: string): Promise<boolean> {
  try {
    await apiJson(apiPath`/api/conversations/${id}`, { method: "DELETE" });
    return true;
  } catch (error) {
    logFailure("Deleting a conversation", error);
    return false;
  }
}

/** The conversation's new `memory_private`, or null on failure. */
export async function putMemoryPrivate(id: string, value: boolean): Promise<boolean | null> {
  try {
    const answer = await apiJson<unknown>(apiPath`/api/conversations/${id}/memory-private`, {
      method: "PUT",
      json: { private: value },
    });
    return isRecord(answer) && typeof answer.memory_private === "boolean" ? answer.memory_private : null;
  } catch (error) {
    logFailure("Changing a conversation's privacy", error);
    return null;
  }
}

export async function forkConversation(
  id: string,
  quote: string,
  sourceMessageId: string,
): Promise<Conversation | null> {
  try {
    return asConversation(
      await apiJson(apiPath`/api/conversations/${id}/fork`, {
        method: "POST",
        json: { quote, source_message_id: sourceMessageId },
      }),
    );
  } catch (error) {
    logFailure("Forking a conversation", error);
    return null;
  }
}

/** The service's turn state; throws an `ApiError` for a refusal. */
export async function fetchTurnState(
  id: string,
  options: { sourceUserMessageId?: string; signal?: AbortSignal } = {},
): Promise<TurnState> {
  const query = options.sourceUserMessageId
    ? `?${new URLSearchParams({ source_user_message_id: options.sourceUserMessageId })}`
    : "";
  const answer = await apiJson<unknown>(`${apiPath`/api/pelloch/conversations/${id}/turn`}${query}`, {
    signal: options.signal ?? generationSignal(),
  });
  if (!isRecord(answer)) throw new Error("The turn state is not an object");
  return answer as unknown as TurnState;
}

export async function stopTurn(id: string): Promise<void> {
  await apiJson(apiPath`/api/pelloch/conversations/${id}/stop`, { method: "POST" });
}

export async function rewindConversation(id: string, messageId: string): Promise<void> {
  await apiJson(apiPath`/api/pelloch/conversations/${id}/rewind`, { method: "POST", json: { message_id: messageId } });
}

export interface BackgroundUpdate {
  id: string;
  message_id: string;
}

/** Where a conversation's background updates live: its own path, or its pursuit's dock. */
function backgroundPath(conversationId: string, pursuitId?: string): string {
  return pursuitId
    ? apiPath`/api/pursuits/${pursuitId}/background`
    : apiPath`/api/pelloch/conversations/${conversationId}/background`;
}

export async function fetchBackgroundUpdates(conversationId: string, pursuitId?: string): Promise<BackgroundUpdate[]> {
  const answer = await apiJson<unknown>(backgroundPath(conversationId, pursuitId), { signal: generationSignal() });
  const updates = isRecord(answer) && Array.isArray(answer.updates) ? answer.updates : [];
  return updates.filter(
    (u): u is BackgroundUpdate => isRecord(u) && typeof u.id === "string" && typeof u.message_id === "string",
  );
}

export async function postBackgroundSeen(
  conversationId: string,
  messageIds: string[],
  pursuitId?: string,
): Promise<void> {
  let timezone = "UTC";
  try {
    timezone = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    /* keep UTC */
  }
  await apiJson(`${backgroundPath(conversationId, pursuitId)}/seen`, {
    method: "POST",
    json: { message_ids: messageIds, timezone },
  });
}
