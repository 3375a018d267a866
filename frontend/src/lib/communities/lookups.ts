/**
 * Small lookups the group screens share: a community's message by its number. (Link previews
 * are read in link-previews.ts.)
 */
import { findNumberedMessage } from "./client";
import { communityLink } from "./links";

export const MESSAGE_NOT_FOUND = "Couldn't find that message";
export const MEDIA_FAILED = "Could not load group media";

/** Where message number `n` of a community is: its link, or the error text to show. */
export async function numberedMessageLink(
  communityId: string,
  n: number,
): Promise<{ link: string } | { error: string }> {
  try {
    const message = await findNumberedMessage(communityId, n);
    return { link: communityLink(communityId, { message: message.id, channel: message.channel_id ?? undefined }) };
  } catch {
    return { error: MESSAGE_NOT_FOUND };
  }
}
