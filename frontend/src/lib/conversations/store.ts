/**
 * The page's one conversation store: the list of the user's assistant conversations (pages of
 * 50, newest first, with background title upkeep), the general conversation, conversations
 * opened outside the loaded pages, and the first pages of messages per conversation (painted
 * from the user's local cache before the service answers).
 *
 * Every answer is dropped when the signed-in user changed while it was on its way. A failed list
 * request keeps the rows already shown and sets `error`: one network blip must not empty the
 * navigation's list of chats.
 */
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { createStore, isStale, onResetAllStores } from "../stores/factory";
import { GENERAL_CONVERSATION_KEY_PREFIX, LAST_CONVERSATION_KEY, USER_ID_KEY } from "../keys/storage-keys";
import { forgetCached, readCached, writeCached } from "../stores/local-cache";
import { createReadCoordinator } from "../stores/read-coordinator";
import {
  createConversation,
  deleteConversation,
  fetchConversation,
  fetchConversationPage,
  fetchGeneralConversation,
  fetchMessages,
  forkConversation,
  LIST_PAGE_SIZE,
  MESSAGE_PAGE_SIZE,
  putMemoryPrivate,
  renameConversation,
  requestTitle,
  type TitleAnswer,
} from "./service";
import { looksAutomatic, noteTitlesAsked, readTitlesAsked, titleFromText } from "./titles";
import { featuresOf, mergeByTime } from "./transcript";
import {
  fromStored,
  messageKey,
  type Conversation,
  type Feature,
  type StoredMessage,
  type TranscriptMessage,
} from "./types";

export const LIST_ERROR = "Failed to load conversations";
const CACHE_KIND = "conversation";
const CACHE_KEEP = 4;
const CACHE_MAX_CHARS = 250_000;
const TITLE_UPKEEP_MAX = 12;
const TITLE_UPKEEP_PARALLEL = 4;

export interface ConversationStoreState {
  items: Conversation[];
  isLoading: boolean;
  hasLoaded: boolean;
  error: string | null;
  hasMore: boolean;
  isLoadingMore: boolean;
  fetchedCount: number;
  generalId: string | null;
  generalConfirmed: boolean;
  pendingPrivate: boolean;
  unlistedById: Record<string, Conversation>;
  messagesById: Record<string, TranscriptMessage[]>;
  messagesHasOlderById: Record<string, boolean>;
  /** Conversations whose first page of messages is being fetched. */
  messagesInflight: Record<string, boolean>;
  olderInflight: Record<string, boolean>;
}

export const useConversationStore = createStore<ConversationStoreState>(() => ({
  items: [],
  isLoading: false,
  hasLoaded: false,
  error: null,
  hasMore: false,
  isLoadingMore: false,
  fetchedCount: 0,
  generalId: null,
  generalConfirmed: false,
  pendingPrivate: false,
  unlistedById: {},
  messagesById: {},
  messagesHasOlderById: {},
  messagesInflight: {},
  olderInflight: {},
}));

const get = () => useConversationStore.getState();
const set = (partial: Partial<ConversationStoreState>) => useConversationStore.setState(partial);
const currentUser = () => storageGet(USER_ID_KEY);

interface ListLoad {
  promise: Promise<void>;
  stale: () => boolean;
  /** Rows removed while the load ran, which its answer must not bring back. */
  deleted: Set<string>;
}

let listLoad: ListLoad | null = null;
let generalLookup: Promise<string | null> | null = null;
const titlesAsking = new Set<string>();
const messageReads = createReadCoordinator<StoredMessage[]>(isStale);

onResetAllStores(() => {
  listLoad = null;
  generalLookup = null;
  titlesAsking.clear();
});

const time = (c: Conversation) => {
  const t = Date.parse(c.updated_at ?? c.created_at ?? "");
  return Number.isNaN(t) ? 0 : t;
};

function newestFirst(items: Conversation[]): Conversation[] {
  return [...items].sort((a, b) => time(b) - time(a));
}

/** Applies `change` to a conversation's row and to its unlisted copy. */
function patchConversation(id: string, change: (c: Conversation) => Conversation): void {
  const { items, unlistedById } = get();
  const next: Partial<ConversationStoreState> = {};
  if (items.some((c) => c.id === id)) next.items = items.map((c) => (c.id === id ? change(c) : c));
  const unlisted = unlistedById[id];
  if (unlisted) next.unlistedById = { ...unlistedById, [id]: change(unlisted) };
  if (next.items || next.unlistedById) set(next);
}

/** A row from the service with what only the client keeps (the features seen) carried over. */
function withClientFields(fresh: Conversation): Conversation {
  const known = conversationById(fresh.id);
  return known?.features && !fresh.features ? { ...fresh, features: known.features } : fresh;
}

function putFirst(conversation: Conversation): void {
  set({ items: [withClientFields(conversation), ...get().items.filter((c) => c.id !== conversation.id)] });
}

/** Runs `work` over the items with at most `limit` running at once. */
async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const lane = async () => {
    while (next < items.length) await work(items[next++]!);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
}

/** Asks the service to improve the automatic titles of a page's conversations, once each. */
function upkeepTitles(page: readonly Conversation[]): void {
  const asked = new Set(readTitlesAsked());
  const candidates = page
    .filter((c) => !asked.has(c.id) && !titlesAsking.has(c.id) && looksAutomatic(c))
    .slice(0, TITLE_UPKEEP_MAX);
  for (const c of candidates) titlesAsking.add(c.id);
  void eachLimited(candidates, TITLE_UPKEEP_PARALLEL, async (c) => {
    try {
      await generateTitle(c.id, c.title);
    } finally {
      titlesAsking.delete(c.id);
    }
  });
}

function startListLoad(): Promise<void> {
  const stale = isStale();
  const before = new Set(get().items.map((c) => c.id));
  const load: ListLoad = { stale, deleted: new Set(), promise: Promise.resolve() };
  load.promise = (async () => {
    try {
      const page = await fetchConversationPage(0);
      if (stale()) return;
      // Rows made here while the page was on its way (a new chat, the general conversation)
      // stay; rows removed meanwhile stay removed.
      const pageIds = new Set(page.map((c) => c.id));
      const madeMeanwhile = get().items.filter((c) => !before.has(c.id) && !pageIds.has(c.id));
      const fresh = page.filter((c) => !load.deleted.has(c.id)).map(withClientFields);
      set({
        items: newestFirst([...madeMeanwhile, ...fresh]),
        hasMore: page.length >= LIST_PAGE_SIZE,
        fetchedCount: page.length,
        hasLoaded: true,
        error: null,
      });
      upkeepTitles(page);
    } catch (error) {
      // A load for the previous user was cancelled on purpose.
      if (stale()) return;
      console.error(`${LIST_ERROR}:`, error);
      set({ error: LIST_ERROR, hasLoaded: true });
    } finally {
      if (listLoad === load) {
        listLoad = null;
        if (!stale()) set({ isLoading: false });
      }
    }
  })();
  listLoad = load;
  set({ isLoading: true });
  return load.promise;
}

const runningList = () => (listLoad && !listLoad.stale() ? listLoad.promise : null);

export function ensureLoaded(): Promise<void> {
  const running = runningList();
  if (running) return running;
  if (get().hasLoaded) return Promise.resolve();
  return startListLoad();
}

/** Reloads the first page; joins a load that is already running. */
export function refresh(): Promise<void> {
  return runningList() ?? startListLoad();
}

export async function loadMore(): Promise<void> {
  const state = get();
  if (state.isLoading || state.isLoadingMore || !state.hasMore) return;
  const stale = isStale();
  set({ isLoadingMore: true });
  try {
    const page = await fetchConversationPage(state.fetchedCount);
    if (stale()) return;
    const byId = new Map(get().items.map((c) => [c.id, c]));
    for (const c of page) byId.set(c.id, withClientFields(c));
    set({
      items: newestFirst([...byId.values()]),
      fetchedCount: get().fetchedCount + page.length,
      hasMore: page.length >= LIST_PAGE_SIZE,
      error: null,
    });
    upkeepTitles(page);
  } catch (error) {
    if (stale()) return;
    console.error(`${LIST_ERROR}:`, error);
    set({ error: LIST_ERROR });
  } finally {
    if (!stale()) set({ isLoadingMore: false });
  }
}

/** The general conversation's id: known once confirmed, else looked up (the cached id meanwhile). */
export function ensureGeneral(): Promise<string | null> {
  const state = get();
  if (state.generalConfirmed && state.generalId) return Promise.resolve(state.generalId);
  if (generalLookup) return generalLookup;
  const user = currentUser();
  if (!state.generalId && user) {
    const cached = storageGet(`${GENERAL_CONVERSATION_KEY_PREFIX}${user}`);
    if (cached) set({ generalId: cached });
  }
  const stale = isStale();
  const lookup = (async () => {
    const general = await fetchGeneralConversation();
    if (stale()) return null;
    if (!general) return get().generalId;
    if (user) storageSet(`${GENERAL_CONVERSATION_KEY_PREFIX}${user}`, general.id);
    set({ generalId: general.id, generalConfirmed: true });
    putFirst(general);
    return general.id;
  })();
  generalLookup = lookup;
  void lookup.finally(() => {
    if (generalLookup === lookup) generalLookup = null;
  });
  return lookup;
}

/** Creates a conversation titled after its first text; null on failure. */
export async function create(text: string, options: { memoryPrivate?: boolean } = {}): Promise<Conversation | null> {
  const memoryPrivate = options.memoryPrivate === true;
  const stale = isStale();
  const conversation = await createConversation(titleFromText(text), memoryPrivate);
  if (!conversation || stale()) return null;
  putFirst(conversation);
  if (memoryPrivate) set({ pendingPrivate: false });
  return conversation;
}

export async function loadUnlisted(id: string): Promise<Conversation | null> {
  const stale = isStale();
  const conversation = await fetchConversation(id);
  if (!conversation || stale()) return null;
  const kept = withClientFields(conversation);
  set({ unlistedById: { ...get().unlistedById, [id]: kept } });
  return kept;
}

export async function setMemoryPrivate(id: string, value: boolean): Promise<boolean> {
  const stale = isStale();
  const answer = await putMemoryPrivate(id, value);
  if (answer === null || stale()) return false;
  patchConversation(id, (c) => ({ ...c, memory_private: answer }));
  return true;
}

export async function fork(id: string, quote: string, sourceMessageId: string): Promise<Conversation | null> {
  const stale = isStale();
  const conversation = await forkConversation(id, quote, sourceMessageId);
  if (!conversation || stale()) return null;
  putFirst(conversation);
  return conversation;
}

export async function remove(id: string): Promise<boolean> {
  const stale = isStale();
  const removed = await deleteConversation(id);
  if (!removed || stale()) return false;
  listLoad?.deleted.add(id);
  const state = get();
  const drop = <T>(record: Record<string, T>) => {
    const { [id]: _gone, ...rest } = record;
    return rest;
  };
  set({
    items: state.items.filter((c) => c.id !== id),
    unlistedById: drop(state.unlistedById),
    messagesById: drop(state.messagesById),
    messagesHasOlderById: drop(state.messagesHasOlderById),
  });
  forgetCached(currentUser(), CACHE_KIND, id);
  if (storageGet(LAST_CONVERSATION_KEY) === id) storageRemove(LAST_CONVERSATION_KEY);
  return true;
}

export function bumpToTop(id: string): void {
  const items = get().items;
  const row = items.find((c) => c.id === id);
  if (!row) return;
  set({ items: [{ ...row, updated_at: new Date().toISOString() }, ...items.filter((c) => c.id !== id)] });
}

export async function rename(id: string, title: string): Promise<boolean> {
  const trimmed = title.trim();
  if (!trimmed) return false;
  const stale = isStale();
  if (!(await renameConversation(id, trimmed)) || stale()) return false;
  patchConversation(id, (c) => ({ ...c, title: trimmed }));
  return true;
}

/** Asks the service to improve an automatic title; an answer without `retry` is never asked again. */
export async function generateTitle(id: string, expectedTitle: string): Promise<TitleAnswer | null> {
  const stale = isStale();
  const answer = await requestTitle(id, expectedTitle);
  if (!answer || stale()) return null;
  if (answer.updated && answer.title) {
    const title = answer.title;
    patchConversation(id, (c) => ({ ...c, title }));
  }
  if (!answer.retry) noteTitlesAsked([id]);
  return answer;
}

export function addFeature(id: string, feature: Feature): void {
  const row = get().items.find((c) => c.id === id) ?? get().unlistedById[id];
  if (!row || row.features?.includes(feature)) return;
  patchConversation(id, (c) =>
    c.features?.includes(feature) ? c : { ...c, features: [...(c.features ?? []), feature] },
  );
}

export function setMessages(id: string, messages: TranscriptMessage[]): void {
  set({ messagesById: { ...get().messagesById, [id]: messages } });
}

export function setPendingPrivate(value: boolean): void {
  set({ pendingPrivate: value });
}

function setFlag(key: "messagesInflight" | "olderInflight", id: string, on: boolean): void {
  const current = get()[key];
  if (!!current[id] === on) return;
  const next = { ...current };
  if (on) next[id] = true;
  else delete next[id];
  set({ [key]: next });
}

/**
 * Takes a first page the service returned: the transcript to show for it (already combined by
 * the caller), whether older messages exist, the features its tool calls show, and, unless
 * history was kept, the page for the local cache.
 */
export function acceptFirstPage(
  id: string,
  page: readonly StoredMessage[],
  messages: TranscriptMessage[],
  cache = true,
): void {
  set({
    messagesById: { ...get().messagesById, [id]: messages },
    messagesHasOlderById: { ...get().messagesHasOlderById, [id]: page.length >= MESSAGE_PAGE_SIZE },
  });
  for (const feature of featuresOf(page.map(fromStored))) addFeature(id, feature);
  if (cache) writeCached(currentUser(), CACHE_KIND, id, page, CACHE_KEEP, CACHE_MAX_CHARS);
}

async function loadFirstPage(id: string, preserveHistory: boolean, join: boolean): Promise<TranscriptMessage[] | null> {
  const stale = isStale();
  const read = () => fetchMessages(id, { limit: MESSAGE_PAGE_SIZE });
  setFlag("messagesInflight", id, true);
  try {
    const page = await (join ? messageReads.ensure(id, read) : messageReads.refresh(id, read));
    if (stale()) return null;
    const fetched = page.map(fromStored);
    const messages = preserveHistory ? mergeByTime(get().messagesById[id] ?? [], fetched) : fetched;
    acceptFirstPage(id, page, messages, !preserveHistory);
    return messages;
  } catch (error) {
    if (stale()) return null;
    console.error("[Pelloch] Loading messages failed:", error);
    if (!get().messagesById[id]) setMessages(id, []);
    return null;
  } finally {
    if (!stale() && !messageReads.current(id)) setFlag("messagesInflight", id, false);
  }
}

/** Shows the cached first page at once when nothing is held, then fetches the first page. */
export function ensureMessages(id: string): Promise<TranscriptMessage[] | null> {
  const state = get();
  if (!state.messagesById[id]) {
    const cached = readCached<unknown>(currentUser(), CACHE_KIND, id);
    if (Array.isArray(cached)) {
      const page = cached.filter((m): m is StoredMessage => !!m && typeof (m as StoredMessage).id === "string");
      set({
        messagesById: { ...state.messagesById, [id]: page.map(fromStored) },
        messagesHasOlderById: { ...state.messagesHasOlderById, [id]: page.length >= MESSAGE_PAGE_SIZE },
      });
    }
  }
  return loadFirstPage(id, false, true);
}

export function refreshMessages(
  id: string,
  options: { preserveHistory?: boolean } = {},
): Promise<TranscriptMessage[] | null> {
  return loadFirstPage(id, options.preserveHistory === true, false);
}

export async function loadOlderMessages(id: string): Promise<void> {
  const state = get();
  const held = state.messagesById[id] ?? [];
  const oldest = held[0];
  if (!state.messagesHasOlderById[id] || !oldest || state.olderInflight[id]) return;
  const stale = isStale();
  setFlag("olderInflight", id, true);
  try {
    const page = await fetchMessages(id, { limit: MESSAGE_PAGE_SIZE, before: messageKey(oldest) });
    if (stale()) return;
    const now = get().messagesById[id] ?? [];
    const known = new Set(now.map(messageKey));
    const older = page.map(fromStored).filter((m) => !known.has(messageKey(m)));
    set({
      messagesById: { ...get().messagesById, [id]: [...older, ...now] },
      messagesHasOlderById: { ...get().messagesHasOlderById, [id]: page.length >= MESSAGE_PAGE_SIZE },
    });
    for (const feature of featuresOf(older)) addFeature(id, feature);
  } catch (error) {
    if (!stale()) console.error("[Pelloch] Loading older messages failed:", error);
  } finally {
    if (!stale()) setFlag("olderInflight", id, false);
  }
}

/** The conversation as the page knows it: a listed row, else the copy fetched on its own. */
export function conversationById(id: string): Conversation | undefined {
  const state = get();
  return state.items.find((c) => c.id === id) ?? state.unlistedById[id];
}
