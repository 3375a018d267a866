/**
 * The group's bell and its panel: the group's notifications, read when the panel opens and
 * paged by cursor ("Show older"). Opening one marks it read and goes to its thread or message;
 * a request to join shows the asker and their note, with "Accept" and "Decline" for admins.
 */
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import {
  answerJoinRequest,
  failureMessage,
  getNotificationUnreadCount,
  listNotifications,
  markRead,
  type CommunityNotification,
} from "../../../lib/communities";
import { encodePathSegment } from "../../../lib/core/api-path";
import { Button } from "../../../ui/Button";
import { Icon } from "../../../ui/icons/Icon";
import { Popover } from "../../../ui/overlays/Popover";

const PAGE = 30;

interface Asker {
  name?: string;
  username?: string;
}

/** Where a notification leads inside its group. */
export function notificationHref(groupId: string, n: CommunityNotification): string {
  const payload = n.payload ?? {};
  const query = new URLSearchParams();
  if (typeof payload.channel_id === "string" && payload.channel_id) query.set("channel", payload.channel_id);
  const thread = n.type === "post_reply" ? n.target_id : payload.thread_id;
  if (thread) query.set("thread", thread);
  if (n.target_id && n.target_id !== thread) query.set(thread ? "reply" : "message", n.target_id);
  const text = query.toString();
  return `/social/${encodePathSegment(groupId)}${text ? `?${text}` : ""}`;
}

function lineOf(n: CommunityNotification): string {
  const payload = (n.payload ?? {}) as Record<string, unknown>;
  const who = typeof payload.actor_name === "string" && payload.actor_name ? payload.actor_name : "Someone";
  if (n.type === "post_reply") return `${who} replied in a thread`;
  if (n.type === "mention") return `${who} mentioned you`;
  return `${who} sent you something`;
}

function JoinRequestRow({ groupId, n, admin }: { groupId: string; n: CommunityNotification; admin: boolean }) {
  const payload = (n.payload ?? {}) as Record<string, unknown>;
  const asker = (payload.asker ?? {}) as Asker;
  const [decided, setDecided] = useState<string | null>(
    typeof payload.status === "string" && payload.status !== "pending" ? payload.status : null,
  );
  const [error, setError] = useState<string | null>(null);
  const answer = async (verdict: "accept" | "decline") => {
    setError(null);
    try {
      await answerJoinRequest(groupId, String(payload.request_id ?? n.target_id ?? ""), verdict);
      setDecided(verdict === "accept" ? "accepted" : "declined");
      void markRead([n.id]).catch(() => {});
    } catch (e) {
      setError(failureMessage(e, "That didn't go through. Try again."));
    }
  };
  return (
    <li data-part="join-request" className="flex flex-col gap-1 py-2">
      <span className="type-body-sm">
        {asker.name || asker.username || "Someone"} asks to join
        {typeof payload.note === "string" && payload.note ? `: “${payload.note}”` : ""}
      </span>
      {decided ? (
        <span className="type-label-sm text-(--color-text-secondary)">
          {decided === "accepted" ? "Accepted" : "Declined"}
        </span>
      ) : (
        admin && (
          <div className="flex gap-2">
            <Button size="xs" onClick={() => void answer("accept")}>
              Accept
            </Button>
            <Button size="xs" variant="secondary" onClick={() => void answer("decline")}>
              Decline
            </Button>
          </div>
        )
      )}
      {error && (
        <p role="alert" className="type-body-xs text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </li>
  );
}

/** The panel's list, read when the panel opens. */
function Panel({
  groupId,
  admin,
  close,
  onUnread,
}: {
  groupId: string;
  admin: boolean;
  close: () => void;
  onUnread: (change: (n: number) => number) => void;
}) {
  const navigate = useNavigate();
  const [items, setItems] = useState<CommunityNotification[] | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(
    async (after: string | null) => {
      setLoading(true);
      setError(null);
      try {
        const page = await listNotifications({ limit: PAGE, cursor: after, community_id: groupId });
        setItems((now) =>
          after && now
            ? [...now, ...page.notifications.filter((n) => !now.some((x) => x.id === n.id))]
            : page.notifications,
        );
        onUnread(() => page.unread_count);
        setCursor(page.next_cursor);
      } catch (e) {
        setError(failureMessage(e, "Failed to load notifications"));
      } finally {
        setLoading(false);
      }
    },
    [groupId, onUnread],
  );
  useEffect(() => {
    void load(null);
  }, [load]);

  const openItem = (n: CommunityNotification) => {
    if (!n.read_at) {
      onUnread((u) => Math.max(0, u - 1));
      void markRead([n.id]).catch(() => {});
    }
    close();
    navigate(notificationHref(groupId, n));
  };

  return (
    <div
      data-component="GroupNotifications"
      role="region"
      aria-label="Notifications"
      className="flex max-h-96 w-80 max-w-[85vw] flex-col gap-1 overflow-y-auto p-1"
    >
      {loading && !items && (
        <p role="status" className="type-body-sm">
          Opening activity
        </p>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
      {items && items.length === 0 && (
        <div>
          <p className="type-label-md">All caught up</p>
          <p className="type-body-sm text-(--color-text-secondary)">
            Replies, mentions and requests to join land here.
          </p>
        </div>
      )}
      {items && items.length > 0 && (
        <ul className="flex flex-col divide-y divide-(--color-divider-subtle)">
          {items.map((n) =>
            n.type === "join_request" ? (
              <JoinRequestRow key={n.id} groupId={groupId} n={n} admin={admin} />
            ) : (
              <li key={n.id} data-notification-id={n.id}>
                <button
                  type="button"
                  onClick={() => openItem(n)}
                  data-unread={n.read_at ? undefined : "true"}
                  className="type-body-sm w-full py-2 text-left data-[unread]:font-semibold"
                >
                  {lineOf(n)}
                </button>
              </li>
            ),
          )}
        </ul>
      )}
      {cursor && (
        <Button size="xs" variant="secondary" disabled={loading} onClick={() => void load(cursor)}>
          Show older
        </Button>
      )}
    </div>
  );
}

export function GroupNotifications({ groupId, admin }: { groupId: string; admin: boolean }) {
  const [unread, setUnread] = useState(0);
  // The count shows on the bell before the panel is ever opened.
  useEffect(() => {
    let live = true;
    getNotificationUnreadCount(groupId).then(
      (n) => live && setUnread(n),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [groupId]);
  const onUnread = useCallback((change: (n: number) => number) => setUnread(change), []);
  return (
    <Popover trigger={<Icon name="bell-ringing" size={18} />} triggerLabel={`Notifications, ${unread} unread`}>
      {(close) => <Panel groupId={groupId} admin={admin} close={close} onUnread={onUnread} />}
    </Popover>
  );
}
