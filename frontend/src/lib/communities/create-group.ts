/**
 * Starting a group: create it, give it the least-used banner preset (fetched, uploaded as its
 * banner and remembered), then invite the chosen people in parallel. Only a failed creation
 * fails the whole; a banner or an invite that fails is reported beside the new group.
 */
import { addMember, createCommunity, uploadCommunityImage } from "./client";
import { presetForNewGroup, presetUrl, rememberPreset, type BannerPreset } from "./banners";
import { communitiesStore } from "./list-store";
import type { Community } from "./records";
import { failureMessage } from "./request";

export const CREATE_FAILED = "Failed to create the group.";
export const BANNER_FAILED = "Couldn't load that banner.";
export const INVITE_LATER = "Invite them from the group's settings.";

export interface Invitee {
  name: string;
  user_id?: string;
  handle?: string;
}

export interface CreatedGroup {
  community: Community;
  preset: BannerPreset;
  /** "Couldn't load that banner." when the preset could not be fetched or saved. */
  bannerError: string | null;
  /** "Couldn't invite Bo, Cy" when some invites failed (show `INVITE_LATER` with it). */
  inviteError: string | null;
}

export interface CreateDeps {
  create: typeof createCommunity;
  fetchBanner: (url: string) => Promise<Blob>;
  upload: typeof uploadCommunityImage;
  invite: typeof addMember;
  random: () => number;
}

async function fetchBanner(url: string): Promise<Blob> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.blob();
}

const defaults: CreateDeps = {
  create: createCommunity,
  fetchBanner,
  upload: uploadCommunityImage,
  invite: addMember,
  random: Math.random,
};

export async function createGroup(
  fields: { name: string; description?: string; plan_brief?: string },
  people: readonly Invitee[],
  deps: CreateDeps = defaults,
): Promise<CreatedGroup> {
  let community: Community;
  try {
    community = await deps.create(fields);
  } catch (error) {
    throw new Error(failureMessage(error, CREATE_FAILED), { cause: error });
  }
  const known = communitiesStore.useStore.getState().items;
  const preset = presetForNewGroup(known, deps.random);
  let bannerError: string | null = null;
  try {
    const picture = await deps.fetchBanner(presetUrl(preset));
    community = await deps.upload(community.id, "banner", picture, `${preset}.webp`);
    rememberPreset(community.id, preset);
  } catch (error) {
    console.warn("[Groups] The new group's banner was not saved:", error);
    bannerError = BANNER_FAILED;
  }
  communitiesStore.upsert(community, (c) => c.id === community.id);

  const results = await Promise.allSettled(
    people.map((p) =>
      deps.invite(community.id, p.user_id !== undefined ? { user_id: p.user_id } : { handle: p.handle ?? p.name }),
    ),
  );
  const failed = people.filter((_, i) => results[i]!.status === "rejected").map((p) => p.name);
  return {
    community,
    preset,
    bannerError,
    inviteError: failed.length > 0 ? `Couldn't invite ${failed.join(", ")}` : null,
  };
}
