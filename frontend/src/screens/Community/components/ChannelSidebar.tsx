import { useState, type DragEvent } from "react";
import { Link } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import {
  channelPrefs,
  channels as channelStore,
  dropPlacement,
  dropSection,
  groupChannels,
  mutedLabel,
  prefsOf,
  type ChannelList,
  type ChannelPlacement,
} from "../../../lib/channels";
import { failureMessage } from "../../../lib/communities";
import { AddToChannelList, ChannelMenu } from "./ChannelTools";
import { SectionHeader } from "./SectionHeader";

const DRAG_TYPE = "application/x-orrivale-channel";
const SECTION_DRAG_TYPE = "application/x-orrivale-section";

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
  const prefs = channelPrefs((s) => prefsOf(s, communityId));
  const sections = list ? groupChannels(list, prefs) : [];
  const now = Date.now();
  const [arrangeError, setArrangeError] = useState<string | null>(null);
  // Managers drag a channel onto another (it goes before that one) or onto a section (its end).
  const place = (placement: ChannelPlacement) => {
    setArrangeError(null);
    channelStore
      .arrange(communityId, placement)
      .catch((e: unknown) => setArrangeError(failureMessage(e, "Couldn't move the channel. Try again.")));
  };
  /** A drop on a section (`beforeId` null: at its end) or before one of its channels. */
  const dropOn = (event: DragEvent, sectionId: string, beforeId: string | null) => {
    const channelId = event.dataTransfer.getData(DRAG_TYPE);
    if (!channelId || !list) return;
    event.preventDefault();
    event.stopPropagation();
    if (channelId === beforeId) return;
    place(dropPlacement(list, channelId, sectionId, beforeId));
  };
  const allowDrop = (event: DragEvent) => {
    const types = event.dataTransfer.types;
    if (manager && (types.includes(DRAG_TYPE) || types.includes(SECTION_DRAG_TYPE))) event.preventDefault();
  };
  /** A section dragged onto another goes before it (onto "Main": first after it). */
  const dropSectionOn = (event: DragEvent, beforeId: string) => {
    const sectionId = event.dataTransfer.getData(SECTION_DRAG_TYPE);
    if (!sectionId || !list) return false;
    event.preventDefault();
    const order = dropSection(list.sections, sectionId, beforeId);
    if (order) {
      setArrangeError(null);
      channelStore
        .arrange(communityId, { section_order: order })
        .catch((e: unknown) => setArrangeError(failureMessage(e, "Couldn't move the section. Try again.")));
    }
    return true;
  };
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
      {arrangeError && (
        <p role="alert" className="type-body-xs px-2">
          {arrangeError}
        </p>
      )}
      {sections.map(({ section, channels, count, collapsed }) =>
        // An empty section shows to managers only, who drag channels into it.
        count === 0 && section.id !== "main" && !manager ? null : (
          <section
            key={section.id}
            aria-label={section.name}
            data-section-id={section.id}
            className="flex flex-col gap-0.5"
            draggable={manager && section.id !== "main"}
            onDragStart={(e) => {
              // A channel's own drag starts inside the section: that one is the channel's.
              if (e.target !== e.currentTarget) return;
              e.dataTransfer.setData(SECTION_DRAG_TYPE, section.id);
              e.dataTransfer.effectAllowed = "move";
            }}
            onDragOver={allowDrop}
            onDrop={(e) => dropSectionOn(e, section.id) || dropOn(e, section.id, null)}
          >
            <SectionHeader
              communityId={communityId}
              section={section}
              sections={list?.sections ?? []}
              collapsed={collapsed}
              count={count}
              manager={manager}
            />
            {channels.map((c) => (
              <div
                key={c.id}
                className="flex flex-wrap items-center"
                draggable={manager}
                onDragStart={(e) => {
                  e.dataTransfer.setData(DRAG_TYPE, c.id);
                  e.dataTransfer.effectAllowed = "move";
                }}
                onDragOver={allowDrop}
                onDrop={(e) => dropOn(e, section.id, c.id)}
              >
                <Link
                  to={placeHref(communityId, c.id)}
                  aria-current={openChannel === c.id ? "page" : undefined}
                  data-component="ChannelEntry"
                  data-channel-id={c.id}
                  className="type-body-sm flex min-w-0 flex-1 items-center justify-between rounded-lg px-2 py-1 aria-[current=page]:bg-(--color-background-secondary)"
                >
                  <span className="truncate"># {c.name}</span>
                  {mutedLabel(prefs, c.id, now) && (
                    <span data-part="muted" className="type-body-xs text-(--color-text-tertiary)">
                      {mutedLabel(prefs, c.id, now)}
                    </span>
                  )}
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
                <ChannelMenu communityId={communityId} channel={c} manager={manager} list={list!} />
              </div>
            ))}
          </section>
        ),
      )}
    </nav>
  );
}
