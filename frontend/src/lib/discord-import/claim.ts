/** Whether to ask a member of a group that came from Discord to claim their messages. */
import { storageGet, storageSet } from "../core/safe-storage";
import type { GroupDiscordState } from "./client";

export const claimAskKey = (userId: string, communityId: string) => `discord-claim-ask:${userId}:${communityId}`;

/** Asked while the group came from Discord and this member has not said they weren't there. */
export const shouldAskToClaim = (state: GroupDiscordState | null, userId: string, communityId: string) =>
  !!state?.from_discord && storageGet(claimAskKey(userId, communityId)) !== "no";

/** "I wasn't there": remembered for this member and group. */
export const declineClaim = (userId: string, communityId: string) =>
  void storageSet(claimAskKey(userId, communityId), "no");
