import { useEffect, useState, type ReactNode } from "react";
import { Link, useNavigate, useParams, useSearchParams } from "react-router-dom";
import { channels } from "../../lib/channels";
import { communitiesStore, isManager, loadCommunity, useCommunityRecords } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useSession } from "../../lib/session";
import { Button } from "../../ui/Button";
import { JoinGroupDialog } from "../JoinInvite/JoinGroupDialog";
import { AppRoom } from "./components/AppRoom";
import { ChannelRoom } from "./components/ChannelRoom";
import { ChannelSidebar } from "./components/ChannelSidebar";
import { CommunityHomeTab } from "./components/CommunityHomeTab";
import { BookshelfPlace } from "./components/BookshelfPlace";
import { GroupDiscordPrompts } from "../DiscordImport/ClaimPrompt";
import { GroupMembers } from "./components/GroupMembers";
import { ReadingChannel } from "./components/ReadingChannel";
import { CanvasChannel } from "./components/CanvasChannel";
import { GroupNotifications } from "./components/GroupNotifications";
import { GroupSearch } from "./components/GroupSearch";
import { GroupSettings } from "./components/GroupSettings";

const KEPT_APP_FRAMES = 3;

/** Back goes to the page before this one inside the app (the router's history index), else home. */
function useBack(): () => void {
  const navigate = useNavigate();
  return () => {
    const index = (window.history.state as { idx?: unknown } | null)?.idx;
    if (typeof index === "number" && index > 0) navigate(-1);
    else navigate("/");
  };
}

function Notice({ title, text }: { title: string; text?: string | null }) {
  return (
    <div data-component="CommunityNotice" className="flex flex-col gap-2 p-6">
      <h1 className="type-heading-sm">{title}</h1>
      {text && <p className="type-body-sm text-(--color-text-secondary)">{text}</p>}
    </div>
  );
}

/** An invited group: the invite's own dialog opens at once, and can be opened again. */
function InvitedGroup({ name, token }: { name: string; token: string | null }) {
  const [asking, setAsking] = useState(!!token);
  return (
    <>
      <Notice title={`You're invited to ${name}`} text="Accept the invite to open this group." />
      {token && (
        <div className="px-6">
          <Button onClick={() => setAsking(true)}>Open the invite</Button>
        </div>
      )}
      {token && asking && <JoinGroupDialog token={token} onClose={() => setAsking(false)} />}
    </>
  );
}

/**
 * A group's page, "/social/<id>": the header, the channel list and the room of the open place
 * (`?channel=`, else the main chat), with `?thread=` beside it. An invited group loads nothing but
 * what the list already knows.
 */
export function CommunityScreen() {
  const { communityId = "" } = useParams();
  const [search] = useSearchParams();
  const viewerId = useSession().user?.id ?? null;
  useScreenChrome({ contentSize: "FULL", fullBleedScroll: "PANE" });
  const back = useBack();
  const listed = communitiesStore.useStore((s) => s.items.find((c) => c.id === communityId));
  const listLoaded = communitiesStore.useStore((s) => s.hasLoaded);
  const record = useCommunityRecords((s) => s.byId[communityId]);
  const list = channels.store((s) => s.lists[communityId]);
  const listError = channels.store((s) => s.listError[communityId]) ?? null;
  const invited = listed?.membership_status === "invited";
  // The app channels shown last (newest first): their frames stay mounted, hidden, for a quick return.
  const [keptApps, setKeptApps] = useState<string[]>([]);
  const openApp = list?.channels.find((c) => c.id === search.get("channel") && c.kind === "app")?.id ?? null;
  useEffect(() => {
    if (openApp) setKeptApps((kept) => [openApp, ...kept.filter((id) => id !== openApp)].slice(0, KEPT_APP_FRAMES));
  }, [openApp]);
  const detail = record?.detail ?? listed ?? null;

  useEffect(() => {
    void communitiesStore.ensureLoaded();
  }, []);
  // Once per group opened: a change to its list entry (a rename, an unread count) is no reason to read it again.
  const isListed = !!listed;
  useEffect(() => {
    if (!communityId || invited || !listLoaded || !isListed) return;
    void loadCommunity(communityId);
    void channels.loadList(communityId).catch(() => {});
  }, [communityId, invited, listLoaded, isListed]);

  // Every state is the group screen, so the frame and the tests know where they are.
  const state = (name: string, body: ReactNode) => (
    <div data-component="CommunityScreen" data-screen="Community" data-state={name}>
      {body}
    </div>
  );
  if (!communityId) return state("missing", <Notice title="This group link is missing an id." />);
  if (invited) return state("invited", <InvitedGroup name={listed.name ?? ""} token={listed.invite_token ?? null} />);
  if (listLoaded && !listed && !detail) return state("not-found", <Notice title="Group not found" />);
  if (!detail) {
    if (record?.error) return state("failed", <Notice title="Couldn't load this group" text={record.error} />);
    return state(
      "opening",
      <p role="status" className="type-body-sm p-6">
        Opening the group
      </p>,
    );
  }

  const channelId = search.get("channel");
  const channel = channelId ? list?.channels.find((c) => c.id === channelId) : undefined;
  const placeId = channelId && channel ? channelId : "chat";
  const place = channel ? `#${channel.name}` : "Chat";
  const settings = search.get("tab") === "settings";
  // The members kept from last time count until the fresh list arrives.
  const members =
    record && (record.membersLoaded || record.members.length > 0)
      ? record.members.filter((m) => m.status === "active").length
      : detail.member_count;
  const base = `/social/${encodePathSegment(communityId)}`;
  const people = (record?.members ?? [])
    .filter((m) => m.status === "active")
    .map((m) => ({
      id: m.user_id,
      name: m.user?.display_name || m.user?.username || "Someone",
      handle: m.user?.username ?? null,
    }));
  const manager = isManager(detail.current_user_role);
  const listOpen = search.get("view") === "channels";
  const channelsHref = (() => {
    const next = new URLSearchParams(search);
    next.set("view", "channels");
    return `${base}?${next}`;
  })();
  return (
    <div data-component="CommunityScreen" data-screen="Community" className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b border-(--color-divider-subtle) px-3 py-2">
        <button type="button" onClick={back} className="type-label-sm">
          Back
        </button>
        <h1 className="type-heading-xs min-w-0 flex-1 truncate">{detail.name}</h1>
        {!settings && search.get("tab") !== "home" && (
          <Link
            to={listOpen ? `${base}${channelId ? `?channel=${encodeURIComponent(channelId)}` : ""}` : channelsHref}
            aria-expanded={listOpen}
            className="type-body-xs underline md:hidden"
          >
            {listOpen ? "Back to the room" : "Channels"}
          </Link>
        )}
        <Link to={`${base}?tab=settings`} className="type-body-xs underline">
          See all {members ?? 0} members
        </Link>
        <GroupSearch groupId={communityId} members={record?.members ?? []} channelList={list?.channels ?? []} />
        <GroupNotifications groupId={communityId} admin={manager} />
        <Link to={`${base}?tab=home`} className="type-body-xs underline">
          Home
        </Link>
        <Link to={`${base}?tab=settings`} className="type-body-xs underline">
          Group settings
        </Link>
      </header>
      {(listError || (record?.error && record.detail)) && (
        <p role="alert" className="type-body-xs px-3 py-1">
          Some of this group failed to load
        </p>
      )}
      {!settings && !channelId && viewerId && (
        <GroupDiscordPrompts
          communityId={communityId}
          userId={viewerId}
          isAdmin={detail.current_user_role === "owner" || detail.current_user_role === "admin"}
        />
      )}
      {settings ? (
        <GroupSettings group={detail} viewerId={viewerId} members={record?.members ?? []} />
      ) : search.get("tab") === "home" ? (
        <CommunityHomeTab
          communityId={communityId}
          leaderboard={record?.leaderboard ?? null}
          members={record?.members ?? []}
          viewerId={viewerId}
        />
      ) : (
        <div
          className={`flex min-h-0 flex-1 flex-col md:flex-row ${listOpen ? "max-md:[&>*:not(:first-child)]:hidden" : ""}`}
        >
          {/* On a phone the channel list is a sheet over the room, opened by "Channels" (`?view=channels`). */}
          <div
            data-part="channel-list"
            className={`${listOpen ? "flex-1" : "hidden"} min-h-0 overflow-y-auto md:block md:w-60 md:flex-none md:border-r md:border-(--color-divider-subtle)`}
          >
            <ChannelSidebar
              communityId={communityId}
              name={detail.name ?? "Group"}
              list={list}
              loading={!list}
              openChannel={
                channelId === "bookshelf" || channelId === "members" ? channelId : channel ? channel.id : null
              }
              manager={manager}
            />
          </div>
          {channelId === "bookshelf" ? (
            <BookshelfPlace communityId={communityId} />
          ) : channelId === "members" ? (
            <GroupMembers members={record?.members ?? []} viewerId={viewerId} />
          ) : channel?.kind === "web" ? (
            <ReadingChannel key={channel.id} communityId={communityId} channel={channel} />
          ) : channel?.kind === "canvas" ? (
            <CanvasChannel key={channel.id} communityId={communityId} channel={channel} viewerId={viewerId} />
          ) : channel?.kind === "app" ? null : (
            (!channelId || list) && (
              <ChannelRoom
                key={placeId}
                communityId={communityId}
                placeId={placeId}
                place={place}
                viewerId={viewerId}
                hasAssistant={!!detail.coach_id}
                groupName={detail.name ?? "this group"}
                people={people}
                manager={manager}
              />
            )
          )}
          {list &&
            keptApps.flatMap((id) => {
              const app = list.channels.find((c) => c.id === id);
              return app
                ? [
                    <AppRoom
                      key={id}
                      communityId={communityId}
                      channel={app}
                      channels={list.channels}
                      hidden={id !== channel?.id}
                    />,
                  ]
                : [];
            })}
        </div>
      )}
    </div>
  );
}

export default CommunityScreen;
