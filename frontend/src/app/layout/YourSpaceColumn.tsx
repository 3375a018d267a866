import { useLocation } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { useConversationStore } from "../../lib/conversations";
import { useChannelListsStore, useOwnSpaceStore } from "../../lib/stores/navigation-lists";
import { useUiStore } from "../../lib/stores/ui-store";
import { Icon } from "../../ui/icons/Icon";
import { listedChats } from "./listed-chats";
import { AccountMenu } from "./AccountMenu";
import { NavRow, NavSection } from "./NavSection";
import { WorkShelf } from "./WorkShelf";

/** The wide column of the user's own space: search, the general conversation, their work and chats. */
export function YourSpaceColumn() {
  const { pathname, search } = useLocation();
  const generalId = useConversationStore((s) => s.generalId);
  const conversations = useConversationStore((s) => s.items);
  const channelParam = new URLSearchParams(search).get("channel");
  const ownSpace = useOwnSpaceStore((s) => s.space);
  const channels = useChannelListsStore((s) => (ownSpace ? s.byCommunity[ownSpace.id]?.channels : undefined));
  const openSwitcher = useUiStore((s) => s.setQuickSwitcherOpen);
  const generalHref = generalId ? `/chat/${encodePathSegment(generalId)}` : "/";
  const chats = listedChats(conversations, generalId);
  return (
    <aside
      aria-label="Your space"
      data-component="YourSpaceColumn"
      className="flex h-full flex-col overflow-y-auto p-2"
    >
      <header className="px-2 py-2">
        <div className="flex items-center justify-between gap-2">
          <h2 className="type-heading-xs">Your space</h2>
          <AccountMenu />
        </div>
        <p className="type-body-xs flex items-center gap-1 text-(--color-text-secondary)">
          <Icon name="lock-simple" size={12} />
          Only you and Pelloch
        </p>
      </header>
      <ul>
        <li>
          <button
            type="button"
            data-component="NavRow"
            data-affordance-id="your-space-search"
            data-affordance-action="click"
            onClick={() => openSwitcher(true)}
            className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left"
          >
            <Icon name="magnifying-glass" size={16} />
            Search
          </button>
        </li>
        <NavRow
          to={generalHref}
          label="Pelloch"
          icon="chat-circle"
          affordanceId="your-space-general"
          active={pathname === "/" || pathname === generalHref}
        />
        <NavRow
          to="/integrations"
          label="Integrations"
          icon="plugs"
          affordanceId="your-space-integrations"
          active={pathname === "/integrations"}
        />
      </ul>
      {ownSpace && (
        <NavSection title="Channels">
          {(channels ?? []).map((c) => {
            const to = `/social/${encodePathSegment(ownSpace.id)}?channel=${encodeURIComponent(c.id)}`;
            return (
              <NavRow
                key={c.id}
                to={to}
                label={c.name || "Channel"}
                icon="hash"
                affordanceId={`your-space-channel-${c.id}`}
                active={pathname === `/social/${encodePathSegment(ownSpace.id)}` && channelParam === c.id}
              />
            );
          })}
        </NavSection>
      )}
      <NavSection title="Pursuits" add={{ label: "Start a pursuit", to: "/pursuits/new" }}>
        <WorkShelf />
      </NavSection>
      <NavSection title="Chats" add={{ label: "New chat with Pelloch", to: "/chat?new=1" }}>
        {chats.map((c) => {
          const to = `/chat/${encodePathSegment(c.id)}`;
          return (
            <NavRow
              key={c.id}
              to={to}
              label={c.title || "New chat"}
              affordanceId={`chat-${c.id}`}
              active={pathname === to}
            />
          );
        })}
      </NavSection>
      <NavSection title="Saved">
        <NavRow
          to="/captures"
          label="Bookmarks"
          icon="bookmark-simple"
          affordanceId="your-space-bookmarks"
          active={pathname.startsWith("/captures")}
        />
      </NavSection>
    </aside>
  );
}
