/**
 * A reading channel puts one book of the group's library in front of everyone: the choice is
 * kept in the channel's `content` (`item_id`, `doc_id`, `title`), so every member's channel list
 * carries it and a change reaches them with the list.
 */
import { apiPath } from "../core/api";
import { CommunityRequestError, communityRequest } from "../communities/request";
import { isRecord } from "../shared/json-record";
import { ADD_FAILED } from "./library-store";

export interface ChosenReading {
  itemId: string | null;
  docId: string;
  title: string;
}

export const ADD_LINK_FAILED = "Couldn't add that link to the bookshelf.";
export const ALREADY_SHELVED = "That one is already on the bookshelf. Pick it below.";
export const UNREADABLE = "Couldn't read that page. Try a different link.";
export const OPEN_READING_FAILED = "Couldn't open this reading.";

/** The reading a channel shows, or null while none is chosen. */
export function chosenReading(content: unknown): ChosenReading | null {
  if (!isRecord(content) || typeof content.doc_id !== "string" || !content.doc_id) return null;
  return {
    itemId: typeof content.item_id === "string" ? content.item_id : null,
    docId: content.doc_id,
    title: typeof content.title === "string" ? content.title : "",
  };
}

/** Puts a reading in front of the channel (null takes it away). */
export async function chooseReading(
  communityId: string,
  channelId: string,
  reading: ChosenReading | null,
): Promise<void> {
  const content = reading ? { item_id: reading.itemId, doc_id: reading.docId, title: reading.title } : null;
  await communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}`, {
    method: "PATCH",
    json: { content },
  });
}

/** What a refused link says: already shelved, or the shelf's own failure. */
export function addLinkProblem(error: unknown): string {
  const cause = error instanceof Error ? error.cause : null;
  if (cause instanceof CommunityRequestError && cause.status === 409) return ALREADY_SHELVED;
  if (error instanceof Error && error.message && error.message !== ADD_FAILED) return error.message;
  return ADD_LINK_FAILED;
}
