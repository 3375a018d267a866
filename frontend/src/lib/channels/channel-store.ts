/**
 * A group's channel lists and the messages of its places (the main chat and each channel), kept
 * for the group screens and fed by the realtime socket: loads that skip a request when the shown
 * revision is the one the list reported, sends over the socket first, thread replies kept out of
 * the channel's own list, reactions queued per message and emoji, edits whose returned copy
 * replaces the page's, deletes that take their replies, read marks and who is typing.
 */
import type { RealtimeFrame } from "../core/realtime-source";
import { failureMessage } from "../communities/request";
import { mergePage, pendingMessage, placeMessage, sameMessage, timeOf, toggledReaction } from "../dm/messages";
import { ReadCoalescer } from "../dm/read-marks";
import { SendQueues } from "../dm/send-queue";
import { IncomingTyping } from "../dm/typing";
import { createStore, onResetAllStores } from "../stores/factory";
import { readCached, writeCached } from "../stores/local-cache";
import { applySectionOrder, placeChannel, type ChannelPlacement } from "./arrangement";
import type { ChannelList } from "./channel-list";
import * as api from "./client";
import { MAIN_CHAT, MESSAGE_PAGE_SIZE } from "./client";
import { isThreadReply, type ChannelMessage, type MessagePage } from "./message-rules";

/** A file picked to send, with its picture preview (a data address) or null. */
export interface OutgoingFile {
  file: File;
  preview: string | null;
}
import { ReactionQueue } from "./reaction-queue";

/** A list fetched this recently for the same group is reused. */
export const LIST_REUSE_MS = 3_000;
/** The list's revisions are trusted this long after the list came. */
export const LIST_REVISION_TRUST_MS = 30_000;
/** A reopened thread reads its newest replies again at most this often. */
export const THREAD_REREAD_MS = 10_000;
const CACHE_KIND = "messages";
const CACHE_KEEP = 20;
const CACHE_MAX_CHARS = 60_000;
const CACHE_MESSAGES = 30;
const CACHE_WRITE_DELAY_MS = 1_500;
export const MISSING_HISTORY = "Could not load the missing message history. Please try again.";
export const OLDER_FAILED = "Couldn't load earlier messages. Please try again.";
export const JUMP_FAILED = "Couldn't find that message. It may have been deleted.";

export const placeKey = (communityId: string, placeId: string) => `${communityId}:${placeId}`;

export interface ChannelsState {
  lists: Record<string, ChannelList>;
  listError: Record<string, string | null>;
  messages: Record<string, ChannelMessage[]>;
  hasOlder: Record<string, boolean>;
  loading: Record<string, boolean>;
  loadError: Record<string, string | null>;
  replies: Record<string, ChannelMessage[]>;
  /** Names of who types, by place. */
  typing: Record<string, string[]>;
  /** The viewer's newest read time, by place. */
  readAt: Record<string, string>;
  /**
   * A place opened at a message far back, by place: the message to mark, and whether newer
   * messages than the window's exist (then live messages wait until the latest is shown again).
   */
  windows: Record<string, { around: string; hasNewer: boolean }>;
}

interface CachedPlace {
  messages: ChannelMessage[];
  hasOlder: boolean;
  revision: number | null;
}

export interface ChannelSocket {
  isConnected(): boolean;
  sendConfirmed(frame: RealtimeFrame & { client_message_id: string }): Promise<boolean>;
}

export function createChannels(deps: {
  socket: ChannelSocket;
  viewer: () => string | null;
  now?: () => number;
  isOnline?: () => boolean;
  client?: typeof api;
}) {
  const client = deps.client ?? api;
  const now = deps.now ?? (() => Date.now());
  const isOnline = deps.isOnline ?? (() => typeof navigator === "undefined" || navigator.onLine);
  const store = createStore<ChannelsState>(() => ({
    lists: {},
    listError: {},
    messages: {},
    hasOlder: {},
    loading: {},
    loadError: {},
    replies: {},
    typing: {},
    readAt: {},
    windows: {},
  }));
  const listFetchedAt = new Map<string, number>();
  const listReads = new Map<string, Promise<ChannelList>>();
  /** The number of the newest list read by community: only its answer is kept. */
  const listTickets = new Map<string, number>();
  /** The revision the list reported for a place, with when, until a frame makes it stale. */
  const listRevision = new Map<string, { revision: number; at: number }>();
  /** The revision of what a place shows. */
  const shownRevision = new Map<string, number | null>();
  const deleted = new Map<string, Set<string>>();
  const localEdits = new Map<string, number>();
  const queues = new SendQueues();
  const coalescers = new Map<string, ReadCoalescer>();
  const typers = new Map<string, IncomingTyping>();
  const typingNames = new Map<string, string>();
  const repliesReadAt = new Map<string, number>();
  const beforeReaction = new Map<string, ChannelMessage>();
  const cacheTimers = new Map<string, ReturnType<typeof setTimeout>>();
  let open: string | null = null;

  onResetAllStores(() => {
    for (const m of [
      listFetchedAt,
      listReads,
      listTickets,
      listRevision,
      shownRevision,
      deleted,
      localEdits,
      coalescers,
      repliesReadAt,
      beforeReaction,
    ])
      m.clear();
    for (const t of typers.values()) t.clear();
    typers.clear();
    for (const t of cacheTimers.values()) clearTimeout(t);
    cacheTimers.clear();
  });

  const setPlace = (key: string, update: (list: ChannelMessage[]) => ChannelMessage[]) => {
    store.setState((s) => ({ messages: { ...s.messages, [key]: update(s.messages[key] ?? []) } }));
    scheduleCache(key);
  };

  const setReplies = (parentId: string, update: (list: ChannelMessage[]) => ChannelMessage[]) =>
    store.setState((s) => ({ replies: { ...s.replies, [parentId]: update(s.replies[parentId] ?? []) } }));

  function scheduleCache(key: string) {
    const viewer = deps.viewer();
    if (!viewer) return;
    clearTimeout(cacheTimers.get(key));
    cacheTimers.set(
      key,
      setTimeout(() => {
        cacheTimers.delete(key);
        const s = store.getState();
        // A window far back is not what the place's latest looks like.
        if (s.windows[key]?.hasNewer) return;
        const delivered = (s.messages[key] ?? []).filter((m) => !m.delivery_status);
        const value: CachedPlace = {
          messages: delivered.slice(-CACHE_MESSAGES),
          hasOlder: delivered.length > CACHE_MESSAGES || (s.hasOlder[key] ?? false),
          revision: shownRevision.get(key) ?? null,
        };
        writeCached(viewer, CACHE_KIND, key, value, CACHE_KEEP, CACHE_MAX_CHARS);
      }, CACHE_WRITE_DELAY_MS),
    );
  }

  const forgetRevisionsOf = (communityId: string) => {
    for (const key of [...listRevision.keys()]) if (key.startsWith(`${communityId}:`)) listRevision.delete(key);
  };

  /** The place of a list's channel id: the main chat's channel is the main chat. */
  const placeOf = (communityId: string, channelId: unknown): string => {
    if (channelId === null || channelId === undefined || channelId === MAIN_CHAT) return MAIN_CHAT;
    const chat = store.getState().lists[communityId]?.chatChannelId;
    return channelId === chat ? MAIN_CHAT : String(channelId);
  };

  async function loadList(communityId: string, options: { force?: boolean } = {}): Promise<ChannelList> {
    const known = store.getState().lists[communityId];
    const fetched = listFetchedAt.get(communityId);
    if (!options.force && known && fetched !== undefined && now() - fetched <= LIST_REUSE_MS) return known;
    const running = listReads.get(communityId);
    if (running && !options.force) return running;
    // A forced read is one of its own, never joined to a read begun before the change it follows
    // (its own signal keeps the API client from handing it that read's answer), and an older
    // read that answers later is not kept over it.
    const ticket = (listTickets.get(communityId) ?? 0) + 1;
    listTickets.set(communityId, ticket);
    const newest = () => listTickets.get(communityId) === ticket;
    const read: Promise<ChannelList> = client
      .fetchChannelList(communityId, options.force ? new AbortController().signal : undefined)
      .then((list) => {
        if (!newest()) return listReads.get(communityId) ?? store.getState().lists[communityId] ?? list;
        const at = now();
        listFetchedAt.set(communityId, at);
        for (const [channelId, revision] of Object.entries(list.revisions))
          listRevision.set(placeKey(communityId, listPlace(list, channelId)), { revision, at });
        store.setState((s) => {
          const readAt = { ...s.readAt };
          for (const [channelId, time] of Object.entries(list.readAt)) {
            const key = placeKey(communityId, listPlace(list, channelId));
            if (!readAt[key] || timeOf(time) > timeOf(readAt[key])) readAt[key] = time;
          }
          return {
            lists: { ...s.lists, [communityId]: list },
            listError: { ...s.listError, [communityId]: null },
            readAt,
          };
        });
        return list;
      })
      .catch((error: unknown) => {
        if (!newest()) return listReads.get(communityId) ?? Promise.reject(error);
        store.setState((s) => ({
          listError: { ...s.listError, [communityId]: failureMessage(error, "Loading channels failed") },
        }));
        throw error;
      })
      .finally(() => {
        if (listReads.get(communityId) === read) listReads.delete(communityId);
      });
    listReads.set(communityId, read);
    return read;
  }
  const listPlace = (list: ChannelList, channelId: string) =>
    channelId === MAIN_CHAT || channelId === list.chatChannelId ? MAIN_CHAT : channelId;

  const deletedOf = (key: string) => {
    let set = deleted.get(key);
    if (!set) deleted.set(key, (set = new Set()));
    return set;
  };

  function mergeInto(key: string, page: readonly ChannelMessage[], startedAt: number) {
    const incoming = page.filter((m) => !isThreadReply(m));
    setPlace(
      key,
      (shown) =>
        mergePage(shown, incoming, {
          deleted: deletedOf(key),
          changedLocallySinceRequest: (m) => (localEdits.get(m.id) ?? -1) >= startedAt,
        }) as ChannelMessage[],
    );
  }

  /**
   * Loads a place's messages: the cached page first when nothing shows; no request when the
   * shown revision is the one the list reported (a list under 30 s old, while the socket is
   * connected); else since the shown revision, else the newest page and older pages back to the
   * newest message shown before.
   */
  async function loadMessages(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    if (store.getState().windows[key]?.hasNewer) return;
    const viewer = deps.viewer();
    if (!store.getState().messages[key]) {
      const cached = readCached<CachedPlace>(viewer, CACHE_KIND, key);
      if (cached && Array.isArray(cached.messages)) {
        store.setState((s) => ({
          messages: { ...s.messages, [key]: cached.messages },
          hasOlder: { ...s.hasOlder, [key]: cached.hasOlder === true },
        }));
        shownRevision.set(key, typeof cached.revision === "number" ? cached.revision : null);
      }
    }
    const reported = listRevision.get(key);
    const shown = shownRevision.get(key);
    if (
      reported &&
      shown !== undefined &&
      shown === reported.revision &&
      now() - reported.at <= LIST_REVISION_TRUST_MS &&
      deps.socket.isConnected()
    )
      return;
    const startedAt = now();
    store.setState((s) => ({ loading: { ...s.loading, [key]: true } }));
    try {
      const before = (store.getState().messages[key] ?? []).filter((m) => !m.delivery_status);
      const answer = await client.fetchMessagePage(
        communityId,
        placeId,
        typeof shown === "number" ? { sinceRevision: shown } : {},
      );
      if ("unchanged" in answer) {
        if (answer.revision !== null) shownRevision.set(key, answer.revision);
      } else {
        const pages: MessagePage[] = [answer];
        const newestBefore = before.at(-1);
        // Back to the newest message shown before, so nothing between is missing.
        while (newestBefore && !pages.some((p) => p.messages.some((m) => sameMessage(m, newestBefore)))) {
          const oldest = pages.at(-1)!.messages[0];
          if (!oldest || !pages.at(-1)!.hasOlder || timeOf(oldest.created_at) <= timeOf(newestBefore.created_at)) break;
          const older = await client.fetchMessagePage(communityId, placeId, { before: oldest.id });
          if ("unchanged" in older || older.messages.length === 0 || older.messages[0]!.id === oldest.id)
            throw new Error(MISSING_HISTORY);
          pages.push(older);
        }
        const all = pages.flatMap((p) => p.messages);
        // A fresh newest page stands for the place when the shown messages do not reach it.
        if (!newestBefore || !pages.some((p) => p.messages.some((m) => sameMessage(m, newestBefore))))
          store.setState((s) => ({
            messages: { ...s.messages, [key]: (s.messages[key] ?? []).filter((m) => m.delivery_status) },
          }));
        mergeInto(key, all, startedAt);
        shownRevision.set(key, answer.revision);
        store.setState((s) => ({ hasOlder: { ...s.hasOlder, [key]: pages.at(-1)!.hasOlder } }));
      }
      store.setState((s) => ({ loadError: { ...s.loadError, [key]: null } }));
    } catch (error) {
      const text =
        error instanceof Error && error.message === MISSING_HISTORY
          ? MISSING_HISTORY
          : isOnline()
            ? "Couldn't load messages. Try again in a moment."
            : "You're offline. Messages will load when you're back.";
      store.setState((s) => ({ loadError: { ...s.loadError, [key]: text } }));
    } finally {
      store.setState((s) => ({ loading: { ...s.loading, [key]: false } }));
    }
  }

  /**
   * Opens a place at a message: the page around it stands for the place. When it and the newer
   * messages make less than half a page the window reaches the newest (it is the latest view, marked); else
   * newer pages load on request until they reach it. Older pages exist when at least half a page
   * of older ones came.
   */
  async function jumpTo(communityId: string, placeId: string, messageId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    store.setState((s) => ({ loading: { ...s.loading, [key]: true } }));
    try {
      const page = await client.fetchMessagePage(communityId, placeId, { around: messageId });
      if ("unchanged" in page) return;
      const shown = page.messages.filter((m) => !isThreadReply(m));
      const at = shown.findIndex((m) => m.id === messageId);
      if (at < 0) throw new Error(JUMP_FAILED);
      const half = MESSAGE_PAGE_SIZE / 2;
      // The message and what came after it: half a page means the window stops short of the newest.
      const hasNewer = shown.length - at >= half;
      if (!hasNewer) shownRevision.set(key, page.revision);
      else shownRevision.delete(key);
      store.setState((s) => ({
        messages: { ...s.messages, [key]: shown },
        hasOlder: { ...s.hasOlder, [key]: at >= half },
        windows: { ...s.windows, [key]: { around: messageId, hasNewer } },
        loadError: { ...s.loadError, [key]: null },
      }));
    } catch (error) {
      store.setState((s) => ({ loadError: { ...s.loadError, [key]: failureMessage(error, JUMP_FAILED) } }));
    } finally {
      store.setState((s) => ({ loading: { ...s.loading, [key]: false } }));
    }
  }

  /** The page after a window's last message; the window is joined to the newest once a page comes short. */
  async function loadNewer(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const win = store.getState().windows[key];
    const last = (store.getState().messages[key] ?? []).filter((m) => !m.delivery_status).at(-1);
    if (!win?.hasNewer || !last || store.getState().loading[key]) return;
    store.setState((s) => ({ loading: { ...s.loading, [key]: true } }));
    try {
      const page = await client.fetchMessagePage(communityId, placeId, { after: last.id });
      if ("unchanged" in page) return;
      mergeInto(key, page.messages, now());
      const hasNewer = page.messages.length >= MESSAGE_PAGE_SIZE;
      if (!hasNewer) shownRevision.set(key, page.revision);
      store.setState((s) => ({
        windows: { ...s.windows, [key]: { ...win, hasNewer } },
        loadError: { ...s.loadError, [key]: null },
      }));
    } catch {
      store.setState((s) => ({ loadError: { ...s.loadError, [key]: OLDER_FAILED } }));
    } finally {
      store.setState((s) => ({ loading: { ...s.loading, [key]: false } }));
    }
  }

  /** Drops a place's window and shows its latest messages again. */
  function showLatest(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const win = store.getState().windows[key];
    if (!win) return Promise.resolve();
    store.setState((s) => {
      const windows = { ...s.windows };
      delete windows[key];
      return win.hasNewer
        ? { windows, messages: { ...s.messages, [key]: (s.messages[key] ?? []).filter((m) => m.delivery_status) } }
        : { windows };
    });
    if (!win.hasNewer) return Promise.resolve();
    shownRevision.delete(key);
    return loadMessages(communityId, placeId);
  }

  async function loadOlder(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const oldest = (store.getState().messages[key] ?? []).find((m) => !m.delivery_status);
    if (!oldest || !store.getState().hasOlder[key] || store.getState().loading[key]) return;
    store.setState((s) => ({ loading: { ...s.loading, [key]: true } }));
    try {
      const page = await client.fetchMessagePage(communityId, placeId, { before: oldest.id });
      if ("unchanged" in page) return;
      mergeInto(key, page.messages, now());
      store.setState((s) => ({
        hasOlder: { ...s.hasOlder, [key]: page.hasOlder },
        loadError: { ...s.loadError, [key]: null },
      }));
    } catch {
      store.setState((s) => ({ loadError: { ...s.loadError, [key]: OLDER_FAILED } }));
    } finally {
      store.setState((s) => ({ loading: { ...s.loading, [key]: false } }));
    }
  }

  const frameChannelId = (communityId: string, placeId: string) =>
    placeId === MAIN_CHAT ? (store.getState().lists[communityId]?.chatChannelId ?? null) : placeId;

  /** Sends a message: shown at once, over the socket first, once over HTTP when the socket did not confirm. */
  function send(
    communityId: string,
    placeId: string,
    body: string,
    parentId: string | null = null,
    files: readonly OutgoingFile[] = [],
  ): Promise<void> {
    const key = placeKey(communityId, placeId);
    const viewer = deps.viewer() ?? "";
    const base = pendingMessage({
      conversationId: key,
      senderId: viewer,
      body,
      parentMessageId: parentId,
    }) as ChannelMessage;
    // Files show from their local previews until the service's copies load.
    const previews = files.length > 0 ? { local_attachment_previews: files.map((f) => f.preview) } : {};
    const pending = { ...base, ...previews } as ChannelMessage;
    const clientId = pending.client_message_id!;
    if (parentId) setReplies(parentId, (list) => placeMessage(list, pending));
    else setPlace(key, (list) => placeMessage(list, pending));
    const settle = (message: ChannelMessage | null, error?: unknown) => {
      const apply = (list: ChannelMessage[]) => {
        const rest = list.filter((m) => m.id !== pending.id);
        if (message) return placeMessage(rest, message);
        return placeMessage(rest, {
          ...pending,
          delivery_status: "failed",
          delivery_error: failureMessage(error, "") || undefined,
        });
      };
      if (parentId) setReplies(parentId, apply);
      else setPlace(key, apply);
    };
    return queues.run(key, async () => {
      if (files.length > 0 && !parentId) {
        // Files never go over the socket.
        try {
          const stored = await client.postMedia(
            communityId,
            placeId,
            body,
            clientId,
            files.map((f) => f.file),
            (fraction) => setPlace(key, (list) => placeMessage(list, { ...pending, upload_progress: fraction })),
          );
          settle({ ...stored, ...previews } as ChannelMessage);
        } catch (error) {
          console.warn("Channel send failed:", error);
          settle(null, error);
        }
        return;
      }
      const frame = {
        type: parentId ? "community.channel.thread.reply.send" : "community.channel.message.send",
        community_id: communityId,
        channel_id: frameChannelId(communityId, placeId),
        body,
        client_message_id: clientId,
        ...(parentId ? { parent_message_id: parentId } : {}),
      };
      if (await deps.socket.sendConfirmed(frame)) {
        // The created frame has placed the message; drop the pending copy if it is still there.
        const known = (parentId ? store.getState().replies[parentId] : store.getState().messages[key])?.find(
          (m) => m.client_message_id === clientId && !m.delivery_status,
        );
        if (known) settle(known);
        return;
      }
      try {
        if (parentId) {
          const { message, parent: p } = await client.postReply(communityId, placeId, parentId, body, clientId);
          settle(message);
          if (p) setPlace(key, (list) => (list.some((m) => m.id === p.id) ? placeMessage(list, p) : list));
        } else settle(await client.postMessage(communityId, placeId, body, clientId));
      } catch (error) {
        console.warn(parentId ? "Channel reply send failed:" : "Channel send failed:", error);
        settle(null, error);
      }
    });
  }

  async function loadReplies(communityId: string, placeId: string, parentId: string): Promise<void> {
    const last = repliesReadAt.get(parentId);
    if (last !== undefined && now() - last < THREAD_REREAD_MS) return;
    repliesReadAt.set(parentId, now());
    const { replies } = await client.fetchReplies(communityId, placeId, parentId);
    setReplies(parentId, (shown) => {
      let merged = shown.filter((m) => m.delivery_status);
      for (const r of replies) merged = placeMessage(merged, r);
      for (const m of shown)
        if (!m.delivery_status && !merged.some((x) => sameMessage(x, m))) merged = placeMessage(merged, m);
      return merged;
    });
  }

  const findMessage = (key: string, messageId: string): ChannelMessage | undefined => {
    const s = store.getState();
    return (
      s.messages[key]?.find((m) => m.id === messageId) ??
      Object.values(s.replies)
        .flat()
        .find((m) => m.id === messageId)
    );
  };

  /** Replaces a message wherever it shows (the channel's list or a thread). */
  function replaceMessage(key: string, message: ChannelMessage) {
    if (isThreadReply(message)) {
      const p = message.parent_message_id!;
      setReplies(p, (list) => (list.some((m) => sameMessage(m, message)) ? placeMessage(list, message) : list));
    } else setPlace(key, (list) => (list.some((m) => sameMessage(m, message)) ? placeMessage(list, message) : list));
  }

  const reactionQueues = new Map<string, ReactionQueue>();
  function reactionQueue(communityId: string, placeId: string): ReactionQueue {
    const key = placeKey(communityId, placeId);
    let q = reactionQueues.get(key);
    if (!q) {
      q = new ReactionQueue(
        async (messageId, emoji, on) => {
          const answer = await client.setReaction(communityId, placeId, messageId, emoji, on);
          beforeReaction.delete(`${messageId}\u0000${emoji}`);
          if (answer) replaceMessage(key, answer);
        },
        (messageId, emoji) => {
          const old = beforeReaction.get(`${messageId}\u0000${emoji}`);
          beforeReaction.delete(`${messageId}\u0000${emoji}`);
          if (old) replaceMessage(key, old);
        },
      );
      reactionQueues.set(key, q);
    }
    return q;
  }

  /** Toggles the viewer's reaction at once and sends it; a failure puts the message back as it was. */
  function react(communityId: string, placeId: string, messageId: string, emoji: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const message = findMessage(key, messageId);
    if (!message) return Promise.resolve();
    const was = (message.reactions ?? []).some((r) => r.emoji === emoji && r.reacted_by_me);
    const slot = `${messageId}\u0000${emoji}`;
    if (!beforeReaction.has(slot)) beforeReaction.set(slot, message);
    replaceMessage(key, toggledReaction(message, emoji) as ChannelMessage);
    return reactionQueue(communityId, placeId).toggle(messageId, emoji, !was, was);
  }

  /** Edits a message: shown at once; the service's returned copy then replaces it. */
  async function edit(communityId: string, placeId: string, messageId: string, body: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const message = findMessage(key, messageId);
    if (!message) return;
    const at = new Date(now()).toISOString();
    localEdits.set(messageId, now());
    replaceMessage(key, { ...message, body, edited_at: at, updated_at: at });
    try {
      const returned = await client.editMessage(communityId, placeId, messageId, body);
      // The service's copy wins from here on: its stamps, not this page's clock, decide later merges.
      localEdits.delete(messageId);
      replaceMessage(key, returned);
    } catch (error) {
      localEdits.delete(messageId);
      replaceMessage(key, message);
      throw error;
    }
  }

  function dropMessage(key: string, messageId: string, parentId: string | null) {
    deletedOf(key).add(messageId);
    if (parentId) {
      setReplies(parentId, (list) => list.filter((m) => m.id !== messageId));
      setPlace(key, (list) =>
        list.map((m) => (m.id === parentId ? { ...m, reply_count: Math.max(0, (m.reply_count ?? 0) - 1) } : m)),
      );
    } else {
      setPlace(key, (list) => list.filter((m) => m.id !== messageId));
      store.setState((s) => {
        const replies = { ...s.replies };
        delete replies[messageId];
        return { replies };
      });
    }
  }

  async function remove(communityId: string, placeId: string, messageId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const message = findMessage(key, messageId);
    await client.deleteMessage(communityId, placeId, messageId);
    dropMessage(key, messageId, message?.parent_message_id ?? null);
  }

  async function pin(communityId: string, placeId: string, messageId: string, pinned: boolean): Promise<void> {
    const key = placeKey(communityId, placeId);
    const message = findMessage(key, messageId);
    await client.setPinned(communityId, placeId, messageId, pinned);
    if (message) replaceMessage(key, { ...message, pinned });
  }

  /** Moves a message and its thread to another channel: it leaves this place once the service took it. */
  async function moveTo(communityId: string, placeId: string, messageId: string, channelId: string): Promise<void> {
    await client.moveMessage(communityId, placeId, messageId, channelId);
    dropMessage(placeKey(communityId, placeId), messageId, null);
  }

  /**
   * Rearranges the list: shown at once, then sent; the list is read again either way, so a
   * refused change goes back to the service's order.
   */
  async function arrange(communityId: string, change: { section_order: string[] } | ChannelPlacement): Promise<void> {
    const list = store.getState().lists[communityId];
    if (list)
      store.setState((s) => ({
        lists: {
          ...s.lists,
          [communityId]:
            "section_order" in change
              ? { ...list, sections: applySectionOrder(list.sections, change.section_order) }
              : { ...list, channels: placeChannel(list, change) },
        },
      }));
    try {
      await client.putArrangement(communityId, change);
    } finally {
      void loadList(communityId, { force: true }).catch(() => {});
    }
  }

  /** Marks a place read up to its newest delivered message (one request at a time, the newest wins). */
  function markRead(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    const newest = (store.getState().messages[key] ?? []).filter((m) => !m.delivery_status).at(-1);
    if (!newest) return Promise.resolve();
    const readAt = store.getState().readAt[key];
    if (readAt && timeOf(readAt) >= timeOf(newest.created_at) && unreadOf(communityId, placeId) === 0)
      return Promise.resolve();
    let c = coalescers.get(key);
    if (!c)
      coalescers.set(
        key,
        (c = new ReadCoalescer(async (messageId) => {
          await client.postRead(communityId, placeId, messageId);
          return { success: true };
        })),
      );
    return c.mark({ messageId: newest.id, at: timeOf(newest.created_at) });
  }

  /**
   * "Mark As Read" from the channel menu: up to the newest message shown, or, for a channel not
   * opened yet, the newest one the service has; its unread count goes to 0 once the read is taken.
   */
  async function markChannelRead(communityId: string, placeId: string): Promise<void> {
    const key = placeKey(communityId, placeId);
    if ((store.getState().messages[key] ?? []).some((m) => !m.delivery_status)) {
      await markRead(communityId, placeId);
    } else {
      const page = await client.fetchMessagePage(communityId, placeId, {});
      const newest = "unchanged" in page ? undefined : page.messages.filter((m) => !isThreadReply(m)).at(-1);
      if (newest) await client.postRead(communityId, placeId, newest.id);
    }
    setUnread(communityId, placeId, () => 0);
  }

  function unreadOf(communityId: string, placeId: string): number {
    if (placeId === MAIN_CHAT) return 0;
    return store.getState().lists[communityId]?.channels.find((c) => c.id === placeId)?.unread_count ?? 0;
  }

  function setUnread(communityId: string, placeId: string, update: (n: number) => number) {
    store.setState((s) => {
      const list = s.lists[communityId];
      if (!list || placeId === MAIN_CHAT) return {};
      return {
        lists: {
          ...s.lists,
          [communityId]: {
            ...list,
            channels: list.channels.map((c) => (c.id === placeId ? { ...c, unread_count: update(c.unread_count) } : c)),
          },
        },
      };
    });
  }

  function typerOf(key: string): IncomingTyping {
    let t = typers.get(key);
    if (!t)
      typers.set(
        key,
        (t = new IncomingTyping((ids) =>
          store.setState((s) => ({
            typing: { ...s.typing, [key]: ids.map((id) => typingNames.get(id) ?? "Someone") },
          })),
        )),
      );
    return t;
  }

  /** Applies a frame of the realtime socket. */
  function applyFrame(frame: RealtimeFrame): void {
    const type = frame.type;
    if (type === "community.channels.updated") {
      const communityId = String(frame.community_id ?? "");
      forgetRevisionsOf(communityId);
      if (frame.scope === "list" || !frame.channel_id || frame.scope === "all")
        void loadList(communityId, { force: true }).catch(() => {});
      if (frame.scope === "messages" || frame.scope === "all") {
        const placeId = placeOf(communityId, frame.channel_id);
        if (open === placeKey(communityId, placeId)) void loadMessages(communityId, placeId);
      }
      return;
    }
    const match = /^community\.(chat|channel)\.(.+)$/.exec(type);
    if (!match || typeof frame.community_id !== "string") return;
    const communityId = frame.community_id;
    const placeId = match[1] === "chat" ? MAIN_CHAT : placeOf(communityId, frame.channel_id);
    const key = placeKey(communityId, placeId);
    const kind = match[2]!;
    if (!kind.startsWith("typing.") && kind !== "read") listRevision.delete(key);
    const message = frame.message as ChannelMessage | undefined;
    const viewer = deps.viewer();
    switch (kind) {
      case "message.created":
        if (!message || typeof message.id !== "string") return;
        if (message.sender_id) typerOf(key).stopped(message.sender_id);
        if (isThreadReply(message)) {
          setReplies(message.parent_message_id!, (list) => placeMessage(list, message));
          return;
        }
        if (deletedOf(key).has(message.id)) return;
        // A window far back shows no live message after it: it would sit past a gap.
        if (!store.getState().windows[key]?.hasNewer) setPlace(key, (list) => placeMessage(list, message));
        if (frame.unread === true && message.sender_id !== viewer && open !== key)
          setUnread(communityId, placeId, (n) => n + 1);
        return;
      case "thread.reply.created": {
        if (!message || typeof message.id !== "string") return;
        const parentId = String(frame.parent_message_id ?? message.parent_message_id ?? "");
        if (!parentId) return;
        if (message.sender_id) typerOf(key).stopped(message.sender_id);
        setReplies(parentId, (list) => placeMessage(list, { ...message, parent_message_id: parentId }));
        const p = frame.parent_message as ChannelMessage | undefined;
        if (p && typeof p.id === "string") replaceMessage(key, p);
        return;
      }
      case "message.updated":
        if (message && typeof message.id === "string" && !localEdits.has(message.id)) replaceMessage(key, message);
        return;
      case "message.deleted": {
        const id = String(frame.message_id ?? message?.id ?? "");
        if (id)
          dropMessage(
            key,
            id,
            (frame.parent_message_id as string | null | undefined) ?? message?.parent_message_id ?? null,
          );
        return;
      }
      case "read": {
        if (frame.reader_id !== viewer) return;
        const at =
          typeof frame.read_at === "string"
            ? frame.read_at
            : typeof frame.last_read_at === "string"
              ? frame.last_read_at
              : null;
        if (at)
          store.setState((s) => {
            const known = s.readAt[key];
            return known && timeOf(known) >= timeOf(at) ? {} : { readAt: { ...s.readAt, [key]: at } };
          });
        if (typeof frame.community_unread === "number")
          setUnread(communityId, placeId, () => frame.community_unread as number);
        return;
      }
      case "typing.started":
      case "typing.stopped": {
        const userId = typeof frame.user_id === "string" ? frame.user_id : null;
        if (!userId || userId === viewer) return;
        const user = frame.user as { display_name?: unknown; username?: unknown } | undefined;
        const name =
          typeof user?.display_name === "string"
            ? user.display_name
            : typeof user?.username === "string"
              ? user.username
              : null;
        if (name) typingNames.set(userId, name);
        if (kind === "typing.started") typerOf(key).started(userId);
        else typerOf(key).stopped(userId);
        return;
      }
      default:
        return;
    }
  }

  /** After the socket came back: the list's revisions are no longer trusted, and the open place is read again. */
  function reconnected(): void {
    listRevision.clear();
    if (!open) return;
    const [communityId, placeId] = open.split(":") as [string, string];
    void loadMessages(communityId, placeId);
  }

  function setOpen(communityId: string | null, placeId: string | null): void {
    open = communityId && placeId ? placeKey(communityId, placeId) : null;
    if (communityId && placeId) setUnread(communityId, placeId, () => 0);
  }

  return {
    store,
    loadList,
    loadMessages,
    loadOlder,
    jumpTo,
    loadNewer,
    showLatest,
    send,
    reply: (communityId: string, placeId: string, parentId: string, body: string) =>
      send(communityId, placeId, body, parentId),
    loadReplies,
    react,
    edit,
    remove,
    pin,
    moveTo,
    arrange,
    markRead,
    markChannelRead,
    applyFrame,
    reconnected,
    setOpen,
  };
}

export type Channels = ReturnType<typeof createChannels>;
