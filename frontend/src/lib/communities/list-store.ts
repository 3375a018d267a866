/**
 * The viewer's communities, for every screen that lists groups (the navigation, the groups page,
 * the switcher). Shown at once from the kept "groups" list, then loaded; a load keeps what the
 * user changed meanwhile (see `applyServiceChanges`). Realtime frames keep it current
 * (`applyCommunityFrame`), and a reconnect whose changed scopes touch "community" reloads it.
 */
import { gapRefresher, realtimeSocket } from "../realtime/page-realtime";
import { createCollectionStore } from "../stores/collection-store";
import { keptList, KEPT_LIST_MAX_CHARS } from "../stores/local-cache";
import { listCommunities } from "./client";
import { applyCommunityFrame, applyServiceChanges, withoutUnread } from "./list-rules";
import type { Community } from "./records";
import { CommunityAuthenticationError } from "./request";

export const GROUPS_LOAD_FAILED = "Failed to load groups";

export const communitiesStore = createCollectionStore<Community>(
  (signal) => listCommunities(signal),
  // A lost sign-in says so; any other failure is a failed load.
  (error) => (error instanceof CommunityAuthenticationError ? error.message : GROUPS_LOAD_FAILED),
  {
    getKey: (c) => c.id,
    mergeConcurrentItem: applyServiceChanges,
    kept: keptList<Community>("groups", KEPT_LIST_MAX_CHARS.groups, withoutUnread),
  },
);

/** Applies one realtime frame to the list (the page's socket calls it; tests call it directly). */
export function applyFrameToCommunities(
  frame: { type: string; [key: string]: unknown },
  viewerId: string | null,
): void {
  if (!frame.type.startsWith("community.")) return;
  const gone = typeof frame.community_id === "string" ? frame.community_id : null;
  if (
    gone &&
    (frame.type === "community.deleted" || (frame.type === "community.member.removed" && frame.user_id === viewerId))
  ) {
    // By key, so a load that is running does not bring it back either.
    communitiesStore.remove((c) => c.id === gone, gone);
    return;
  }
  const { items, hasLoaded } = communitiesStore.useStore.getState();
  const outcome = applyCommunityFrame(items, frame, viewerId);
  if (outcome.list) {
    const next = outcome.list;
    // Through the store's own edit, so a load that is running keeps the change.
    for (const c of next) if (!items.includes(c)) communitiesStore.upsert(c, (x) => x.id === c.id);
  }
  if (outcome.refresh && hasLoaded) void communitiesStore.refresh();
}

realtimeSocket.subscribe((frame) => applyFrameToCommunities(frame, realtimeSocket.connectedUser));
gapRefresher.register(["community"], () => {
  if (communitiesStore.useStore.getState().hasLoaded) void communitiesStore.refresh();
});
