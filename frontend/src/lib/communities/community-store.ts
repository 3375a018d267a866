/**
 * One record per community screen: the detail, the members and the leaderboard, with the load's
 * state. A screen shows the detail it already knows (from the list, else the community's kept
 * channel-list entry) at once, then loads all three together; member frames that arrive while
 * the members load are applied to the answer, so a join or a removal is never lost to a slower
 * read. "Couldn't load this group." is the
 * error only when no detail is known at all.
 */
import { storageGet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { realtimeSocket } from "../realtime/page-realtime";
import { readChannelListCache, writeChannelListCache } from "../stores/channel-list-cache";
import { createStore, generationSignal, isStale, onResetAllStores } from "../stores/factory";
import { getCommunity, getLeaderboard, listMembers } from "./client";
import { communitiesStore } from "./list-store";
import { upsertMember, withoutMember } from "./members";
import { readCommunity, readMember, type Community, type Leaderboard, type Member } from "./records";
import { readRoster, writeRoster } from "./rosters";

export const COMMUNITY_LOAD_FAILED = "Couldn't load this group.";

export interface CommunityRecord {
  detail: Community | null;
  members: Member[];
  membersLoaded: boolean;
  leaderboard: Leaderboard | null;
  loading: boolean;
  error: string | null;
}

const empty: CommunityRecord = {
  detail: null,
  members: [],
  membersLoaded: false,
  leaderboard: null,
  loading: false,
  error: null,
};

export const useCommunityRecords = createStore<{ byId: Record<string, CommunityRecord> }>(() => ({ byId: {} }));

type MemberChange = (list: readonly Member[]) => Member[];
/** The member changes heard while a members read runs, by community. */
const heardDuringLoad = new Map<string, MemberChange[]>();
const loads = new Map<string, Promise<void>>();
onResetAllStores(() => {
  heardDuringLoad.clear();
  loads.clear();
});

function cachedDetail(id: string): Community | null {
  try {
    return readCommunity(readChannelListCache(id)?.detail);
  } catch {
    return null;
  }
}

export const recordOf = (id: string): CommunityRecord => useCommunityRecords.getState().byId[id] ?? empty;

function update(id: string, change: (r: CommunityRecord) => Partial<CommunityRecord>) {
  useCommunityRecords.setState((s) => {
    const now = s.byId[id] ?? empty;
    return { byId: { ...s.byId, [id]: { ...now, ...change(now) } } };
  });
}

/** Loads (or reloads) a community's detail, members and leaderboard. */
export function loadCommunity(id: string): Promise<void> {
  const running = loads.get(id);
  if (running) return running;
  const stale = isStale();
  const signal = generationSignal();
  const listed = communitiesStore.useStore.getState().items.find((c) => c.id === id) ?? cachedDetail(id);
  update(id, (r) => ({ detail: r.detail ?? listed, loading: true, error: null }));
  heardDuringLoad.set(id, []);
  const userId = storageGet(USER_ID_KEY);
  let fresh = false;
  // The members kept from last time show until the service's list arrives.
  if (userId && !recordOf(id).membersLoaded)
    void readRoster(userId, id).then((kept) => {
      if (!kept || fresh || stale() || recordOf(id).membersLoaded) return;
      const heard = heardDuringLoad.get(id) ?? [];
      update(id, () => ({ members: heard.reduce<Member[]>((list, change) => change(list), kept) }));
    });
  const load = (async () => {
    const [detail, members, leaderboard] = await Promise.allSettled([
      getCommunity(id, signal),
      listMembers(id, signal),
      getLeaderboard(id, signal),
    ]);
    fresh = true;
    const heard = heardDuringLoad.get(id) ?? [];
    heardDuringLoad.delete(id);
    if (stale()) return;
    if (members.status === "fulfilled" && userId) void writeRoster(userId, id, members.value);
    update(id, (r) => {
      const next: Partial<CommunityRecord> = { loading: false };
      if (detail.status === "fulfilled") next.detail = detail.value;
      if (members.status === "fulfilled") {
        next.members = heard.reduce<Member[]>((list, change) => change(list), members.value);
        next.membersLoaded = true;
      }
      if (leaderboard.status === "fulfilled") next.leaderboard = leaderboard.value;
      const known = next.detail ?? r.detail;
      next.error = detail.status === "rejected" && !known ? COMMUNITY_LOAD_FAILED : null;
      return next;
    });
    if (detail.status === "fulfilled") writeChannelListCache(id, { detail: detail.value });
    if (detail.status === "rejected") console.error("[Groups] Failed to load a group:", detail.reason);
  })();
  loads.set(id, load);
  void load.finally(() => {
    if (loads.get(id) === load) loads.delete(id);
  });
  return load;
}

/** Puts a change the service confirmed into the group's record and its list entry at once. */
export function applyCommunityChanges(id: string, changes: Partial<Omit<Community, "id">>): void {
  update(id, (r) => (r.detail ? { detail: { ...r.detail, ...changes } } : {}));
  const listed = communitiesStore.useStore.getState().items.find((c) => c.id === id);
  if (listed) communitiesStore.upsert({ ...listed, ...changes }, (c) => c.id === id);
}

function changeMembers(id: string, change: MemberChange) {
  heardDuringLoad.get(id)?.push(change);
  if (!useCommunityRecords.getState().byId[id]) return;
  update(id, (r) => ({ members: change(r.members) }));
}

/** Applies a member frame to the record of its community (when one is kept or loading). */
export function applyMemberFrame(frame: { type: string; [key: string]: unknown }): void {
  const id = typeof frame.community_id === "string" ? frame.community_id : null;
  if (frame.type === "community.member.removed") {
    if (id && typeof frame.user_id === "string") {
      const userId = frame.user_id;
      changeMembers(id, (list) => withoutMember(list, userId));
    }
    return;
  }
  if (frame.type !== "community.member.joined" && frame.type !== "community.member.updated") return;
  let member: Member;
  try {
    member = readMember(frame.member);
  } catch {
    return;
  }
  // An update may come without its community: it then goes to every record that has the member.
  const targets = id
    ? [id]
    : Object.entries(useCommunityRecords.getState().byId)
        .filter(([, r]) => r.members.some((m) => m.user_id === member.user_id))
        .map(([key]) => key);
  for (const target of targets) changeMembers(target, (list) => upsertMember(list, member));
  if (frame.type === "community.member.updated" && member.user_id === realtimeSocket.connectedUser)
    for (const target of targets)
      update(target, (r) => (r.detail ? { detail: { ...r.detail, current_user_role: member.role } } : {}));
}

realtimeSocket.subscribe((frame) => applyMemberFrame(frame));
