/**
 * The lists the main window's navigation reads: the user's own space, direct-message
 * conversations and pursuits (the groups' list is the communities' own store, the learning paths
 * `pathListStore` of lib/paths). Each is a collection store whose read is the first page the
 * navigation needs; the screens that own these resources extend the same stores.
 * Group and direct-message reads never sign the user out on a 401.
 */
import { apiJson } from "../core/api";
import { createCollectionStore } from "./collection-store";
import { encodePathSegment } from "../core/api-path";
import { subscribeRealtime } from "../core/realtime-source";
import { writeChannelListCache } from "./channel-list-cache";
import { createStore, generationSignal, isStale, onResetAllStores } from "./factory";
import { KEPT_LIST_MAX_CHARS, keptList } from "./local-cache";
import { listFromAnswer } from "./list-answer";
import type { DmConversation } from "../people/dm-list";

/** A community as the navigation reads it (the full record is the communities' `Community`). */
export interface Community {
  id: string;
  name?: string;
  icon_url?: string | null;
  membership_status?: string;
  unread_count?: number;
  last_active_at?: string | null;
  one_chat?: boolean;
  /** The group keeps books on its shelf. */
  has_books?: boolean;
  shelf_count?: number;
}

export interface Pursuit {
  id: string;
  title?: string;
  notifications_muted?: boolean;
  created_at?: string;
  updated_at?: string;
}

export interface Channel {
  id: string;
  name?: string;
  kind?: string;
  hidden?: boolean;
  unread_count?: number;
}

const byId = { getKey: (item: { id: string }) => item.id };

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
  { ...byId, kept: keptList<Pursuit>("pursuits", KEPT_LIST_MAX_CHARS.pursuits) },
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

interface LibraryOrderState {
  keys: string[];
  hasLoaded: boolean;
  /** Shown after a save failed and its order was put back. */
  notice: { title: string; body: string } | null;
}

/** The user's own order of pursuits and paths, as keys "pursuit:" or "path:" plus the id. */
export const useLibraryOrderStore = createStore<LibraryOrderState>(() => ({ keys: [], hasLoaded: false, notice: null }));

export const ORDER_SAVE_FAILED = { title: "Could not save that order", body: "Try moving it again." };

let orderRead: Promise<void> | null = null;
let orderSaves: Promise<void> = Promise.resolve();
onResetAllStores(() => {
  orderRead = null;
  orderSaves = Promise.resolve();
});

export function ensureLibraryOrderLoaded(): Promise<void> {
  if (useLibraryOrderStore.getState().hasLoaded) return Promise.resolve();
  if (orderRead) return orderRead;
  const stale = isStale();
  orderRead = (async () => {
    try {
      const answer = await apiJson<{ keys?: unknown }>("/api/pursuits/order", { signal: generationSignal() });
      if (stale()) return;
      const keys = Array.isArray(answer?.keys) ? answer.keys.filter((k): k is string => typeof k === "string") : [];
      useLibraryOrderStore.setState({ keys, hasLoaded: true });
    } catch (error) {
      if (!stale()) {
        console.error("Failed to load the order of your pursuits:", error);
        useLibraryOrderStore.setState({ hasLoaded: true });
      }
    } finally {
      orderRead = null;
    }
  })();
  return orderRead;
}

/**
 * Shows the new order at once and saves it. Saves go out one after another, so the service keeps
 * the last order shown; a failed save puts the order before it back (unless the user moved
 * something since) and says so.
 */
export function saveLibraryOrder(keys: string[]): Promise<void> {
  const before = useLibraryOrderStore.getState().keys;
  useLibraryOrderStore.setState({ keys, notice: null });
  const stale = isStale();
  const save = orderSaves.then(async () => {
    if (stale()) return;
    try {
      await apiJson("/api/pursuits/order", { method: "PUT", json: { keys }, signal: generationSignal() });
    } catch (error) {
      if (stale()) return;
      console.error("Failed to save the order of your pursuits:", error);
      if (useLibraryOrderStore.getState().keys === keys) useLibraryOrderStore.setState({ keys: before });
      useLibraryOrderStore.setState({ notice: ORDER_SAVE_FAILED });
    }
  });
  orderSaves = save;
  return save;
}

export function dismissOrderNotice(): void {
  useLibraryOrderStore.setState({ notice: null });
}

export interface ChannelList {
  channels: Channel[];
  chatChannelId: string | null;
  hasLoaded: boolean;
}

/** The channel lists of the user's communities, read when a screen asks for one. */
export const useChannelListsStore = createStore<{ byCommunity: Record<string, ChannelList> }>(() => ({
  byCommunity: {},
}));

const channelReads = new Map<string, Promise<void>>();
onResetAllStores(() => channelReads.clear());

export function loadChannels(communityId: string, options: { force?: boolean } = {}): Promise<void> {
  if (!options.force && useChannelListsStore.getState().byCommunity[communityId]?.hasLoaded) return Promise.resolve();
  const running = channelReads.get(communityId);
  if (running && !options.force) return running;
  const stale = isStale();
  const read: Promise<void> = (async () => {
    try {
      const answer = await apiJson<{ channels?: unknown; chat_channel_id?: unknown }>(
        `/api/communities/${encodePathSegment(communityId)}/channels`,
        { signal: generationSignal(), redirectOn401: false },
      );
      if (stale()) return;
      const channels = Array.isArray(answer?.channels)
        ? answer.channels.filter((c): c is Channel => !!c && typeof (c as Channel).id === "string")
        : [];
      const chatChannelId = typeof answer?.chat_channel_id === "string" ? answer.chat_channel_id : null;
      useChannelListsStore.setState((s) => ({
        byCommunity: { ...s.byCommunity, [communityId]: { channels, chatChannelId, hasLoaded: true } },
      }));
      writeChannelListCache(communityId, { list: channels });
    } catch (error) {
      if (!stale()) console.error("Failed to load channels:", error);
    }
  })();
  channelReads.set(communityId, read);
  void read.finally(() => {
    if (channelReads.get(communityId) === read) channelReads.delete(communityId);
  });
  return read;
}

/** A change of a community's channel list reloads it while it is known here. */
subscribeRealtime((frame) => {
  if (frame.type !== "community.channels.updated") return;
  const id = frame.community_id;
  if (typeof id !== "string" || frame.scope !== "list") return;
  if (useChannelListsStore.getState().byCommunity[id]) void loadChannels(id, { force: true });
});
