import { useEffect, useRef } from "react";
import { useLocation, useSearchParams } from "react-router-dom";
import { Link } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { dmPeerName, dmPreviewLine, orderDmConversations } from "../../lib/people/dm-list";
import { dmConversationsStore } from "../../lib/stores/navigation-lists";
import { warmDmConversation } from "../../lib/dm";
import { useSession } from "../../lib/session";
import { Avatar } from "../../ui/avatars/Avatar";
import { relativeTimeShort } from "../../ui/dates/relative-time";
import { DmMoreConversations } from "../../screens/DirectMessages/DmMoreConversations";

/** After the list first has entries, this long passes before its first conversations are warmed. */
export const FIRST_WARM_AFTER_MS = 1_200;
export const FIRST_WARM_COUNT = 4;
export const FIRST_WARM_GAP_MS = 150;

/** Once the list first has entries: the first four conversations' messages are read ahead, one by one. */
function useWarmFirstConversations(ids: readonly string[]) {
  const first = ids.slice(0, FIRST_WARM_COUNT);
  const latest = useRef(first);
  latest.current = first;
  const hasEntries = first.length > 0;
  useEffect(() => {
    if (!hasEntries) return;
    const timers: number[] = [];
    timers.push(
      window.setTimeout(() => {
        // The first four when the time comes, which may have moved since the list arrived.
        latest.current.forEach((id, i) =>
          timers.push(window.setTimeout(() => void warmDmConversation(id), i * FIRST_WARM_GAP_MS)),
        );
      }, FIRST_WARM_AFTER_MS),
    );
    return () => timers.forEach((t) => window.clearTimeout(t));
  }, [hasEntries]);
}

/** The wide column of direct messages: unread conversations first, then the newest. */
export function MessagesColumn() {
  const { pathname } = useLocation();
  const [, setSearch] = useSearchParams();
  const userId = useSession().user?.id ?? null;
  const conversations = orderDmConversations(dmConversationsStore.useStore((s) => s.items));
  useWarmFirstConversations(conversations.map((c) => c.id));
  const compose = () =>
    setSearch((current) => {
      const next = new URLSearchParams(current);
      next.set("compose", "1");
      return next;
    });
  return (
    <aside aria-label="Messages" data-component="MessagesColumn" className="flex h-full flex-col overflow-y-auto p-2">
      <header className="flex items-center justify-between px-2 py-2">
        <h2 className="type-heading-xs">Messages</h2>
        <button
          type="button"
          data-affordance-id="messages-new"
          data-affordance-action="click"
          onClick={compose}
          className="type-label-md rounded-lg px-2 py-1"
        >
          New message
        </button>
      </header>
      <ul>
        {conversations.map((c) => {
          const to = `/chat/dm/${encodePathSegment(c.id)}`;
          const unread = c.unread_count ?? 0;
          const lastAt = c.last_message?.created_at ?? c.last_message_at ?? null;
          return (
            <li key={c.id}>
              <Link
                to={to}
                aria-current={pathname === to ? "page" : undefined}
                data-component="DmRow"
                data-dm-id={c.id}
                data-affordance-id={`dm-${c.id}`}
                data-affordance-action="click"
                onMouseEnter={() => void warmDmConversation(c.id)}
                onFocus={() => void warmDmConversation(c.id)}
                className="flex items-center gap-2 rounded-lg px-2 py-1.5"
              >
                <Avatar name={dmPeerName(c.peer)} src={c.peer?.avatar_url ?? null} userId={c.peer?.id} size="sm" />
                <span className="min-w-0 flex-1">
                  <span className="flex items-baseline gap-2">
                    <span data-part="name" className="min-w-0 flex-1 truncate">
                      {dmPeerName(c.peer)}
                    </span>
                    {lastAt && (
                      <time data-part="time" className="type-body-xs shrink-0 text-(--color-text-tertiary)">
                        {relativeTimeShort(lastAt)}
                      </time>
                    )}
                  </span>
                  <span data-part="preview" className="type-body-xs block truncate text-(--color-text-secondary)">
                    {dmPreviewLine(c, userId)}
                  </span>
                </span>
                {unread > 0 && (
                  <span data-part="unread" className="type-body-xs rounded-full px-1.5">
                    {unread}
                  </span>
                )}
              </Link>
            </li>
          );
        })}
      </ul>
      <DmMoreConversations />
    </aside>
  );
}
