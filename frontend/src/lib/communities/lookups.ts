/**
 * Small lookups the group screens share: a link preview asked once per address (a failure is
 * forgotten so the next view asks again), and a community's message by its number.
 */
import { onResetAllStores } from "../stores/factory";
import { findNumberedMessage, getLinkPreview } from "./client";
import { communityLink } from "./links";
import type { LinkPreview } from "./records";

export const MESSAGE_NOT_FOUND = "Couldn't find that message";
export const MEDIA_FAILED = "Could not load group media";

const previews = new Map<string, Promise<LinkPreview | null>>();
onResetAllStores(() => previews.clear());

/** The preview of `url`; concurrent and later asks share one request unless it failed. */
export function loadLinkPreview(url: string): Promise<LinkPreview | null> {
  const known = previews.get(url);
  if (known) return known;
  const ask = getLinkPreview(url).catch((error: unknown) => {
    if (previews.get(url) === ask) previews.delete(url);
    console.warn("[Groups] No preview for a link:", error);
    return null;
  });
  previews.set(url, ask);
  return ask;
}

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
