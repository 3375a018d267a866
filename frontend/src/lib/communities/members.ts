/**
 * The members panel's rules: who may manage whom, the role chips' tones, and how member frames
 * change a member list. Pure functions; the screen store and the panel call them.
 */
import type { CommunityRole, Member } from "./records";

export const MEMBER_ERRORS = {
  role: "Failed to update role.",
  leaderboard: "Failed to update the leaderboard.",
  remove: "Failed to remove member.",
  transfer: "Failed to transfer ownership.",
} as const;

export const JOIN_POLICY_TEXTS = {
  approval: {
    label: "You approve",
    detail: "People ask to join. You and the other admins accept or decline from Pelloch's chat or the bell.",
  },
  open: { label: "Anyone can join", detail: "Anyone who finds the group can join straight away." },
} as const;

export interface Viewer {
  userId: string;
  role: CommunityRole | string | null | undefined;
}

/** Owners and admins manage a group. */
export const isManager = (role: Viewer["role"]) => role === "owner" || role === "admin";

/** What the viewer may do to one member in the panel. */
export function memberActions(viewer: Viewer, member: Member) {
  const self = member.user_id === viewer.userId;
  const manageable = isManager(viewer.role) && !self && member.role !== "owner";
  const owner = viewer.role === "owner";
  return {
    remove: manageable,
    changeRole: manageable && owner,
    transfer: manageable && owner,
    // The owner may hide anyone; an admin only themselves and plain members.
    leaderboard: owner || (viewer.role === "admin" && (self || member.role === "member")),
  };
}

export function transferQuestion(name: string): string {
  return `Make ${name} the owner of this group? You'll stay on as an admin.`;
}

export type RoleTone = "primary" | "secondary" | "neutral";
export const roleTone = (role: string | undefined): RoleTone =>
  role === "owner" ? "primary" : role === "admin" ? "secondary" : "neutral";

export function memberName(member: Member): string {
  return member.user?.display_name || member.user?.username || "Someone";
}

/** The list with `member` put in place of the one with its user id, or added at the end. */
export function upsertMember(list: readonly Member[], member: Member): Member[] {
  const index = list.findIndex((m) => m.user_id === member.user_id);
  if (index < 0) return [...list, member];
  const out = list.slice();
  out[index] = { ...list[index], ...member };
  return out;
}

export const withoutMember = (list: readonly Member[], userId: string): Member[] =>
  list.filter((m) => m.user_id !== userId);
