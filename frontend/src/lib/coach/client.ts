/**
 * The coach's calls and the member's own assistant's calls of a group, every id through `apiPath`
 * and every call through the groups' request family.
 */
import { apiPath } from "../core/api";
import { communityRequest } from "../communities/request";
import type { CoachListName } from "./lists";
import type { LaneAnswer, LaneMessage, LanePage, LanePlace, LaneRequest } from "./pelloch-lane";
import { readCoachStatus, type CoachStatus } from "./status";

const base = (communityId: string) => apiPath`/api/communities/${communityId}`;

export interface CoachProfile {
  name: string;
  avatar_url: string | null;
  line: string;
}

export interface ScheduleEntry {
  starts_at: string;
  ends_at: string;
  text: string;
}

export function readProfile(value: unknown): CoachProfile {
  const r = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return {
    name: typeof r.name === "string" && r.name.trim() ? r.name : "Coach",
    avatar_url: typeof r.avatar_url === "string" ? r.avatar_url : null,
    line: typeof r.line === "string" ? r.line : "",
  };
}

export async function fetchProfile(communityId: string): Promise<CoachProfile> {
  return readProfile(await communityRequest(`${base(communityId)}/coach/profile`));
}

export async function saveProfile(communityId: string, fields: Partial<CoachProfile>): Promise<CoachProfile> {
  return readProfile(await communityRequest(`${base(communityId)}/coach/profile`, { method: "PUT", json: fields }));
}

export async function fetchSchedule(communityId: string): Promise<ScheduleEntry[]> {
  const list = await communityRequest<unknown>(`${base(communityId)}/schedule`);
  return (Array.isArray(list) ? list : []).filter(
    (e): e is ScheduleEntry => !!e && typeof e === "object" && typeof (e as ScheduleEntry).starts_at === "string",
  );
}

export async function fetchStatus(communityId: string): Promise<CoachStatus> {
  return readCoachStatus(await communityRequest(`${base(communityId)}/coach/status`));
}

export async function cancelWork(communityId: string, messageId: string): Promise<void> {
  await communityRequest(`${base(communityId)}/coach/status/${apiPath`${messageId}`}`, { method: "DELETE" });
}

const LIST_PATHS: Record<CoachListName, string> = {
  rules: "coach/rules",
  offers: "coach/offers",
  banners: "coach/banners",
  lends: "coach/lends",
  lend_moments: "coach/lend-moments",
  lend_calls: "coach/lend-calls",
};

export async function fetchCoachList(communityId: string, list: CoachListName): Promise<unknown[]> {
  const answer = await communityRequest<unknown>(`${base(communityId)}/${LIST_PATHS[list]}`);
  if (!Array.isArray(answer)) throw new Error("The service answered without the list");
  return answer;
}

export async function decideLendCall(communityId: string, callId: string, decision: "approve" | "decline") {
  return communityRequest<unknown>(`${base(communityId)}/coach/lend-calls/${apiPath`${callId}`}`, {
    method: "POST",
    json: { decision },
  });
}

const post = (communityId: string, tail: string, json?: unknown) =>
  communityRequest<unknown>(`${base(communityId)}/coach/${tail}`, { method: "POST", json: json ?? {} });

/** The coach's rules after one is undone. */
export const undoRule = (communityId: string, ruleId: string) => post(communityId, apiPath`rules/${ruleId}/undo`);
export const answerOffer = (communityId: string, offerId: string, yes: boolean) =>
  post(communityId, apiPath`offers/${offerId}/answer`, { yes });
export const undoOffer = (communityId: string, offerId: string) => post(communityId, apiPath`offers/${offerId}/undo`);
export const pickBanner = (communityId: string, bannerId: string, option: string) =>
  post(communityId, apiPath`banners/${bannerId}/pick`, { option });
export const retryBanner = (communityId: string, bannerId: string) =>
  post(communityId, apiPath`banners/${bannerId}/retry`);

// The member's own assistant.

function readLaneMessage(value: unknown): LaneMessage | null {
  if (!value || typeof value !== "object") return null;
  const m = value as Record<string, unknown>;
  if (typeof m.id !== "string" || typeof m.sequence !== "number") return null;
  return {
    id: m.id,
    exchange_id: typeof m.exchange_id === "string" ? m.exchange_id : m.id,
    sequence: m.sequence,
    role: m.role === "user" ? "user" : "assistant",
    body: typeof m.body === "string" ? m.body : "",
    status: typeof m.status === "string" ? m.status : "complete",
    public_message_id: typeof m.public_message_id === "string" ? m.public_message_id : null,
    user_id: typeof m.user_id === "string" ? m.user_id : undefined,
    conversation_id: typeof m.conversation_id === "string" ? m.conversation_id : null,
    tool_calls: Array.isArray(m.tool_calls) ? m.tool_calls : null,
    created_at: typeof m.created_at === "string" ? m.created_at : undefined,
  };
}

const laneMessages = (value: unknown) =>
  (Array.isArray(value) ? value : []).map(readLaneMessage).filter((m): m is LaneMessage => !!m);

function readAnswer(value: unknown): LaneAnswer {
  const r = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return {
    messages: laneMessages(r.messages),
    public_messages: Array.isArray(r.public_messages) ? r.public_messages : [],
  };
}

export async function fetchLanePage(place: LanePlace, before: number | null): Promise<LanePage> {
  const search = new URLSearchParams();
  if (place.parentId) search.set("parent_message_id", place.parentId);
  else search.set("channel_id", place.channelId);
  if (before !== null) search.set("before", String(before));
  const answer =
    (await communityRequest<Record<string, unknown>>(`${base(place.communityId)}/pelloch/messages?${search}`)) ?? {};
  return { messages: laneMessages(answer.messages), hasOlder: answer.has_older === true };
}

export async function sendLaneRequest(place: LanePlace, request: LaneRequest): Promise<LaneAnswer> {
  return readAnswer(await communityRequest(`${base(place.communityId)}/pelloch`, { method: "POST", json: request }));
}

export async function shareLaneMessage(place: LanePlace, messageId: string, scope: "message" | "exchange") {
  return readAnswer(
    await communityRequest(`${base(place.communityId)}/pelloch/messages/${apiPath`${messageId}`}/share`, {
      method: "POST",
      json: { scope },
    }),
  );
}

/** The live composer's recent events (who is in it and what they typed). */
export async function fetchLiveEvents(communityId: string): Promise<unknown[]> {
  const answer = await communityRequest<{ events?: unknown }>(`${base(communityId)}/live`);
  return Array.isArray(answer?.events) ? answer.events : [];
}

// The channel's assistant.

export interface AssistAnswer {
  id: string | null;
  status: string;
  reply: string;
}

function readAssist(value: unknown): AssistAnswer {
  const r = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return {
    id: typeof r.id === "string" ? r.id : null,
    status: typeof r.status === "string" ? r.status : "done",
    reply: typeof r.reply === "string" ? r.reply : "",
  };
}

/**
 * Asks the channel's assistant, with the channel's brief; with `addToRunning`, adds the text to
 * the request that is running instead. Resolves when the assistant answers (or was stopped).
 */
export async function askChannelAssistant(
  communityId: string,
  channelId: string,
  request: { text: string; brief: string; addToRunning?: boolean },
): Promise<AssistAnswer> {
  const json: Record<string, unknown> = { text: request.text, brief: request.brief };
  if (request.addToRunning) json.add_to_running = true;
  return readAssist(
    await communityRequest(`${base(communityId)}/channels/${apiPath`${channelId}`}/assist`, { method: "POST", json }),
  );
}

export async function stopChannelAssistant(communityId: string, channelId: string): Promise<void> {
  await communityRequest(`${base(communityId)}/channels/${apiPath`${channelId}`}/assist/stop`, {
    method: "POST",
    json: {},
  });
}
