/**
 * The per-community cache a group's screens paint from before the network answers:
 * `channel-list.<user>.<community>` holds `list` (the channel list, without its unread counts)
 * and `detail` (the community, its unread counts at 0). Each write merges into what is stored,
 * so the channel list and the detail can be written apart; members are never stored here.
 */
import { storageGet, storageGetJson, storageSet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { isRecord } from "../shared/json-record";

export const CHANNEL_LIST_PREFIX = "channel-list.";

const UNREAD_FIELDS = ["unread_count", "chat_unread_count", "channel_unread_count"];

export interface ChannelListEntry<L, D> {
  list?: L[];
  detail?: D;
}

const keyOf = (userId: string, communityId: string) => `${CHANNEL_LIST_PREFIX}${userId}.${communityId}`;

export function readChannelListCache<L = Record<string, unknown>, D = Record<string, unknown>>(
  communityId: string,
  userId: string | null = storageGet(USER_ID_KEY),
): ChannelListEntry<L, D> | null {
  if (!userId) return null;
  const stored = storageGetJson<ChannelListEntry<L, D>>(keyOf(userId, communityId));
  return stored && typeof stored === "object" && !Array.isArray(stored) ? stored : null;
}

/** Merges `part` into the stored entry: unread counts are dropped from the list and set to 0 in the detail. */
export function writeChannelListCache(
  communityId: string,
  part: { list?: readonly unknown[]; detail?: unknown },
  userId: string | null = storageGet(USER_ID_KEY),
): void {
  if (!userId) return;
  const next: Record<string, unknown> = { ...(readChannelListCache(communityId, userId) ?? {}) };
  delete next.members;
  if (part.list) {
    next.list = part.list.map((item) => {
      if (!isRecord(item)) return item;
      const out = { ...item };
      for (const field of UNREAD_FIELDS) delete out[field];
      return out;
    });
  }
  if (isRecord(part.detail)) {
    const { members: _members, ...detail } = part.detail;
    for (const field of UNREAD_FIELDS) if (field in detail) detail[field] = 0;
    next.detail = detail;
  }
  storageSet(keyOf(userId, communityId), JSON.stringify(next));
}
