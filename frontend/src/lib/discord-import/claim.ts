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

/** What the return from a claim says: the messages that came over, or that nothing did. */
export function claimOutcome(state: GroupDiscordState): { title: string | null; text: string; empty: boolean } | null {
  const claim = state.claim;
  if (!claim) return null;
  return claim.messages > 0
    ? {
        title: null,
        text: `What ${claim.discord_name} said on ${state.guild_name} shows under your name now, and you can delete any of it.`,
        empty: false,
      }
    : {
        title: "Nothing came over",
        text: `${claim.discord_name} had no messages in this group, or they were already claimed.`,
        empty: true,
      };
}
