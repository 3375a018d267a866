import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { Link, useSearchParams } from "react-router-dom";
import {
  channels,
  dayLabel,
  dayStarts,
  deleteRepliesText,
  groupStarts,
  fetchPlaceAttachment,
  metaLine,
  placeAttachmentStreamUrl,
  reportMessage,
  typingLine,
  type Channel,
  type ChannelMessage,
} from "../../../lib/channels";
import {
  addressesPelloch,
  coachStore,
  loadCoach,
  loadCoachCards,
  pellochLanes,
  shownStatus,
  statusLine,
} from "../../../lib/coach";
import { personName } from "../../../lib/dm";
import { profileHref } from "../../../lib/profile/profile";
import { realtimeSocket } from "../../../lib/realtime";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";
import { ReportDialog } from "../../Chat/components/ReportDialog";
import { useOlderPagesScroll } from "../../Chat/transcript-scroll";
import { AttachmentSourceContext } from "../../DirectMessages/DmAttachments";
import { DmComposer } from "../../DirectMessages/DmComposer";
import { DmMessageRow, type DmRowActions } from "../../DirectMessages/DmMessageRow";
import { ThreadAside } from "../../DirectMessages/ThreadAside";
import { ChatAppCard } from "./ChatAppCard";
import { ChannelAssist } from "./ChannelAssist";
import { CoachCards } from "./CoachCards";
import { CoachOnIt } from "./CoachOnIt";
import { CoachPanel } from "./CoachPanel";
import { GroupPelloch } from "./GroupPelloch";
import { LiveComposer, type LivePerson } from "./LiveComposer";
import { MessageExtras, MoveMessageDialog, PinnedMessages } from "./MessageTools";

const EMPTY: ChannelMessage[] = [];

/** The messages of one place, kept at the newest as they come, with older pages near the top. */
function MessageList({
  messages,
  viewerId,
  actions,
  hasOlder,
  onOlder,
  label,
  below,
  marked = null,
  hasNewer = false,
  onNewer,
}: {
  messages: ChannelMessage[];
  viewerId: string | null;
  actions: DmRowActions;
  hasOlder: boolean;
  onOlder(): void;
  label: string;
  /** What shows under a message: a chat-placed app, the coach's work on it. */
  below?(message: ChannelMessage): ReactNode;
  /** The message jumped to: scrolled to and marked. */
  marked?: string | null;
  /** The list is a window far back: newer pages load on request. */
  hasNewer?: boolean;
  onNewer?(): void;
}) {
  const { scroller, content, onScroll } = useOlderPagesScroll(hasOlder, onOlder);
  const markedShown = !!marked && messages.some((m) => m.id === marked);
  useEffect(() => {
    if (!markedShown) return;
    scroller.current?.querySelector(`[data-message-id="${CSS.escape(marked!)}"]`)?.scrollIntoView({ block: "center" });
  }, [marked, markedShown, scroller]);
  const starts = useMemo(() => groupStarts(messages), [messages]);
  const days = useMemo(() => dayStarts(messages), [messages]);
  const now = new Date();
  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      data-component="ChannelTranscript"
      tabIndex={0}
      role="log"
      aria-label={label}
      className="min-h-0 flex-1 overflow-y-auto px-3 py-2 [overflow-anchor:none]"
    >
      <div ref={content} className="mx-auto flex w-full max-w-(--container-central-wide) flex-col gap-1">
        {hasOlder && (
          <button type="button" className="type-body-xs self-center underline" onClick={onOlder}>
            Show older messages
          </button>
        )}
        {messages.map((m, i) => {
          const meta = metaLine(m);
          return (
            <div
              key={m.id}
              data-component="ChannelMessage"
              data-message-id={m.id}
              data-marked={m.id === marked ? "true" : undefined}
              className="rounded-lg data-[marked=true]:bg-(--color-background-secondary)"
            >
              {days[i] && m.created_at && (
                <div role="separator" className="type-body-xs my-2 text-center text-(--color-text-tertiary)">
                  {dayLabel(m.created_at, now)}
                </div>
              )}
              {starts[i] && (
                <p data-part="sender" className="type-label-sm mt-1 text-(--color-text-secondary)">
                  {m.sender_id ? (
                    <Link
                      to={profileHref({ username: m.sender?.username, id: m.sender_id })}
                      className="underline-offset-2 hover:underline"
                    >
                      {m.sender_name || personName(m.sender)}
                    </Link>
                  ) : (
                    m.sender_name || personName(m.sender)
                  )}
                </p>
              )}
              <DmMessageRow
                message={m}
                mine={!!viewerId && m.sender_id === viewerId}
                showTime={!messages[i + 1] || starts[i + 1]!}
                receipt={null}
                actions={actions}
                canChange
              />
              {meta && meta !== "edited" && <p className="type-body-xs text-(--color-text-tertiary)">{meta}</p>}
              {below?.(m)}
            </div>
          );
        })}
        {hasNewer && (
          <button type="button" className="type-body-xs self-center underline" onClick={onNewer}>
            Show newer messages
          </button>
        )}
      </div>
    </div>
  );
}

/** A message's thread beside the room: the message, its replies and a composer for more. */
function ThreadPanel({
  communityId,
  placeId,
  parent,
  viewerId,
  actions,
  onClose,
  hasAssistant,
  coachName,
  viewerName,
}: {
  communityId: string;
  placeId: string;
  parent: ChannelMessage;
  viewerId: string | null;
  actions: DmRowActions;
  onClose(): void;
  hasAssistant: boolean;
  coachName: string;
  viewerName: string;
}) {
  const replies = channels.store((s) => s.replies[parent.id]) ?? EMPTY;
  // The member's own assistant has a private lane in each thread too.
  const lane = useMemo(
    () =>
      viewerId && hasAssistant ? { communityId, userId: viewerId, parentId: parent.id, channelId: placeId } : null,
    [communityId, viewerId, hasAssistant, parent.id, placeId],
  );
  useEffect(() => {
    void channels.loadReplies(communityId, placeId, parent.id).catch(() => {});
  }, [communityId, placeId, parent.id]);
  return (
    <ThreadAside
      component="ChannelThread"
      onClose={onClose}
      footer={
        <DmComposer
          conversationId={`${communityId}:${placeId}:${parent.id}`}
          userId={viewerId}
          maxFiles={0}
          allowFiles={false}
          sayTyping={() => {}}
          onSend={(body) =>
            lane && addressesPelloch(body, coachName)
              ? void pellochLanes.send(lane, { body })
              : void channels.reply(communityId, placeId, parent.id, body)
          }
          draftKey={`channel.${communityId}.${placeId}.${parent.id}`}
          label={lane ? "Reply in thread or @Pelloch" : "Reply in thread"}
        />
      }
    >
      <DmMessageRow
        message={parent}
        mine={parent.sender_id === viewerId}
        showTime
        receipt={null}
        actions={{}}
        canChange={false}
      />
      <ul aria-label="Replies" className="mt-2 flex flex-col gap-2">
        {replies.map((r) => (
          <li key={r.id}>
            <p className="type-label-sm text-(--color-text-secondary)">{r.sender_name || personName(r.sender)}</p>
            <DmMessageRow
              message={r}
              mine={r.sender_id === viewerId}
              showTime
              receipt={null}
              actions={actions}
              canChange
            />
          </li>
        ))}
      </ul>
      {lane && <GroupPelloch place={lane} viewerName={viewerName} />}
    </ThreadAside>
  );
}

/**
 * The room of the open place (the main chat or a channel): its messages, who is typing, the
 * composer, and the thread of `?thread=` beside it.
 */
export function ChannelRoom({
  communityId,
  placeId,
  place,
  viewerId,
  hasAssistant,
  groupName = "this group",
  people = NO_PEOPLE,
  manager = false,
}: {
  communityId: string;
  placeId: string;
  /** "#general", or "Chat" for the main chat. */
  place: string;
  viewerId: string | null;
  hasAssistant: boolean;
  groupName?: string;
  /** The group's members, for mentions and the live composer's names. */
  people?: readonly LivePerson[];
  /** The viewer is an owner or an admin: pinning, and moving anyone's message. */
  manager?: boolean;
}) {
  const key = `${communityId}:${placeId}`;
  const messages = channels.store((s) => s.messages[key]);
  const hasOlder = channels.store((s) => s.hasOlder[key]) ?? false;
  const loading = channels.store((s) => s.loading[key]) ?? false;
  const error = channels.store((s) => s.loadError[key]) ?? null;
  const typing = channels.store((s) => s.typing[key]) ?? EMPTY_NAMES;
  const [search, setSearch] = useSearchParams();
  const threadId = search.get("thread");
  const jumpId = search.get("message");
  const jumpWindow = channels.store((s) => s.windows[key]);
  const [deleting, setDeleting] = useState<ChannelMessage | null>(null);
  const [reporting, setReporting] = useState<ChannelMessage | null>(null);
  const [moving, setMoving] = useState<ChannelMessage | null>(null);
  const [pinError, setPinError] = useState<string | null>(null);
  const [coachOpen, setCoachOpen] = useState(false);
  const coachName = coachStore((s) => s.profiles[communityId]?.name) ?? "Coach";
  const coachLine = coachStore((s) => statusLine(shownStatus(s, communityId)));
  useEffect(() => {
    if (!hasAssistant) return;
    void loadCoach(communityId).catch(() => {});
    loadCoachCards(communityId);
  }, [communityId, hasAssistant]);
  const lane = useMemo(
    () => (viewerId && hasAssistant ? { communityId, userId: viewerId, parentId: null, channelId: placeId } : null),
    [communityId, viewerId, hasAssistant, placeId],
  );
  const viewerName = people.find((p) => p.id === viewerId)?.name ?? "You";
  const toPelloch = (body: string) => (lane ? pellochLanes.send(lane, { body }) : Promise.resolve(false));

  useEffect(() => {
    channels.setOpen(communityId, placeId);
    return () => channels.setOpen(null, null);
  }, [communityId, placeId]);
  // Opened at a message (`?message=`): the window around it; else the latest.
  useEffect(() => {
    if (jumpId) void channels.jumpTo(communityId, placeId, jumpId);
    else void channels.showLatest(communityId, placeId).then(() => channels.loadMessages(communityId, placeId));
  }, [communityId, placeId, jumpId]);
  const toLatest = () => {
    void channels.showLatest(communityId, placeId);
    setSearch((current) => {
      const next = new URLSearchParams(current);
      next.delete("message");
      return next;
    });
  };

  const newestId = messages?.filter((m) => !m.delivery_status).at(-1)?.id;
  useEffect(() => {
    if (newestId && document.visibilityState === "visible")
      void channels.markRead(communityId, placeId).catch(() => {});
  }, [communityId, placeId, newestId]);

  const openThread = useCallback(
    (m: ChannelMessage | null) =>
      setSearch((current) => {
        const next = new URLSearchParams(current);
        if (m) next.set("thread", m.id);
        else next.delete("thread");
        return next;
      }),
    [setSearch],
  );

  const actions: DmRowActions = useMemo(
    () => ({
      onThread: (m) => openThread(m as ChannelMessage),
      onReact: (m, emoji) => void channels.react(communityId, placeId, m.id, emoji),
      onEdit: (m, body) => channels.edit(communityId, placeId, m.id, body),
      onDelete: (m) => setDeleting(m as ChannelMessage),
      onReport: (m) => setReporting(m as ChannelMessage),
      extra: (m) => (
        <MessageExtras
          message={m as ChannelMessage}
          manager={manager}
          viewerId={viewerId}
          onPin={(message) => {
            setPinError(null);
            channels
              .pin(communityId, placeId, message.id, !message.pinned)
              .catch(() => setPinError("Couldn't pin that. Try again."));
          }}
          onMove={setMoving}
        />
      ),
    }),
    [communityId, placeId, openThread, manager, viewerId],
  );

  // The files of this place's messages are read from the place.
  const files = useMemo(
    () => ({
      content: (id: string, signal?: AbortSignal) => fetchPlaceAttachment(communityId, placeId, id, signal),
      streamUrl: (id: string) => placeAttachmentStreamUrl(communityId, placeId, id),
    }),
    [communityId, placeId],
  );
  const parent = threadId ? messages?.find((m) => m.id === threadId) : undefined;
  const label = `Message ${place}${hasAssistant ? " or @Pelloch" : ""}`;
  const shown = messages ?? EMPTY;
  // The chat's apps, by the message that hosts each.
  const list = channels.store((s) => s.lists[communityId]);
  const appsByMessage = useMemo(() => {
    const out = new Map<string, Channel>();
    if (placeId !== "chat") return out;
    for (const c of list?.channels ?? []) {
      const content = (c.content ?? {}) as { placement?: unknown; message_id?: unknown };
      if (c.kind === "app" && content.placement === "chat" && typeof content.message_id === "string")
        out.set(content.message_id, c);
    }
    return out;
  }, [list, placeId]);
  // The live composer's places for a line: the text channels, and the apps for its "+" menu.
  const topics = useMemo(
    () =>
      (list?.channels ?? [])
        .filter((c) => c.kind === "text")
        .map((c) => ({ id: c.id, name: c.name, summary: c.purpose ?? "" })),
    [list],
  );
  const apps = useMemo(
    () => (list?.channels ?? []).filter((c) => c.kind === "app").map((c) => ({ id: c.id, name: c.name })),
    [list],
  );
  const below = useCallback(
    (m: ChannelMessage) => {
      const app = appsByMessage.get(m.id);
      return (
        <>
          {app && <ChatAppCard communityId={communityId} app={app} channels={list?.channels ?? []} />}
          {hasAssistant && <CoachOnIt communityId={communityId} messageId={m.id} coachName={coachName} />}
          {hasAssistant && <CoachCards communityId={communityId} messageId={m.id} coachName={coachName} />}
        </>
      );
    },
    [appsByMessage, communityId, list, hasAssistant, coachName],
  );
  return (
    <AttachmentSourceContext.Provider value={files}>
      <div data-component="ChannelRoom" data-place={placeId} className="flex min-h-0 flex-1">
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          {hasAssistant && (
            <div className="flex items-center gap-2 px-3 py-1">
              <p data-part="coach-status" className="type-body-xs min-w-0 flex-1 text-(--color-text-secondary)">
                {coachName}: {coachLine}
              </p>
              <button
                type="button"
                className="type-body-xs underline"
                aria-expanded={coachOpen}
                onClick={() => setCoachOpen((v) => !v)}
              >
                About {coachName}
              </button>
            </div>
          )}
          {hasAssistant && coachOpen && <CoachPanel communityId={communityId} viewerId={viewerId} />}
          {hasAssistant && placeId !== "chat" && (
            <ChannelAssist
              communityId={communityId}
              channelId={placeId}
              brief={String(list?.channels.find((c) => c.id === placeId)?.coach_brief ?? "")}
              coachName={coachName}
            />
          )}
          <div className="px-3">
            <PinnedMessages
              communityId={communityId}
              placeId={placeId}
              pinnedShown={shown
                .filter((m) => m.pinned)
                .map((m) => m.id)
                .join(",")}
            />
          </div>
          {(error || pinError) && (
            <p role="alert" className="type-body-xs px-3 py-1">
              {error ?? pinError}
            </p>
          )}
          {!messages && loading ? (
            <p className="type-body-sm flex-1 p-4 text-(--color-text-secondary)">Opening {place}</p>
          ) : shown.length === 0 && !loading ? (
            <p className="type-body-sm flex-1 p-4 text-(--color-text-secondary)">Say hello in {place}.</p>
          ) : (
            <MessageList
              messages={shown}
              viewerId={viewerId}
              actions={actions}
              hasOlder={hasOlder}
              onOlder={() => void channels.loadOlder(communityId, placeId)}
              label={`Messages in ${place}`}
              below={below}
              marked={jumpWindow?.around ?? null}
              hasNewer={jumpWindow?.hasNewer ?? false}
              onNewer={() => void channels.loadNewer(communityId, placeId)}
            />
          )}
          {jumpWindow && (
            <button type="button" className="type-body-xs mx-3 self-start underline" onClick={toLatest}>
              Jump to the latest
            </button>
          )}
          <p data-part="typing" aria-live="polite" className="type-body-xs min-h-4 px-3 text-(--color-text-secondary)">
            {typingLine(typing)}
          </p>
          {lane && <GroupPelloch place={lane} viewerName={viewerName} />}
          {hasAssistant && placeId === "chat" ? (
            <LiveComposer
              communityId={communityId}
              groupName={groupName}
              viewerId={viewerId}
              people={people}
              coachName={coachName}
              onPost={(body) => void channels.send(communityId, placeId, body)}
              onPelloch={toPelloch}
              messages={shown}
              topics={topics}
              apps={apps}
              onOpenMessage={(id) =>
                document
                  .querySelector(`[data-component="ChannelMessage"][data-message-id="${CSS.escape(id)}"]`)
                  ?.scrollIntoView({ block: "center" })
              }
            />
          ) : (
            <DmComposer
              conversationId={key}
              userId={viewerId}
              maxFiles={CHANNEL_MAX_FILES}
              sayTyping={(started) =>
                realtimeSocket.sendChannelTyping(
                  communityId,
                  placeId === "chat"
                    ? (channels.store.getState().lists[communityId]?.chatChannelId ?? "chat")
                    : placeId,
                  started,
                )
              }
              onSend={(body, files) =>
                lane && files.length === 0 && addressesPelloch(body, coachName)
                  ? void toPelloch(body)
                  : void channels.send(communityId, placeId, body, null, files)
              }
              draftKey={`channel.${communityId}.${placeId}`}
              label={label}
            />
          )}
        </div>
        {parent && (
          <ThreadPanel
            communityId={communityId}
            placeId={placeId}
            parent={parent}
            viewerId={viewerId}
            actions={actions}
            onClose={() => openThread(null)}
            hasAssistant={hasAssistant}
            coachName={coachName}
            viewerName={viewerName}
          />
        )}
        {reporting && (
          <ReportDialog
            noun="message"
            onReport={(reason) => reportMessage(communityId, placeId, reporting.id, reason)}
            onClose={() => setReporting(null)}
          />
        )}
        <MoveMessageDialog
          communityId={communityId}
          placeId={placeId}
          message={moving}
          channelList={list?.channels ?? []}
          onClose={() => setMoving(null)}
        />
        <ConfirmDialog
          open={!!deleting}
          onClose={() => setDeleting(null)}
          id="channel-delete"
          title="Delete message?"
          body={deleting ? (deleteRepliesText(deleting.reply_count ?? 0) ?? undefined) : undefined}
          confirmLabel="Delete"
          busyLabel="Deleting…"
          failureMessage="Couldn't delete. Please try again."
          onConfirm={async () => {
            if (!deleting) return;
            try {
              await channels.remove(communityId, placeId, deleting.id);
            } catch {
              return false;
            }
          }}
        />
      </div>
    </AttachmentSourceContext.Provider>
  );
}

const EMPTY_NAMES: string[] = [];
/** How many files one channel message may carry. */
const CHANNEL_MAX_FILES = 10;
const NO_PEOPLE: LivePerson[] = [];
