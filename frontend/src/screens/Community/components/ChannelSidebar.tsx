import { Link } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import { emptyPrefs, groupChannels, type ChannelList } from "../../../lib/channels";
import { AddToChannelList, ChannelMenu } from "./ChannelTools";

const placeHref = (communityId: string, channelId: string | null) =>
  `/social/${encodePathSegment(communityId)}${channelId ? `?channel=${encodeURIComponent(channelId)}` : ""}`;

/** The group's channel list: the main chat, then the channels by section with their unread counts. */
export function ChannelSidebar({
  communityId,
  name,
  list,
  loading,
  openChannel,
  manager = false,
}: {
  communityId: string;
  name: string;
  list: ChannelList | undefined;
  loading: boolean;
  openChannel: string | null;
  /** The viewer manages the group: adding, editing and deleting channels. */
  manager?: boolean;
}) {
  const sections = list ? groupChannels(list, emptyPrefs()) : [];
  return (
    <nav
      aria-label="Channels"
      data-component="ChannelSidebar"
      className="flex min-h-0 flex-col gap-2 overflow-y-auto p-3"
    >
      <h2 className="type-heading-xs truncate">{name}</h2>
      <Link
        to={placeHref(communityId, null)}
        aria-current={openChannel === null ? "page" : undefined}
        className="type-body-sm rounded-lg px-2 py-1 aria-[current=page]:bg-(--color-background-secondary)"
      >
        Chat
      </Link>
      <Link
        to={placeHref(communityId, "bookshelf")}
        aria-current={openChannel === "bookshelf" ? "page" : undefined}
        className="type-body-sm rounded-lg px-2 py-1 aria-[current=page]:bg-(--color-background-secondary)"
      >
        Bookshelf
      </Link>
      <Link
        to={placeHref(communityId, "members")}
        aria-current={openChannel === "members" ? "page" : undefined}
        className="type-body-sm rounded-lg px-2 py-1 aria-[current=page]:bg-(--color-background-secondary)"
      >
        Members
      </Link>
      {manager && <AddToChannelList communityId={communityId} />}
      {loading && !list && <p className="type-body-xs text-(--color-text-secondary)">Loading channels</p>}
      {sections.map(({ section, channels, count, collapsed }) =>
        count === 0 && section.id !== "main" ? null : (
          <section key={section.id} aria-label={section.name} className="flex flex-col gap-0.5">
            <h3 className="type-label-sm px-2 text-(--color-text-secondary)">
              {section.name}
              {collapsed ? ` (${count})` : ""}
            </h3>
            {channels.map((c) => (
              <div key={c.id} className="flex flex-wrap items-center">
                <Link
                  to={placeHref(communityId, c.id)}
                  aria-current={openChannel === c.id ? "page" : undefined}
                  data-component="ChannelEntry"
                  data-channel-id={c.id}
                  className="type-body-sm flex min-w-0 flex-1 items-center justify-between rounded-lg px-2 py-1 aria-[current=page]:bg-(--color-background-secondary)"
                >
                  <span className="truncate"># {c.name}</span>
                  {c.unread_count > 0 && openChannel !== c.id && (
                    <span
                      data-part="unread"
                      aria-label={`${c.unread_count} unread`}
                      className="type-label-sm rounded-full px-1.5"
                    >
                      {c.unread_count}
                    </span>
                  )}
                </Link>
                <ChannelMenu communityId={communityId} channel={c} manager={manager} />
              </div>
            ))}
          </section>
        ),
      )}
    </nav>
  );
}
