import { Link } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { warmDmConversation } from "../../lib/dm";
import { dmPeerName, dmPreviewLine, orderDmConversations } from "../../lib/people/dm-list";
import { dmConversationsStore } from "../../lib/stores/navigation-lists";
import { Avatar } from "../../ui/avatars/Avatar";
import { relativeTimeShort } from "../../ui/dates/relative-time";
import { DmMoreConversations } from "./DmMoreConversations";
import { NewMessageButton } from "./NewMessageButton";

/** The people side of chats: the direct-message conversations, unread first, page by page. */
export function DmInbox({ viewerId, onCompose }: { viewerId: string | null; onCompose(): void }) {
  const items = dmConversationsStore.useStore((s) => s.items);
  const error = dmConversationsStore.useStore((s) => s.error);
  const hasLoaded = dmConversationsStore.useStore((s) => s.hasLoaded);
  const conversations = orderDmConversations(items);
  return (
    <section
      data-component="DmInbox"
      aria-labelledby="dm-inbox-title"
      className="mx-auto flex w-full max-w-2xl flex-col gap-2 p-4"
    >
      <header className="flex items-center justify-between">
        <h1 id="dm-inbox-title" className="type-heading-sm">
          Messages
        </h1>
        <NewMessageButton onClick={onCompose} />
      </header>
      {error && conversations.length === 0 && <p role="alert">{error}</p>}
      {hasLoaded && !error && conversations.length === 0 && (
        <p className="type-body-sm text-(--color-text-secondary)">No conversations yet.</p>
      )}
      <ul className="flex flex-col">
        {conversations.map((c) => {
          const unread = c.unread_count ?? 0;
          const lastAt = c.last_message?.created_at ?? c.last_message_at ?? null;
          return (
            <li key={c.id}>
              <Link
                to={`/chat/dm/${encodePathSegment(c.id)}`}
                data-component="DmInboxRow"
                data-dm-id={c.id}
                onMouseEnter={() => void warmDmConversation(c.id)}
                onFocus={() => void warmDmConversation(c.id)}
                className="flex items-center gap-3 rounded-lg px-2 py-2"
              >
                <Avatar name={dmPeerName(c.peer)} src={c.peer?.avatar_url ?? null} userId={c.peer?.id} size="md" />
                <span className="min-w-0 flex-1">
                  <span className="flex items-baseline gap-2">
                    <span className={`min-w-0 flex-1 truncate ${unread > 0 ? "font-semibold" : ""}`}>
                      {dmPeerName(c.peer)}
                    </span>
                    {lastAt && (
                      <time className="type-body-xs shrink-0 text-(--color-text-secondary)">
                        {relativeTimeShort(lastAt)}
                      </time>
                    )}
                  </span>
                  <span className="type-body-xs block truncate text-(--color-text-secondary)">
                    {dmPreviewLine(c, viewerId)}
                  </span>
                </span>
                {unread > 0 && (
                  <span
                    data-part="unread"
                    aria-label={`${unread} unread`}
                    className="type-body-xs rounded-full bg-(--color-button-primary-bg) px-1.5 text-(--color-button-primary-text)"
                  >
                    {unread}
                  </span>
                )}
              </Link>
            </li>
          );
        })}
      </ul>
      <DmMoreConversations />
    </section>
  );
}
