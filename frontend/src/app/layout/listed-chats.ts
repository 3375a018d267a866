import type { Conversation } from "../../lib/conversations";

/** The assistant conversations the your-space column lists: neither lesson sessions nor the general one. */
export function listedChats(conversations: readonly Conversation[], generalId: string | null): Conversation[] {
  return conversations.filter((c) => !c.lesson_session_id && c.kind !== "general" && c.id !== generalId);
}
