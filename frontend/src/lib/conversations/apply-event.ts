/**
 * How one turn-stream event changes a transcript. Every event is applied to the last message,
 * "the reply". Text and tool events make an assistant reply first when the last message is not
 * one; the other events only touch a reply that exists. "error" and "done" carry no `type` and
 * are known by their keys. Transcripts are never changed in place: a changed message is a new
 * object in a new list, so views can compare by identity.
 */
import type { TurnEvent } from "./turn-stream";
import { asToolEntries, isRecord, localMessageId, type ToolEntry, type TranscriptMessage } from "./types";

export interface Application {
  messages: TranscriptMessage[];
  /** Whether the transcript changed (the first such event ends the wait for output). */
  changed: boolean;
  /** Tool entries this event left completed, for the completion effects. */
  completed: ToolEntry[];
  /** An "action" event, for the surface's handler. */
  action?: TurnEvent;
  error?: { text: string; canResume: boolean };
  done?: { messageId: string | null };
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function emptyReply(): TranscriptMessage {
  return { id: localMessageId("assistant"), role: "assistant", content: "", createdAt: new Date().toISOString() };
}

export function isEmptyReply(message: TranscriptMessage | undefined): boolean {
  return !!message && message.role === "assistant" && !message.content && !(message.tools?.length ?? 0);
}

function lastIndexOfTool(tools: readonly ToolEntry[], tool: string, runningOnly: boolean): number {
  for (let i = tools.length - 1; i >= 0; i -= 1) {
    const entry = tools[i]!;
    if (entry.tool === tool && (!runningOnly || entry.status === "running")) return i;
  }
  return -1;
}

/** The transcript with its reply swapped for `change(reply)`; a reply is made when needed. */
function withReply(
  messages: TranscriptMessage[],
  change: (reply: TranscriptMessage) => TranscriptMessage,
): TranscriptMessage[] {
  const last = messages[messages.length - 1];
  if (last?.role === "assistant") return [...messages.slice(0, -1), change(last)];
  return [...messages, change(emptyReply())];
}

function unchanged(messages: TranscriptMessage[]): Application {
  return { messages, changed: false, completed: [] };
}

function applyToolStatus(messages: TranscriptMessage[], event: TurnEvent): Application {
  const tool = text(event.tool);
  if (!tool) return unchanged(messages);
  const status = text(event.status);
  const label = text(event.label);
  const data = isRecord(event.data) ? event.data : undefined;
  let result: ToolEntry | undefined;
  const next = withReply(messages, (reply) => {
    const tools = [...(reply.tools ?? [])];
    const at = lastIndexOfTool(tools, tool, true);
    if (status === "completed") {
      result =
        at >= 0
          ? { ...tools[at]!, status: "completed", ...(label !== undefined ? { label } : {}), ...(data ? { data } : {}) }
          : { tool, status: "completed", label, data: data ?? {} };
    } else {
      result =
        at >= 0
          ? { ...tools[at]!, ...(label !== undefined ? { label } : {}) }
          : { tool, status: "running", label, data: data ?? {} };
    }
    if (at >= 0) tools[at] = result;
    else tools.push(result);
    return { ...reply, tools };
  });
  return { messages: next, changed: true, completed: result?.status === "completed" ? [result] : [] };
}

export function applyTurnEvent(messages: TranscriptMessage[], event: TurnEvent): Application {
  const last = messages[messages.length - 1];
  const replyExists = last?.role === "assistant";
  switch (event.type) {
    case "text": {
      const content = text(event.content) ?? "";
      if (!content && replyExists) return unchanged(messages);
      return {
        messages: withReply(messages, (reply) => ({ ...reply, content: reply.content + content })),
        changed: true,
        completed: [],
      };
    }
    case "snapshot": {
      if (!replyExists) return unchanged(messages);
      const tools = asToolEntries(event.tools);
      const next = withReply(messages, (reply) => ({
        ...reply,
        content: text(event.content) ?? "",
        tools,
        intent: text(event.intent),
      }));
      return { messages: next, changed: true, completed: tools.filter((t) => t.status === "completed") };
    }
    case "activity_label": {
      const tool = text(event.tool);
      const label = text(event.label);
      if (!replyExists || !tool) return unchanged(messages);
      if (tool === "intent") {
        return {
          messages: withReply(messages, (reply) => ({ ...reply, intent: label })),
          changed: true,
          completed: [],
        };
      }
      const at = lastIndexOfTool(last.tools ?? [], tool, false);
      if (at < 0) return unchanged(messages);
      const next = withReply(messages, (reply) => {
        const tools = [...(reply.tools ?? [])];
        tools[at] = { ...tools[at]!, label };
        return { ...reply, tools };
      });
      return { messages: next, changed: true, completed: [] };
    }
    case "tool_status":
      return applyToolStatus(messages, event);
    case "action":
      return { messages, changed: false, completed: [], action: event };
    default:
      break;
  }
  if (event.type === undefined && "error" in event) {
    const failure = event.error;
    const errorText = typeof failure === "string" ? failure : failure == null ? "" : JSON.stringify(failure);
    const next = isEmptyReply(last) ? messages.slice(0, -1) : messages;
    return {
      messages: next,
      changed: next !== messages,
      completed: [],
      error: { text: errorText, canResume: event.recoverable === true },
    };
  }
  if (event.type === undefined && "done" in event) {
    const messageId = text(event.message_id) || null;
    if (!replyExists || !messageId) return { messages, changed: false, completed: [], done: { messageId } };
    return {
      messages: withReply(messages, (reply) => ({ ...reply, persistedId: messageId })),
      changed: false,
      completed: [],
      done: { messageId },
    };
  }
  return unchanged(messages);
}
