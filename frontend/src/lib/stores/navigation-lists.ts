/**
 * The lists the main window's navigation reads: the user's groups and own space, direct-message
 * conversations, pursuits and learning paths. Each is a collection store whose read is the
 * first page the navigation needs; the screens that own these resources extend the same stores.
 * Group and direct-message reads never sign the user out on a 401.
 */
import { apiJson } from "../core/api";
import { createCollectionStore } from "./collection-store";
import { createStore, generationSignal, isStale, onResetAllStores } from "./factory";
import { listFromAnswer } from "./list-answer";
import type { DmConversation } from "../layout/dm-list";

export interface Community {
  id: string;
  name?: string;
  icon_url?: string | null;
  membership_status?: string;
  unread_count?: number;
  last_active_at?: string | null;
  one_chat?: boolean;
}

export interface Pursuit {
  id: string;
  title?: string;
  muted?: boolean;
}

export interface LearningPath {
  id: string;
  title?: string;
  muted?: boolean;
}

const byId = { getKey: (item: { id: string }) => item.id };

export const groupsStore = createCollectionStore<Community>(
  async (signal) =>
    listFromAnswer(await apiJson("/api/communities", { signal, redirectOn401: false }), "communities", "items"),
  "Failed to load groups",
  byId,
);

export const dmConversationsStore = createCollectionStore<DmConversation>(
  async (signal) =>
    listFromAnswer(
      await apiJson("/api/dms/conversations?limit=50&offset=0", { signal, redirectOn401: false }),
      "conversations",
      "items",
    ),
  "Couldn't load your messages.",
  byId,
);

export const pursuitsStore = createCollectionStore<Pursuit>(
  async (signal) => listFromAnswer(await apiJson("/api/pursuits", { signal }), "pursuits", "items"),
  "Failed to load pursuits",
  byId,
);

export const learningPathsStore = createCollectionStore<LearningPath>(
  async (signal) => listFromAnswer(await apiJson("/api/lp4/paths", { signal }), "paths", "items"),
  "Failed to load learning paths",
  byId,
);

interface OwnSpaceState {
  space: Community | null;
  hasLoaded: boolean;
}

/** The user's own space (the personal community), read once per user. */
export const useOwnSpaceStore = createStore<OwnSpaceState>(() => ({ space: null, hasLoaded: false }));

let ownSpaceRead: Promise<void> | null = null;
onResetAllStores(() => {
  ownSpaceRead = null;
});

export function ensureOwnSpaceLoaded(): Promise<void> {
  if (useOwnSpaceStore.getState().hasLoaded) return Promise.resolve();
  if (ownSpaceRead) return ownSpaceRead;
  const stale = isStale();
  const read: Promise<void> = (async () => {
    try {
      const answer = await apiJson<Community>("/api/communities/personal", {
        signal: generationSignal(),
        redirectOn401: false,
      });
      if (stale()) return;
      const space = answer && typeof answer.id === "string" ? answer : null;
      useOwnSpaceStore.setState({ space, hasLoaded: true });
    } catch (error) {
      if (!stale()) {
        console.error("Failed to load your space:", error);
        useOwnSpaceStore.setState({ hasLoaded: true });
      }
    }
  })();
  ownSpaceRead = read;
  void read.finally(() => {
    if (ownSpaceRead === read) ownSpaceRead = null;
  });
  return read;
}
