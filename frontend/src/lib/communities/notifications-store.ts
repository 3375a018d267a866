/**
 * The groups' notification bell: the unread count (read at once and after a reconnect that may
 * have changed it), the list read 30 at a time by cursor, and the frames that add or read
 * notifications. A created one goes first (50 are kept) and counts one more unread; a read frame
 * marks the named ones, or all of a community, or all, read and reads the count again.
 */
import { gapRefresher, realtimeSocket } from "../realtime/page-realtime";
import { createStore, generationSignal, isStale, onResetAllStores } from "../stores/factory";
import { getNotificationUnreadCount, listNotifications, markNotificationsRead } from "./client";
import { readNotification, type CommunityNotification } from "./records";
import { failureMessage } from "./request";

export const NOTIFICATIONS_KEPT = 50;
export const NOTIFICATIONS_PAGE = 30;
export const NOTIFICATION_SCOPES = ["community:*:notification", "community:*:notifications"];

export interface NotificationsState {
  items: CommunityNotification[];
  unreadCount: number;
  nextCursor: string | null;
  hasLoaded: boolean;
  loading: boolean;
  error: string | null;
}

export const useCommunityNotifications = createStore<NotificationsState>(() => ({
  items: [],
  unreadCount: 0,
  nextCursor: null,
  hasLoaded: false,
  loading: false,
  error: null,
}));

let countRead = 0;
onResetAllStores(() => {
  countRead = 0;
});

/** Reads the unread count; an older read that answers late is ignored. */
export async function refreshNotificationCount(): Promise<void> {
  const mine = ++countRead;
  const stale = isStale();
  try {
    const count = await getNotificationUnreadCount(null, generationSignal());
    if (!stale() && mine === countRead) useCommunityNotifications.setState({ unreadCount: count });
  } catch (error) {
    if (!stale()) console.warn("[Groups] Failed to read the notification count:", error);
  }
}

/** Reads the first page, or with `more` the page after the last one read. */
export async function loadNotifications(options: { more?: boolean } = {}): Promise<void> {
  const state = useCommunityNotifications.getState();
  if (state.loading || (options.more && !state.nextCursor)) return;
  const stale = isStale();
  useCommunityNotifications.setState({ loading: true, error: null });
  try {
    const page = await listNotifications(
      { limit: NOTIFICATIONS_PAGE, cursor: options.more ? state.nextCursor : null },
      generationSignal(),
    );
    if (stale()) return;
    const now = useCommunityNotifications.getState().items;
    const items = options.more
      ? [...now, ...page.notifications.filter((n) => !now.some((x) => x.id === n.id))]
      : page.notifications;
    useCommunityNotifications.setState({
      items,
      unreadCount: page.unread_count,
      nextCursor: page.next_cursor,
      hasLoaded: true,
      loading: false,
    });
  } catch (error) {
    if (!stale())
      useCommunityNotifications.setState({
        loading: false,
        error: failureMessage(error, "Failed to load notifications"),
      });
  }
}

/** Marks notifications read: at once here, then the count the service answers. */
export async function markRead(ids: string[] | null, communityId: string | null = null): Promise<void> {
  const at = new Date().toISOString();
  useCommunityNotifications.setState((s) => ({ items: markedRead(s.items, ids, communityId, at) }));
  const count = await markNotificationsRead(ids, communityId);
  useCommunityNotifications.setState({ unreadCount: count });
}

/** The list with the named notifications (or a community's, or all) marked read. */
export function markedRead(
  items: readonly CommunityNotification[],
  ids: readonly string[] | null,
  communityId: string | null,
  at: string,
): CommunityNotification[] {
  const named = ids ? new Set(ids) : null;
  return items.map((n) =>
    n.read_at || (named ? !named.has(n.id) : communityId !== null && n.community_id !== communityId)
      ? n
      : { ...n, read_at: at },
  );
}

export function applyNotificationFrame(frame: { type: string; [key: string]: unknown }): void {
  if (frame.type === "community.notification.created") {
    let n: CommunityNotification;
    try {
      n = readNotification(frame.notification);
    } catch {
      return;
    }
    useCommunityNotifications.setState((s) => {
      if (s.items.some((x) => x.id === n.id)) return s;
      return {
        items: [n, ...s.items].slice(0, NOTIFICATIONS_KEPT),
        unreadCount: s.unreadCount + (n.read_at ? 0 : 1),
      };
    });
    return;
  }
  if (frame.type === "community.notifications.read") {
    const ids = Array.isArray(frame.notification_ids)
      ? frame.notification_ids.filter((x): x is string => typeof x === "string")
      : null;
    const communityId = typeof frame.community_id === "string" ? frame.community_id : null;
    useCommunityNotifications.setState((s) => ({
      items: markedRead(s.items, ids, communityId, new Date().toISOString()),
    }));
    void refreshNotificationCount();
  }
}

realtimeSocket.subscribe((frame) => applyNotificationFrame(frame));
gapRefresher.register(NOTIFICATION_SCOPES, () => void refreshNotificationCount());
