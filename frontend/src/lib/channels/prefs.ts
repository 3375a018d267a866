/**
 * The viewer's own settings of each group's channels (pinned to the top, collapsed sections,
 * mutes and notification levels), kept on this device per group. A mute or a level change is
 * kept at once and sent to the service, which decides what notifies elsewhere.
 */
import { createPersistedStore } from "../stores/persisted";
import { emptyPrefs, type ChannelPrefs, type NotifyLevel } from "./channel-list";
import { putNotify } from "./client";

interface PrefsState {
  byCommunity: Record<string, ChannelPrefs>;
}

export const channelPrefs = createPersistedStore<PrefsState>(() => ({ byCommunity: {} }), {
  name: "orrivale-community-channels",
  version: 5,
  // Older versions kept the same five fields; anything else is dropped.
  migrate: (stored) => {
    const byCommunity = (stored as Partial<PrefsState> | null)?.byCommunity;
    return { byCommunity: byCommunity && typeof byCommunity === "object" ? byCommunity : {} };
  },
});

const NO_PREFS = emptyPrefs();
export const prefsOf = (state: PrefsState, communityId: string): ChannelPrefs =>
  state.byCommunity[communityId] ?? NO_PREFS;

function change(communityId: string, update: (prefs: ChannelPrefs) => Partial<ChannelPrefs>) {
  channelPrefs.setState((s) => {
    const prefs = { ...emptyPrefs(), ...s.byCommunity[communityId] };
    return { byCommunity: { ...s.byCommunity, [communityId]: { ...prefs, ...update(prefs) } } };
  });
}

const toggled = (ids: readonly string[], id: string, on: boolean) =>
  on ? [...ids.filter((x) => x !== id), id] : ids.filter((x) => x !== id);

export function setChannelPinned(communityId: string, channelId: string, pinned: boolean) {
  change(communityId, (p) => ({ pinnedIds: toggled(p.pinnedIds, channelId, pinned) }));
}

export function setSectionCollapsed(communityId: string, sectionId: string, collapsed: boolean) {
  change(communityId, (p) => ({ collapsedCategoryIds: toggled(p.collapsedCategoryIds, sectionId, collapsed) }));
}

function sendNotify(communityId: string, channelId: string, now: number) {
  const p = prefsOf(channelPrefs.getState(), communityId);
  const muted = channelId in p.mutedUntil;
  const until = muted ? (p.mutedUntil[channelId] ?? null) : null;
  return putNotify(communityId, channelId, {
    level: p.notifyLevel[channelId] ?? "all",
    muted: muted && (until === null || until > now),
    muted_until: until,
  });
}

/** Mutes a channel for `ms` (null: until turned back on), or unmutes it when `ms` is undefined. */
export function setChannelMute(
  communityId: string,
  channelId: string,
  ms: number | null | undefined,
  now = Date.now(),
) {
  change(communityId, (p) => {
    const mutedUntil = { ...p.mutedUntil };
    if (ms === undefined) delete mutedUntil[channelId];
    else mutedUntil[channelId] = ms === null ? null : now + ms;
    return { mutedUntil };
  });
  return sendNotify(communityId, channelId, now);
}

export function setNotifyLevel(communityId: string, channelId: string, level: NotifyLevel, now = Date.now()) {
  change(communityId, (p) => ({ notifyLevel: { ...p.notifyLevel, [channelId]: level } }));
  return sendNotify(communityId, channelId, now);
}
