/**
 * The groups' calls of the service: `/api/communities` and the few beside it (group cards, link
 * previews, invite codes, the admin pages). Every id in a path goes through `apiPath`, every
 * answer is read through `records.ts`, and every call goes through `communityRequest`, so a 401
 * never signs the user out.
 */
import { apiPath } from "../core/api";
import { communityRequest, CommunityRequestError } from "./request";
import {
  readCommunity,
  readCount,
  readEmoji,
  readGroupCard,
  readLeaderboard,
  readLinkPreview,
  readList,
  readMember,
  readNotificationPage,
  readPendingInvite,
  CommunityRecordError,
  type AdminBulkResult,
  type Community,
  type CustomEmoji,
  type GroupCard,
  type JoinPolicy,
  type Leaderboard,
  type LinkPreview,
  type Member,
  type NotificationPage,
} from "./records";

/** How many ids one admin bulk-add call carries. */
export const ADMIN_BULK_BATCH = 500;
export const SAVE_IMAGE_FAILED = "Could not save that image";

const C = "/api/communities";
type Json = Record<string, unknown>;

const get = (path: string, signal?: AbortSignal) => communityRequest(path, { signal });
const send = (method: string, path: string, json?: unknown) =>
  communityRequest(path, json === undefined ? { method } : { method, json });
const query = (params: Record<string, string | number | null | undefined>) => {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params))
    if (value !== null && value !== undefined) search.set(key, String(value));
  const text = search.toString();
  return text ? `?${text}` : "";
};
const base = (id: string) => `${C}/${apiPath`${id}`}`;

// The viewer's communities

export async function listCommunities(signal?: AbortSignal): Promise<Community[]> {
  return readList(await get(C, signal), readCommunity, "communities", "items");
}

export async function createCommunity(fields: { name: string; description?: string; plan_brief?: string }) {
  return readCommunity(
    await send("POST", C, {
      name: fields.name,
      description: fields.description ?? "",
      plan_brief: fields.plan_brief ?? "",
    }),
  );
}

export const getCommunity = async (id: string, signal?: AbortSignal) => readCommunity(await get(base(id), signal));
export const getPersonalCommunity = async (signal?: AbortSignal) => readCommunity(await get(`${C}/personal`, signal));
export const deleteCommunity = async (id: string) => void (await send("DELETE", base(id)));
export const updateCommunity = async (id: string, changes: Partial<Omit<Community, "id">>) =>
  readCommunity(await send("PATCH", base(id), changes));

/** Uploads a banner or icon; a failure without detail reads "Could not save that image". */
export async function uploadCommunityImage(id: string, kind: "banner" | "icon", file: Blob, filename = "image") {
  const form = new FormData();
  form.append("file", file, filename);
  try {
    return readCommunity(await communityRequest(`${base(id)}/${kind}`, { method: "PUT", body: form }));
  } catch (error) {
    if (error instanceof CommunityRequestError && error.message === "Group request failed")
      throw new CommunityRequestError(error.status, SAVE_IMAGE_FAILED);
    throw error;
  }
}

function keysOf(answer: unknown): string[] {
  const keys = (answer as { keys?: unknown } | undefined)?.keys;
  if (!Array.isArray(keys)) throw new CommunityRecordError("The service sent no order of groups");
  return keys.filter((k): k is string => typeof k === "string");
}
export const getCommunityOrder = async (signal?: AbortSignal) => keysOf(await get(`${C}/order`, signal));
export const saveCommunityOrder = async (keys: string[]) => keysOf(await send("PUT", `${C}/order`, { keys }));

// Invites from the community's side

export const createInvite = async (id: string, role = "member") =>
  readPendingInvite(await send("POST", `${base(id)}/invites`, { role }));
export const listPendingInvites = async (id: string, signal?: AbortSignal) =>
  readList(await get(`${base(id)}/invites/pending`, signal), readPendingInvite, "invites", "items");
export const revokeInvite = async (id: string, inviteId: string) =>
  void (await send("DELETE", `${base(id)}/invites/${apiPath`${inviteId}`}`));
export const getInvitePreview = async (token: string) =>
  ((await get(apiPath`/api/communities/invites/${token}`)) ?? {}) as { community?: Json | null };
export const acceptInvite = async (token: string) =>
  (await send("POST", apiPath`/api/communities/invites/${token}/accept`)) as Json | undefined;
export const declineInvite = async (token: string) =>
  void (await send("DELETE", apiPath`/api/communities/invites/${token}`));

// Members and roles

export const listMembers = async (id: string, signal?: AbortSignal): Promise<Member[]> =>
  readList(await get(`${base(id)}/members`, signal), readMember, "members", "items");

/** Invites a person by handle or user id. */
export async function addMember(
  id: string,
  who: { handle?: string; user_id?: string },
  role = "member",
): Promise<Member> {
  const body: Json = { role };
  if (who.handle !== undefined) body.handle = who.handle;
  if (who.user_id !== undefined) body.user_id = who.user_id;
  return readMember(await send("POST", `${base(id)}/members`, body));
}

const memberPath = (id: string, userId: string) => `${base(id)}/members/${apiPath`${userId}`}`;
export const removeMember = async (id: string, userId: string) => void (await send("DELETE", memberPath(id, userId)));
export const setMemberRole = async (id: string, userId: string, role: "member" | "admin") =>
  void (await send("PATCH", `${memberPath(id, userId)}/role`, { role }));
export const setLeaderboardHidden = async (id: string, userId: string, hidden: boolean) =>
  void (await send("PATCH", `${memberPath(id, userId)}/leaderboard`, { hidden }));
export const getLeaderboard = async (id: string, signal?: AbortSignal): Promise<Leaderboard> =>
  readLeaderboard(await get(`${base(id)}/leaderboard`, signal));
export const transferOwnership = async (id: string, newOwnerUserId: string) =>
  void (await send("POST", `${base(id)}/transfer-ownership`, { new_owner_user_id: newOwnerUserId }));

// Search, settings and the walkthrough

export const searchCommunity = async (id: string, q: string, limit = 12) =>
  (await get(`${base(id)}/search${query({ q, limit })}`)) as Json | undefined;
export const browseCommunity = async (
  id: string,
  params: { kind: string; q?: string; limit?: number; before?: string },
) => (await get(`${base(id)}/search/browse${query(params)}`)) as Json | undefined;
export const setJoinPolicy = async (id: string, policy: JoinPolicy) =>
  void (await send("PATCH", `${base(id)}/join-policy`, { join_policy: policy }));
export const setRoomEdition = async (id: string, roomEdition: string | null) =>
  void (await send("PATCH", `${base(id)}/room-edition`, { room_edition: roomEdition }));
export const getShowcase = async (id: string) => (await get(`${base(id)}/walkthrough/showcase`)) as Json | undefined;

// Path publications (the path-sharing screens read these)

export const listPathPublications = async () => await get(`${C}/path-publications`);
export const getPathPublication = async (pathId: string, pathVersion?: number | string) =>
  await get(`${C}/path-publications/${apiPath`${pathId}`}${query({ path_version: pathVersion })}`);
export const savePathPublication = async (pathId: string, publication: unknown) =>
  await send("PUT", `${C}/path-publications/${apiPath`${pathId}`}`, publication);
export const startReadAlong = async (id: string, body: unknown) =>
  void (await send("POST", `${base(id)}/path-publications/read-along`, body));

// Reads and notifications

export const markCommunityRead = async (id: string) => void (await send("POST", `${base(id)}/read`));

export async function listNotifications(
  params: { limit?: number; cursor?: string | null; community_id?: string | null } = {},
  signal?: AbortSignal,
): Promise<NotificationPage> {
  const q = query({ limit: params.limit ?? 30, cursor: params.cursor, community_id: params.community_id });
  return readNotificationPage(await get(`${C}/notifications${q}`, signal));
}
export const getNotificationUnreadCount = async (communityId?: string | null, signal?: AbortSignal) =>
  readCount(await get(`${C}/notifications/unread-count${query({ community_id: communityId })}`, signal));
/** Marks notifications read (the named ones, else the community's, else all); the unread left. */
export const markNotificationsRead = async (ids: string[] | null, communityId: string | null = null) =>
  readCount(await send("POST", `${C}/notifications/read`, { notification_ids: ids, community_id: communityId }));

// Emoji and reactions

export const getRecentReactions = async (id: string) => await get(`${base(id)}/chat/recent-reactions`);
export const listEmojis = async (id: string, signal?: AbortSignal): Promise<CustomEmoji[]> =>
  readList(await get(`${base(id)}/emojis`, signal), readEmoji, "emojis", "items");
export async function addEmoji(id: string, name: string, file: Blob, filename = `${name}.png`): Promise<CustomEmoji[]> {
  const form = new FormData();
  form.append("name", name);
  form.append("file", file, filename);
  return readList(await communityRequest(`${base(id)}/emojis`, { method: "POST", body: form }), readEmoji, "emojis");
}
export const removeEmoji = async (id: string, name: string) =>
  readList(await send("DELETE", `${base(id)}/emojis/${apiPath`${name}`}`), readEmoji, "emojis");

// Messages by number, join requests and uploads

export async function findNumberedMessage(id: string, n: number): Promise<{ id: string; channel_id: string | null }> {
  const answer = (await get(`${base(id)}/numbered-messages/${apiPath`${n}`}`)) as Json | undefined;
  if (typeof answer?.id !== "string") throw new CommunityRecordError("The service sent no message");
  return { id: answer.id, channel_id: typeof answer.channel_id === "string" ? answer.channel_id : null };
}

const statusOf = (answer: unknown) => {
  const status = (answer as { status?: unknown } | undefined)?.status;
  if (typeof status !== "string") throw new CommunityRecordError("The service sent no request status");
  return answer as { status: string; request_id?: string };
};
export const requestToJoin = async (id: string, source: string, note: string) =>
  statusOf(await send("POST", `${base(id)}/join-requests`, { source, note }));
export const getJoinRequest = async (id: string, requestId: string) =>
  statusOf(await get(`${base(id)}/join-requests/${apiPath`${requestId}`}`));
export const answerJoinRequest = async (id: string, requestId: string, verdict: "accept" | "decline") =>
  void (await send("POST", `${base(id)}/join-requests/${apiPath`${requestId}`}/${verdict}`));

export async function uploadCommunityFile(id: string, file: Blob, filename: string, channelId?: string) {
  const form = new FormData();
  form.append("file", file, filename);
  return (await communityRequest(`${base(id)}/uploads${query({ channel_id: channelId })}`, {
    method: "POST",
    body: form,
  })) as Json | undefined;
}

// Beside the communities

export type GroupCardQuery = { code: string } | { invite: string } | { community: string };

export async function getGroupCard(which: GroupCardQuery): Promise<GroupCard> {
  return readGroupCard(await get(`/api/group-cards${query(which as Record<string, string>)}`));
}
export const getLinkPreview = async (url: string): Promise<LinkPreview> =>
  readLinkPreview(await get(`/api/link-previews${query({ url })}`));
export const joinByCode = async (code: string) =>
  ((await send("POST", apiPath`/api/invites/${code}/join`)) ?? {}) as { community_id?: string | null };

// Admin pages

const ADMIN = "/api/admin/communities";
const adminBase = (id: string) => `${ADMIN}/${apiPath`${id}`}`;
export interface AdminGroupRow extends Community {
  owner?: { display_name?: string | null; username?: string | null } | null;
}
export const adminListCommunities = async (): Promise<AdminGroupRow[]> =>
  readList(await get(ADMIN), readCommunity, "communities", "items");
/** One group for the admin pages: the group (its id filled in when the answer leaves it out) and its members. */
export async function adminGetCommunity(id: string): Promise<{ community: Community; members: Member[] }> {
  const answer = ((await get(adminBase(id))) ?? {}) as Json;
  const group = (answer.community && typeof answer.community === "object" ? answer.community : {}) as Json;
  return {
    community: readCommunity({ ...group, id: typeof group.id === "string" ? group.id : id }),
    members: readList(answer.members ?? [], readMember, "members"),
  };
}
export const adminDeleteCommunity = async (id: string) => void (await send("DELETE", adminBase(id)));
export const adminAddByHandle = async (id: string, username: string) =>
  void (await send("POST", `${adminBase(id)}/members/by-handle`, { username }));
export const adminSetRole = async (id: string, userId: string, role: string) =>
  void (await send("PATCH", `${adminBase(id)}/members/${apiPath`${userId}`}/role`, { role }));
export const adminSetOwner = async (id: string, userId: string) =>
  void (await send("POST", `${adminBase(id)}/owner`, { user_id: userId }));
export const adminRemoveMember = async (id: string, userId: string) =>
  void (await send("DELETE", `${adminBase(id)}/members/${apiPath`${userId}`}`));

const idsOf = (value: unknown) => (Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : []);

/**
 * Adds many people at once, `ADMIN_BULK_BATCH` ids a call, one call after the other. The replies
 * are merged: the community of the first batch, and every batch's added, already-member and failed
 * ids. A batch that fails stops the rest, and its error carries what the earlier batches did.
 */
export async function adminAddMembers(id: string, userIds: readonly string[]): Promise<AdminBulkResult> {
  const merged: AdminBulkResult = { community: null, added: [], already_members: [], failed: [] };
  for (let at = 0; at < userIds.length; at += ADMIN_BULK_BATCH) {
    const batch = userIds.slice(at, at + ADMIN_BULK_BATCH);
    let answer: Json;
    try {
      answer = ((await send("POST", `${adminBase(id)}/members`, { user_ids: batch })) ?? {}) as Json;
    } catch (error) {
      throw Object.assign(error instanceof Error ? error : new Error(String(error)), {
        partial: { ...merged, failed: [...merged.failed, ...userIds.slice(at)] },
      });
    }
    if (at === 0 && answer.community) merged.community = readCommunity(answer.community);
    merged.added.push(...idsOf(answer.added));
    merged.already_members.push(...idsOf(answer.already_members));
    merged.failed.push(...idsOf(answer.failed));
  }
  return merged;
}
