/**
 * The calls of a group's channels and of the messages of its places (the main chat and each
 * channel). Every id in a path goes through `apiPath`, and every call goes through the groups'
 * request family, so a 401 never signs the user out.
 */
import { apiFetch, apiPath } from "../core/api";
import { serviceUrl } from "../core/links";
import { communityRequest } from "../communities/request";
import { readChannelList, type ChannelList, type NotifyLevel } from "./channel-list";
import { readMessagePage, type ChannelMessage, type MessagePage } from "./message-rules";
import type { ChannelPlacement } from "./arrangement";

/** The place id of a group's main chat. */
export const MAIN_CHAT = "chat";
export const MESSAGE_PAGE_SIZE = 50;

const C = "/api/communities";
const channelsOf = (communityId: string) => `${C}/${apiPath`${communityId}`}/channels`;
/** The messages root of a place: `…/chat` for the main chat, else `…/channels/{id}`. */
export const placePath = (communityId: string, placeId: string) =>
  placeId === MAIN_CHAT ? `${C}/${apiPath`${communityId}`}/chat` : `${channelsOf(communityId)}/${apiPath`${placeId}`}`;

export async function fetchChannelList(communityId: string, signal?: AbortSignal): Promise<ChannelList> {
  return readChannelList(await communityRequest(channelsOf(communityId), { signal }));
}

export type PageQuery =
  { before: string } | { after: string } | { around: string } | { sinceRevision: number } | Record<string, never>;

export async function fetchMessagePage(
  communityId: string,
  placeId: string,
  query: PageQuery,
): Promise<MessagePage | { unchanged: true; revision: number | null }> {
  const search = new URLSearchParams({ limit: String(MESSAGE_PAGE_SIZE), compact: "true" });
  if ("before" in query) search.set("before_message_id", query.before);
  if ("after" in query) search.set("after_message_id", query.after);
  if ("around" in query) search.set("around_message_id", query.around);
  if ("sinceRevision" in query) search.set("since_revision", String(query.sinceRevision));
  return readMessagePage(await communityRequest(`${placePath(communityId, placeId)}/messages?${search}`));
}

const asMessage = (value: unknown): ChannelMessage => {
  const m = (
    value && typeof value === "object" && "message" in value ? (value as { message: unknown }).message : value
  ) as ChannelMessage | undefined;
  if (!m || typeof m.id !== "string") throw new Error("The service answered without the message");
  return m;
};

export async function postMessage(communityId: string, placeId: string, body: string, clientMessageId: string) {
  return asMessage(
    await communityRequest(`${placePath(communityId, placeId)}/messages`, {
      method: "POST",
      json: { body, client_message_id: clientMessageId },
    }),
  );
}

export async function postReply(
  communityId: string,
  placeId: string,
  parentId: string,
  body: string,
  clientMessageId: string,
): Promise<{ message: ChannelMessage; parent: ChannelMessage | null }> {
  const answer = (await communityRequest(
    `${placePath(communityId, placeId)}/messages/${apiPath`${parentId}`}/replies`,
    {
      method: "POST",
      json: { body, client_message_id: clientMessageId },
    },
  )) as { message?: unknown; parent_message?: unknown } | undefined;
  return {
    message: asMessage(answer?.message),
    parent: answer?.parent_message ? asMessage(answer.parent_message) : null,
  };
}

export async function fetchReplies(
  communityId: string,
  placeId: string,
  parentId: string,
): Promise<{ replies: ChannelMessage[]; hasOlder: boolean }> {
  const answer = (await communityRequest(
    `${placePath(communityId, placeId)}/messages/${apiPath`${parentId}`}/replies?limit=${MESSAGE_PAGE_SIZE}`,
  )) as { replies?: unknown; has_older?: unknown } | undefined;
  const replies = Array.isArray(answer?.replies)
    ? (answer.replies as ChannelMessage[]).filter((m) => typeof m?.id === "string")
    : [];
  return { replies, hasOlder: answer?.has_older === true };
}

export async function editMessage(communityId: string, placeId: string, messageId: string, body: string) {
  return asMessage(
    await communityRequest(`${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}`, {
      method: "PATCH",
      json: { body },
    }),
  );
}

export async function deleteMessage(communityId: string, placeId: string, messageId: string): Promise<void> {
  await communityRequest(`${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}`, { method: "DELETE" });
}

export async function setReaction(communityId: string, placeId: string, messageId: string, emoji: string, on: boolean) {
  const path = `${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}/reactions`;
  const answer = on
    ? await communityRequest(path, { method: "PUT", json: { emoji } })
    : await communityRequest(`${path}?${new URLSearchParams({ emoji })}`, { method: "DELETE" });
  return answer ? asMessage(answer) : null;
}

export async function setPinned(communityId: string, placeId: string, messageId: string, pinned: boolean) {
  await communityRequest(`${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}/pin`, {
    method: "PUT",
    json: { pinned },
  });
}

export async function postRead(communityId: string, placeId: string, messageId: string): Promise<void> {
  await communityRequest(`${placePath(communityId, placeId)}/read`, {
    method: "POST",
    json: { last_read_message_id: messageId },
  });
}

export async function createChannel(
  communityId: string,
  fields: { kind: string; name: string; section_id?: string; visibility?: "public" | "private"; member_ids?: string[] },
) {
  return communityRequest(channelsOf(communityId), { method: "POST", json: { section_id: "main", ...fields } });
}

export const ADD_FAILED = "Couldn't make that. Try again.";
export const SECTION_NAME_MAX = 60;

const channelPath = (communityId: string, channelId: string) => `${channelsOf(communityId)}/${apiPath`${channelId}`}`;

export async function updateChannel(
  communityId: string,
  channelId: string,
  fields: { name?: string; purpose?: string; coach_brief?: string },
) {
  return communityRequest(channelPath(communityId, channelId), { method: "PATCH", json: fields });
}

export async function deleteChannel(communityId: string, channelId: string): Promise<void> {
  await communityRequest(channelPath(communityId, channelId), { method: "DELETE" });
}

export async function createSection(communityId: string, name: string) {
  return communityRequest(`${channelsOf(communityId)}/sections`, { method: "POST", json: { name } });
}

export async function putNotify(
  communityId: string,
  channelId: string,
  fields: { level: NotifyLevel; muted: boolean; muted_until: number | null },
): Promise<void> {
  await communityRequest(`${channelsOf(communityId)}/${apiPath`${channelId}`}/notify`, {
    method: "PUT",
    json: { ...fields, muted_until: fields.muted_until === null ? null : new Date(fields.muted_until).toISOString() },
  });
}

const sectionPath = (communityId: string, sectionId: string) =>
  `${channelsOf(communityId)}/sections/${apiPath`${sectionId}`}`;

export async function renameSection(communityId: string, sectionId: string, name: string): Promise<void> {
  await communityRequest(sectionPath(communityId, sectionId), { method: "PATCH", json: { name } });
}

/** Deletes a section; its channels go to the section above it. */
export async function deleteSection(communityId: string, sectionId: string): Promise<void> {
  await communityRequest(sectionPath(communityId, sectionId), { method: "DELETE" });
}

/** Saves the order of the sections, or where one channel goes. */
export async function putArrangement(
  communityId: string,
  change: { section_order: string[] } | ChannelPlacement,
): Promise<void> {
  await communityRequest(`${channelsOf(communityId)}/arrangement`, { method: "PUT", json: change });
}

/** Copies a channel into another group, or moves it there; the id of the channel in that group. */
export async function transferChannel(
  communityId: string,
  channelId: string,
  targetCommunityId: string,
  move: boolean,
): Promise<string> {
  const answer = (await communityRequest(`${channelPath(communityId, channelId)}/transfer`, {
    method: "POST",
    json: { target_community_id: targetCommunityId, move },
  })) as { id?: unknown } | undefined;
  if (typeof answer?.id !== "string") throw new Error("The service answered without the channel");
  return answer.id;
}

export async function reportMessage(communityId: string, placeId: string, messageId: string, reason: string) {
  await communityRequest(`${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}/report`, {
    method: "POST",
    json: { reason, details: null },
  });
}

/** Moves a message (and its thread) to another text channel of the group. */
export async function moveMessage(communityId: string, placeId: string, messageId: string, channelId: string) {
  await communityRequest(`${placePath(communityId, placeId)}/messages/${apiPath`${messageId}`}/move`, {
    method: "POST",
    json: { channel_id: channelId },
  });
}

export async function fetchPins(communityId: string, placeId: string): Promise<ChannelMessage[]> {
  const answer = (await communityRequest(`${placePath(communityId, placeId)}/pins`)) as
    { messages?: unknown } | undefined;
  return Array.isArray(answer?.messages)
    ? (answer.messages as ChannelMessage[]).filter((m) => typeof m?.id === "string")
    : [];
}

/** A message with files: multipart `body`, `client_message_id` and each file as `files`. */
export async function postMedia(
  communityId: string,
  placeId: string,
  body: string,
  clientMessageId: string,
  files: readonly File[],
  onUploadProgress?: (fraction: number) => void,
) {
  const form = new FormData();
  form.append("body", body);
  form.append("client_message_id", clientMessageId);
  for (const f of files) form.append("files", f, f.name);
  return asMessage(
    await communityRequest(`${placePath(communityId, placeId)}/messages/media`, {
      method: "POST",
      body: form,
      onUploadProgress,
    }),
  );
}

/** A file a place's message carries, read with the user's token. */
export async function fetchPlaceAttachment(
  communityId: string,
  placeId: string,
  attachmentId: string,
  signal?: AbortSignal,
): Promise<Blob> {
  const response = await apiFetch(
    `${placePath(communityId, placeId)}/attachments/${apiPath`${attachmentId}`}/content`,
    {
      signal,
      redirectOn401: false,
    },
  );
  if (!response.ok) throw new Error("Could not load this file");
  return response.blob();
}

/** The signed address a video of a place's message streams from. */
export async function placeAttachmentStreamUrl(communityId: string, placeId: string, attachmentId: string) {
  const answer = (await communityRequest(
    `${placePath(communityId, placeId)}/attachments/${apiPath`${attachmentId}`}/stream`,
  )) as { url?: unknown } | undefined;
  const url = serviceUrl(answer?.url, { media: true });
  if (!url) throw new Error("Could not load this file");
  return url;
}
