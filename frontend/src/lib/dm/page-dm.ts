/**
 * The page's direct-message threads and conversation list, fed by the page's realtime socket. A
 * created message moves its conversation up with it as the last message; its unread count follows
 * `unreadAfterCreated` (never raised by the user's own messages).
 */
import { pageLooking, realtimeSocket } from "../realtime/page-realtime";
import { getSessionSnapshot } from "../session/session-store";
import { dmConversationsStore } from "../stores/navigation-lists";
import { registerSwitcherWarmer } from "../switcher/quick-switch";
import { dmEmojiStore, reloadDmEmojis } from "./conversations";
import { createDmThreads } from "./dm-store";
import { conversationAfterOwnRead, unreadAfterCreated, type DmConversation, type DmMessage } from "./messages";

export const dmThreads = createDmThreads({
  socket: realtimeSocket,
  viewer: () => getSessionSnapshot().userId ?? realtimeSocket.connectedUser,
});

/**
 * Starts reading a conversation's newest messages unless they are here or on their way, so the
 * thread opens on messages already here (pointing at it in the messages column or the switcher).
 */
export function warmDmConversation(conversationId: string): Promise<void> {
  if (!conversationId) return Promise.resolve();
  return dmThreads.warm(conversationId);
}

registerSwitcherWarmer((target) => {
  if (target.kind === "dm" && target.key.startsWith("dm:")) void warmDmConversation(target.key.slice(3));
});

let openConversationId: string | null = null;
/** The newest message of the open conversation that waits to be marked read until the user looks. */
let unseen: DmMessage | null = null;

/** The conversation the thread screen shows now, or null. */
export function setOpenDmConversation(id: string | null): void {
  openConversationId = id;
  unseen = null;
  dmThreads.setOpen(id);
}

/** Marks the newest message of the other side read now, or as soon as the user looks. */
export function markNewestWhenLooking(conversationId: string, message: DmMessage | undefined): void {
  const viewer = realtimeSocket.connectedUser ?? getSessionSnapshot().userId;
  if (!message || !viewer || message.sender_id === viewer || message.delivery_status) return;
  if (conversationId !== openConversationId) return;
  unseen = { ...message, conversation_id: conversationId };
  markWhenLooking();
}

function markWhenLooking() {
  const viewer = realtimeSocket.connectedUser ?? getSessionSnapshot().userId;
  if (!unseen || !viewer || !pageLooking() || unseen.conversation_id !== openConversationId) return;
  const message = unseen;
  unseen = null;
  void dmThreads.markRead(viewer, message.conversation_id!, message);
  dmConversationsStore.patch(
    (c) => c.id === message.conversation_id,
    (c) => ({ ...c, unread_count: 0 }),
  );
}

if (typeof window !== "undefined") {
  window.addEventListener("focus", markWhenLooking);
  document.addEventListener("visibilitychange", markWhenLooking);
}

function listCreated(conversationId: string, message: DmMessage, event: DmConversation | undefined, viewerId: string) {
  const known = dmConversationsStore.useStore.getState().items.find((c) => c.id === conversationId);
  if (!known && !event) return;
  const unread = unreadAfterCreated(known?.unread_count ?? 0, message, viewerId, {
    openAndLooking: openConversationId === conversationId && pageLooking(),
    eventCount: event?.unread_count ?? null,
  });
  const next: DmConversation = {
    ...(known ?? {}),
    ...(event ?? {}),
    id: conversationId,
    last_message: message,
    last_message_at: message.created_at ?? null,
    unread_count: unread,
  };
  dmConversationsStore.upsert(next, (c) => c.id === conversationId);
}

const listed = (id: string) => dmConversationsStore.useStore.getState().items.find((c) => c.id === id);

realtimeSocket.subscribe((frame) => {
  const viewer = realtimeSocket.connectedUser;
  if (!viewer) return;
  dmThreads.applyFrame(frame, viewer);
  if (frame.type === "community.emojis.updated" && dmEmojiStore.getState().loaded) {
    void reloadDmEmojis();
    return;
  }
  // A people match that connects carries the conversation it opened: it joins the list at once.
  const match = frame.type === "people.match.connected" ? (frame.match as { conversation?: unknown } | null) : null;
  if (frame.type === "dm.conversation.created" || (match && typeof match === "object")) {
    const conversation = (match ? match.conversation : (frame.recipient_conversation ?? frame.conversation)) as
      DmConversation | undefined;
    if (conversation && typeof conversation.id === "string")
      dmConversationsStore.upsert(
        { ...(listed(conversation.id) ?? {}), ...conversation },
        (c) => c.id === conversation.id,
      );
    return;
  }
  if (frame.type === "dm.thread.read" && frame.reader_id === viewer && typeof frame.conversation_id === "string") {
    const known = listed(frame.conversation_id);
    if (!known) return;
    const next = conversationAfterOwnRead(known as DmConversation, {
      last_read_message_id: frame.last_read_message_id,
      last_read_at: frame.last_read_at,
    });
    if (next === "refresh") void dmConversationsStore.refresh();
    else dmConversationsStore.upsert(next, (c) => c.id === next.id);
    return;
  }
  if (frame.type === "dm.message.created" && typeof frame.conversation_id === "string") {
    const message = frame.message as DmMessage | undefined;
    if (message && typeof message.id === "string") {
      listCreated(frame.conversation_id, message, frame.conversation as DmConversation | undefined, viewer);
      // A new message of the other side in the open conversation is read at once while the user
      // looks, else as soon as they look again.
      if (frame.conversation_id === openConversationId && message.sender_id !== viewer) {
        unseen = { ...message, conversation_id: frame.conversation_id };
        markWhenLooking();
      }
    }
  }
});
