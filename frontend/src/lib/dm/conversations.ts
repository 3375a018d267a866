/**
 * The conversation side of direct messages: later pages of the conversation list, opening one
 * conversation that is not listed, starting one with a person, finding people, the user's block
 * list and the common-ground card shown above a thread.
 */
import { apiFetch } from "../core/api";
import { dmRequest } from "../core/dm-api";
import { encodePathSegment } from "../core/api-path";
import { serviceUrl } from "../core/links";
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import { readCached, writeCached } from "../stores/local-cache";
import { dmConversationsStore } from "../stores/navigation-lists";
import type { DmConversation, DmPerson } from "./messages";

export const CONVERSATIONS_PAGE = 50;
export const RECIPIENTS_LIMIT = 8;

interface PagingState {
  /** Whether a later page of conversations may exist (null: not known yet). */
  hasMore: boolean | null;
  loadingMore: boolean;
  moreError: string | null;
}

export const dmPagingStore = createStore<PagingState>(() => ({ hasMore: null, loadingMore: false, moreError: null }));

const listed = () => dmConversationsStore.useStore.getState().items as DmConversation[];

/** Loads the first page once; whether it was full says whether more may exist. */
export async function ensureDmConversations(): Promise<void> {
  await dmConversationsStore.ensureLoaded();
  if (dmPagingStore.getState().hasMore === null)
    dmPagingStore.setState({ hasMore: listed().length >= CONVERSATIONS_PAGE });
}

/** Reads the next page of conversations (by offset) into the list. */
export async function loadMoreDmConversations(): Promise<void> {
  if (dmPagingStore.getState().loadingMore) return;
  const stale = isStale();
  dmPagingStore.setState({ loadingMore: true, moreError: null });
  try {
    const page = await dmRequest<DmConversation[]>(
      `/conversations?limit=${CONVERSATIONS_PAGE}&offset=${listed().length}`,
    );
    if (stale()) return;
    const list = Array.isArray(page) ? page : [];
    for (const c of list) if (c && typeof c.id === "string") dmConversationsStore.upsert(c, (x) => x.id === c.id);
    dmPagingStore.setState({ hasMore: list.length >= CONVERSATIONS_PAGE, loadingMore: false });
  } catch (error) {
    if (stale()) return;
    console.warn("[DM] Loading more conversations failed:", error);
    dmPagingStore.setState({ loadingMore: false, moreError: "Couldn't load your messages." });
  }
}

/** Reads one conversation (one not in the list yet, or to refresh it) and puts it in the list. */
export async function fetchDmConversation(id: string): Promise<DmConversation | null> {
  const stale = isStale();
  const c = await dmRequest<DmConversation>(`/conversations/${encodePathSegment(id)}`);
  if (stale() || !c || typeof c.id !== "string") return null;
  dmConversationsStore.upsert({ ...(listed().find((x) => x.id === c.id) ?? {}), ...c }, (x) => x.id === c.id);
  return c;
}

/** Starts (or finds) the conversation with a person, by id or by handle. */
export async function startDmConversation(
  to: { recipient_id: string } | { recipient_username: string },
): Promise<DmConversation> {
  const c = await dmRequest<DmConversation>("/conversations", { method: "POST", json: to });
  if (!c || typeof c.id !== "string") throw new Error("Could not start the conversation.");
  dmConversationsStore.upsert({ ...(listed().find((x) => x.id === c.id) ?? {}), ...c }, (x) => x.id === c.id);
  return c;
}

export interface DmRecipient extends DmPerson {
  id: string;
}

/** People matching a query (without a leading "@"), at most eight. */
export async function searchDmRecipients(query: string, signal?: AbortSignal): Promise<DmRecipient[]> {
  const q = query.replace(/^@/, "").trim();
  const answer = await dmRequest<{ results?: unknown }>(
    `/recipients?q=${encodeURIComponent(q)}&limit=${RECIPIENTS_LIMIT}`,
    { signal },
  );
  const results = Array.isArray(answer?.results) ? answer.results : [];
  return results.filter((r): r is DmRecipient => !!r && typeof (r as DmRecipient).id === "string");
}

interface BlocksState {
  loaded: boolean;
  blocked: string[];
}

export const dmBlocksStore = createStore<BlocksState>(() => ({ loaded: false, blocked: [] }));
let blocksRead: Promise<void> | null = null;
onResetAllStores(() => {
  blocksRead = null;
});

/** Reads the block list once per signed-in user. */
export function ensureDmBlocks(): Promise<void> {
  if (dmBlocksStore.getState().loaded) return Promise.resolve();
  const stale = isStale();
  blocksRead ??= (async () => {
    try {
      const list = await dmRequest<Array<{ blocked_user_id?: unknown }>>("/blocks");
      if (stale()) return;
      const blocked = (Array.isArray(list) ? list : [])
        .map((b) => b?.blocked_user_id)
        .filter((id): id is string => typeof id === "string");
      dmBlocksStore.setState({ loaded: true, blocked });
    } catch (error) {
      console.warn("[DM] Loading blocks failed:", error);
    } finally {
      blocksRead = null;
    }
  })();
  return blocksRead;
}

export async function blockDmUser(userId: string, reason: string | null = null): Promise<void> {
  await dmRequest(`/blocks/${encodePathSegment(userId)}`, { method: "POST", json: { reason } });
  dmBlocksStore.setState((s) => ({ blocked: [...s.blocked.filter((id) => id !== userId), userId] }));
}

export async function unblockDmUser(userId: string): Promise<void> {
  await dmRequest(`/blocks/${encodePathSegment(userId)}`, { method: "DELETE" });
  dmBlocksStore.setState((s) => ({ blocked: s.blocked.filter((id) => id !== userId) }));
}

/** The common-ground card of a person, as the service gives it (its form is the service's). */
export type CommonGround = Record<string, unknown>;

const groundInMemory = new Map<string, CommonGround>();
onResetAllStores(() => groundInMemory.clear());

/** The card known for a person without asking: from memory, else the user's local cache. */
export function knownCommonGround(viewerId: string | null, personId: string): CommonGround | null {
  const inMemory = groundInMemory.get(personId);
  if (inMemory) return inMemory;
  const cached = readCached<CommonGround>(viewerId, "common-ground", personId);
  if (cached && typeof cached === "object") groundInMemory.set(personId, cached);
  return cached && typeof cached === "object" ? cached : null;
}

/** Reads a person's common-ground card and keeps it (30 people, 20,000 characters each). */
export async function fetchCommonGround(viewerId: string | null, personId: string): Promise<CommonGround | null> {
  const stale = isStale();
  const card = await dmRequest<CommonGround>(`/users/${encodePathSegment(personId)}/common-ground`);
  if (stale() || !card || typeof card !== "object") return null;
  groundInMemory.set(personId, card);
  writeCached(viewerId, "common-ground", personId, card, 30, 20_000);
  return card;
}

export interface DmEmoji {
  name: string;
  url?: string;
}

/** Custom emoji of direct messages, read once per user and again when they change. */
export const dmEmojiStore = createStore<{ loaded: boolean; emojis: DmEmoji[] }>(() => ({ loaded: false, emojis: [] }));

export async function reloadDmEmojis(): Promise<void> {
  const stale = isStale();
  try {
    const list = await dmRequest<unknown>("/emojis");
    if (stale()) return;
    const emojis = (Array.isArray(list) ? list : []).filter(
      (e): e is DmEmoji => !!e && typeof (e as { name?: unknown }).name === "string",
    );
    dmEmojiStore.setState({ loaded: true, emojis });
  } catch (error) {
    console.warn("[DM] Loading custom emoji failed:", error);
  }
}

let emojiRead: Promise<void> | null = null;
onResetAllStores(() => {
  emojiRead = null;
});

/** Reads the emoji unless they are here or on their way. */
export function ensureDmEmojis(): Promise<void> {
  if (dmEmojiStore.getState().loaded) return Promise.resolve();
  emojiRead ??= reloadDmEmojis().finally(() => {
    emojiRead = null;
  });
  return emojiRead;
}

export const DM_MEDIA_FAILED = "Could not load DM media";

/** The file of an attachment, read with the user's token. */
export async function fetchDmAttachment(attachmentId: string, signal?: AbortSignal): Promise<Blob> {
  const response = await apiFetch(`/api/dms/attachments/${encodePathSegment(attachmentId)}/content`, {
    signal,
    redirectOn401: false,
  });
  if (!response.ok) throw new Error(DM_MEDIA_FAILED);
  return response.blob();
}

/**
 * The address a video attachment plays from (the service signs it, as a media element sends no
 * token); only a web address is taken.
 */
export async function dmAttachmentStreamUrl(attachmentId: string, signal?: AbortSignal): Promise<string> {
  const answer = await dmRequest<{ url?: unknown }>(`/attachments/${encodePathSegment(attachmentId)}/stream`, {
    signal,
  });
  const url = serviceUrl(answer?.url, { media: true });
  if (!url) throw new Error(DM_MEDIA_FAILED);
  return url;
}
