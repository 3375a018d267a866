import { Link, useLocation } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { useOwnSpaceStore } from "../../lib/stores/navigation-lists";
import { Icon } from "../../ui/icons/Icon";
import { communitiesStore } from "../../lib/communities";

const initial = (name: string | undefined) => (name?.trim().charAt(0) || "?").toUpperCase();

/** The narrow rail of spaces: the user's own space, direct messages and each active group. */
export function SpacesRail() {
  const { pathname, search } = useLocation();
  const groups = communitiesStore.useStore((s) => s.items);
  const ownSpace = useOwnSpaceStore((s) => s.space);
  const listed = groups.filter((g) => g.id !== ownSpace?.id && g.membership_status !== "invited");
  const messages = pathname.startsWith("/chat/dm/") || (pathname === "/chat" && search.includes("filter=people"));
  return (
    <nav
      aria-label="Spaces"
      data-component="SpacesRail"
      className="flex h-full w-[72px] flex-col items-center gap-2 py-3"
    >
      <Link
        to="/"
        aria-label="Your space"
        data-affordance-id="rail-your-space"
        data-affordance-action="click"
        className="flex size-11 items-center justify-center rounded-xl"
      >
        <Icon name="house" size={20} />
      </Link>
      <Link
        to="/chat?filter=people"
        aria-label="Messages"
        aria-current={messages ? "page" : undefined}
        data-affordance-id="rail-messages"
        data-affordance-action="click"
        className="flex size-11 items-center justify-center rounded-xl"
      >
        <Icon name="chat-circle-dots" size={20} />
      </Link>
      {listed.map((g) => {
        const to = `/social/${encodePathSegment(g.id)}`;
        return (
          <Link
            key={g.id}
            to={to}
            aria-label={g.name || "Group"}
            aria-current={pathname === to ? "page" : undefined}
            data-component="RailGroup"
            data-affordance-id={`rail-group-${g.id}`}
            data-affordance-action="click"
            className="flex size-11 items-center justify-center rounded-xl"
          >
            {initial(g.name)}
          </Link>
        );
      })}
    </nav>
  );
}
