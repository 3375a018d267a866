/**
 * The page's coach state over its one realtime socket: each group's coach profile and status, the
 * live composer's events, the coach's lists and the member's private lanes. Frames of the socket
 * update them; cancelling hides the message from the status at once.
 */
import { channels } from "../channels/page-channels";
import { failureMessage } from "../core/api-error";
import type { RealtimeFrame } from "../core/realtime-source";
import { realtimeSocket } from "../realtime/page-realtime";
import { getSessionSnapshot } from "../session/session-store";
import { createStore, onResetAllStores } from "../stores/factory";
import { readCached, writeCached } from "../stores/local-cache";
import * as api from "./client";
import type { CoachProfile } from "./client";
import { readLiveEvent, type LiveEvent } from "./live-state";
import {
  COACH_CACHE_ENTRIES,
  COACH_CACHE_KIND,
  COACH_CACHE_MAX_CHARS,
  createCoachLists,
  listOfFrame,
  type CoachListName,
  type ListState,
} from "./lists";
import { createPellochLanes, type LaneState } from "./pelloch-lane";
import { IDLE_STATUS, readCoachStatus, withoutMessage, type CoachStatus } from "./status";

export interface CoachState {
  profiles: Record<string, CoachProfile>;
  status: Record<string, CoachStatus>;
  /** Message ids cancelled here, kept out of the status until the service agrees. */
  cancelled: Record<string, string[]>;
  live: Record<string, LiveEvent[]>;
  lists: Record<string, ListState>;
  lanes: Record<string, LaneState>;
  /** Text waiting to be put in a group's chat composer (the tour's "Something else…"). */
  seeds: Record<string, string>;
  /** How many lines addressed to the coach the viewer posted in each group this page's life. */
  coachAsks: Record<string, number>;
}

export const coachStore = createStore<CoachState>(() => ({
  profiles: {},
  status: {},
  cancelled: {},
  live: {},
  lists: {},
  lanes: {},
  seeds: {},
  coachAsks: {},
}));

const viewer = () => getSessionSnapshot().userId ?? realtimeSocket.connectedUser ?? null;
const LIVE_KEEP = 300;

export const coachLists = createCoachLists({
  fetchList: api.fetchCoachList,
  cache: {
    read: (key) => {
      const list = readCached<unknown>(viewer(), COACH_CACHE_KIND, key);
      return Array.isArray(list) ? list : null;
    },
    write: (key, list) =>
      writeCached(viewer(), COACH_CACHE_KIND, key, list, COACH_CACHE_ENTRIES, COACH_CACHE_MAX_CHARS),
  },
  onChange: (key, state) => coachStore.setState((s) => ({ lists: { ...s.lists, [key]: state } })),
});

export const pellochLanes = createPellochLanes({
  fetchPage: api.fetchLanePage,
  send: api.sendLaneRequest,
  share: api.shareLaneMessage,
  onPublic: (place) => void channels.loadMessages(place.communityId, place.channelId),
  onChange: (key, state) => coachStore.setState((s) => ({ lanes: { ...s.lanes, [key]: state } })),
  now: () => Date.now(),
  uuid: () => crypto.randomUUID(),
});

function setStatus(communityId: string, status: CoachStatus) {
  coachStore.setState((s) => ({ status: { ...s.status, [communityId]: status } }));
}

/** The status as shown: the service's, without what was cancelled here. */
export function shownStatus(s: CoachState, communityId: string): CoachStatus {
  let status = s.status[communityId] ?? IDLE_STATUS;
  for (const id of s.cancelled[communityId] ?? []) status = withoutMessage(status, id);
  return status;
}

export async function loadCoach(communityId: string): Promise<void> {
  const [profile, status] = await Promise.allSettled([api.fetchProfile(communityId), api.fetchStatus(communityId)]);
  coachStore.setState((s) => ({
    profiles: profile.status === "fulfilled" ? { ...s.profiles, [communityId]: profile.value } : s.profiles,
    status: status.status === "fulfilled" ? { ...s.status, [communityId]: status.value } : s.status,
  }));
}

const CARD_LISTS = ["rules", "offers", "banners", "lend_calls", "lend_moments"] as const;

/** The lists behind the coach's cards in the chat: what the cache holds at once, then loaded. */
export function loadCoachCards(communityId: string): void {
  for (const list of CARD_LISTS) {
    const cached = coachLists.get(communityId, list);
    coachStore.setState((s) =>
      s.lists[`${communityId}:${list}`] ? s : { lists: { ...s.lists, [`${communityId}:${list}`]: cached } },
    );
    void coachLists.reload(communityId, list);
  }
}

export async function loadLive(communityId: string): Promise<void> {
  const events = (await api.fetchLiveEvents(communityId)).map(readLiveEvent).filter((e): e is LiveEvent => !!e);
  coachStore.setState((s) => ({ live: { ...s.live, [communityId]: events.slice(-LIVE_KEEP) } }));
}

/** Sends one live event of the composer; false when the socket could not take it. */
export function sayLive(communityId: string, kind: LiveEvent["kind"], payload: Record<string, unknown> = {}): boolean {
  return realtimeSocket.send({ type: "community.live.say", community_id: communityId, kind, ...payload });
}

/** Stops the coach's work on a message: hidden from the status at once, then the service is told. */
export async function cancelCoachWork(communityId: string, messageId: string): Promise<void> {
  coachStore.setState((s) => ({
    cancelled: { ...s.cancelled, [communityId]: [...(s.cancelled[communityId] ?? []), messageId] },
  }));
  await api.cancelWork(communityId, messageId);
}

export const DECISION_FAILED = "Didn't go through. Try again.";

/**
 * Runs one answer, undo, pick, retry or decision on a coach list: the reply replaces the changed
 * item (or the list) and the list is reloaded after. Resolves the failure's words, or null.
 */
export async function coachDecision(
  communityId: string,
  list: CoachListName,
  call: () => Promise<unknown>,
): Promise<string | null> {
  let reply: unknown;
  try {
    reply = await call();
  } catch (error) {
    return failureMessage(error, DECISION_FAILED);
  }
  await coachLists.replaced(communityId, list, reply);
  return null;
}

/** Puts text in the group chat's composer, which takes it when it shows. */
export function seedCoachComposer(communityId: string, text: string): void {
  coachStore.setState((s) => ({ seeds: { ...s.seeds, [communityId]: text } }));
}

/** The composer took its seed. */
export function seedTaken(communityId: string): void {
  coachStore.setState((s) => {
    const { [communityId]: _taken, ...rest } = s.seeds;
    return { seeds: rest };
  });
}

/** The viewer posted a line addressed to the coach. */
export function noteCoachAsked(communityId: string): void {
  coachStore.setState((s) => ({ coachAsks: { ...s.coachAsks, [communityId]: (s.coachAsks[communityId] ?? 0) + 1 } }));
}

export function applyCoachFrame(frame: RealtimeFrame): void {
  const communityId = typeof frame.community_id === "string" ? frame.community_id : null;
  if (!communityId) {
    if (frame.type === "group_pelloch:changed" || frame.type === "pelloch:turn") pellochLanes.invalidate();
    return;
  }
  if (frame.type === "community.coach.status") setStatus(communityId, readCoachStatus(frame));
  else if (frame.type === "community.coach_profile.updated") void loadCoach(communityId).catch(() => {});
  else if (frame.type === "community.live.event") {
    const event = readLiveEvent(frame.event);
    if (!event) return;
    coachStore.setState((s) => ({
      live: { ...s.live, [communityId]: [...(s.live[communityId] ?? []), event].slice(-LIVE_KEEP) },
    }));
  } else {
    const list = listOfFrame(frame.type);
    if (list) void coachLists.reload(communityId, list, { highlight: list === "lends" });
  }
}

realtimeSocket.subscribe((frame) => applyCoachFrame(frame));
onResetAllStores(() => pellochLanes.invalidate());
