import { useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import {
  blockDmUser,
  DEFAULT_MEDIA_MAX_FILES,
  dmBlocksStore,
  dmThreads,
  ensureDmBlocks,
  fetchCommonGround,
  fetchDmConversation,
  knownCommonGround,
  markNewestWhenLooking,
  personName,
  receiptOf,
  setOpenDmConversation,
  threadMarks,
  unblockDmUser,
  type CommonGround,
  type DmConversation,
  type DmMessage,
  type DmOutgoingFile,
} from "../../lib/dm";
import { useRealtimeRefresh, useRealtimeState } from "../../lib/realtime";
import { dmConversationsStore } from "../../lib/stores/navigation-lists";
import { Avatar } from "../../ui/avatars/Avatar";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { ReportDialog } from "../Chat/components/ReportDialog";
import { useOlderPagesScroll } from "../Chat/transcript-scroll";
import { DmComposer } from "./DmComposer";
import { DayDivider, DmMessageRow, type DmRowActions } from "./DmMessageRow";
import { ThreadAside } from "./ThreadAside";

/** A common-ground card that arrives later than this after opening waits for the next open. */
const LATE_CARD_MS = 300;
const EMPTY: DmMessage[] = [];

function CommonGroundCard({ card }: { card: CommonGround }) {
  const lines = Object.entries(card)
    .filter(([key, value]) => key !== "user_id" && Array.isArray(value) && value.length > 0)
    .map(([key, value]) => ({
      key,
      label: key.replace(/_/g, " ").replace(/^./, (c) => c.toUpperCase()),
      items: (value as unknown[]).map((v) =>
        typeof v === "string"
          ? v
          : typeof v === "object" && v && "name" in v
            ? String((v as { name: unknown }).name)
            : "",
      ),
    }))
    .filter((l) => l.items.some(Boolean));
  if (lines.length === 0) return null;
  return (
    <section
      data-component="CommonGround"
      aria-label="In common"
      className="type-body-xs px-4 py-2 text-(--color-text-secondary)"
    >
      {lines.map((l) => (
        <p key={l.key}>
          {l.label}: {l.items.filter(Boolean).join(", ")}
        </p>
      ))}
    </section>
  );
}

function useCommonGround(viewerId: string | null, personId: string | undefined): CommonGround | null {
  const [card, setCard] = useState<CommonGround | null>(null);
  useEffect(() => {
    if (!personId) return;
    const known = knownCommonGround(viewerId, personId);
    setCard(known);
    const openedAt = Date.now();
    let live = true;
    fetchCommonGround(viewerId, personId)
      .then((fresh) => {
        // A card first seen late is kept for the next open, so the thread does not jump.
        if (live && fresh && (known || Date.now() - openedAt <= LATE_CARD_MS)) setCard(fresh);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [viewerId, personId]);
  return card;
}

/** The transcript of messages with its rows, dividers and receipts, kept in place as it changes. */
function Transcript({
  conversationId,
  messages,
  viewerId,
  conversation,
  peerReadAt,
  actions,
  canChange,
  hasOlder,
  onOlder,
  typingName,
}: {
  conversationId: string;
  messages: DmMessage[];
  viewerId: string | null;
  conversation: DmConversation | undefined;
  peerReadAt: string | null;
  actions: DmRowActions;
  canChange: boolean;
  hasOlder: boolean;
  onOlder(): void;
  typingName: string | null;
}) {
  const { scroller, content, onScroll } = useOlderPagesScroll(hasOlder, onOlder);
  const marks = useMemo(() => threadMarks(messages), [messages]);
  const receipt = viewerId ? receiptOf(messages, viewerId, conversation, peerReadAt) : null;
  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      data-component="DmTranscript"
      data-conversation-id={conversationId}
      tabIndex={0}
      aria-label="Messages"
      role="log"
      className="min-h-0 flex-1 overflow-y-auto px-3 py-2 [overflow-anchor:none]"
    >
      <div ref={content} className="mx-auto flex w-full max-w-(--container-central-wide) flex-col gap-2">
        {hasOlder && (
          <button type="button" className="type-body-xs self-center underline" onClick={onOlder}>
            Show older messages
          </button>
        )}
        {messages.map((m, i) => (
          <div key={m.id}>
            {marks[i]!.dayBefore && m.created_at && <DayDivider at={m.created_at} />}
            <DmMessageRow
              message={m}
              mine={!!viewerId && m.sender_id === viewerId}
              showTime={marks[i]!.showTime}
              receipt={i === messages.length - 1 ? receipt : null}
              actions={actions}
              canChange={canChange}
            />
          </div>
        ))}
        <p data-part="typing" aria-live="polite" className="type-body-xs min-h-4 text-(--color-text-secondary)">
          {typingName ? `${typingName} is typing…` : ""}
        </p>
      </div>
    </div>
  );
}

/** The side thread of one message: its replies and a composer for more. */
function SideThread({
  conversationId,
  parent,
  viewerId,
  maxFiles,
  actions,
  canChange,
  onClose,
}: {
  conversationId: string;
  parent: DmMessage;
  viewerId: string | null;
  maxFiles: number;
  actions: DmRowActions;
  canChange: boolean;
  onClose(): void;
}) {
  const replies = dmThreads.store((s) => s.replies[parent.id]) ?? EMPTY;
  const hasOlder = dmThreads.store((s) => s.repliesHasOlder[parent.id]) ?? false;
  useEffect(() => {
    void dmThreads.loadReplies(conversationId, parent.id).catch(() => {});
  }, [conversationId, parent.id]);
  const marks = useMemo(() => threadMarks(replies), [replies]);
  return (
    <ThreadAside
      component="DmSideThread"
      onClose={onClose}
      footer={
        canChange &&
        viewerId && (
          <DmComposer
            conversationId={conversationId}
            userId={viewerId}
            maxFiles={maxFiles}
            draftKey={`dm.${conversationId}.thread.${parent.id}`}
            label="Reply in thread"
            onSend={(body, files) => void dmThreads.sendReply(conversationId, parent.id, viewerId, body, files).done}
          />
        )
      }
    >
      <DmMessageRow
        message={parent}
        mine={parent.sender_id === viewerId}
        showTime
        receipt={null}
        actions={{ ...actions, onThread: undefined, onQuote: undefined }}
        canChange={canChange}
      />
      {hasOlder && (
        <button
          type="button"
          className="type-body-xs underline"
          onClick={() => void dmThreads.loadReplies(conversationId, parent.id, true)}
        >
          Show older replies
        </button>
      )}
      <div className="mt-2 flex flex-col gap-2 border-t border-(--color-divider-subtle) pt-2">
        {replies.map((r, i) => (
          <DmMessageRow
            key={r.id}
            message={r}
            mine={r.sender_id === viewerId}
            showTime={marks[i]!.showTime}
            receipt={null}
            actions={{ ...actions, onThread: undefined, onQuote: undefined }}
            canChange={canChange}
          />
        ))}
      </div>
    </ThreadAside>
  );
}

/** One direct-message conversation: header, the thread at its newest message, the composer. */
export function DmThread({ conversationId, viewerId }: { conversationId: string; viewerId: string | null }) {
  const [search, setSearch] = useSearchParams();
  const conversation = dmConversationsStore.useStore((s) => s.items.find((c) => c.id === conversationId)) as
    DmConversation | undefined;
  const messages = dmThreads.store((s) => s.messages[conversationId]) ?? EMPTY;
  const hasOlder = dmThreads.store((s) => s.hasOlder[conversationId]) ?? false;
  const loadError = dmThreads.store((s) => s.loadError[conversationId]) ?? null;
  const loading = dmThreads.store((s) => s.loading[conversationId]) ?? false;
  const peerReadAt = dmThreads.store((s) => s.peerReadAt[conversationId]) ?? null;
  const typing = dmThreads.store((s) => s.typing[conversationId]) ?? EMPTY_TYPING;
  const blocked = dmBlocksStore((s) => s.blocked);
  const { onlineUserIds, awayUserIds } = useRealtimeState();
  const [quote, setQuote] = useState<DmMessage | null>(null);
  const [reporting, setReporting] = useState<DmMessage | null>(null);
  const [deleting, setDeleting] = useState<DmMessage | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [missing, setMissing] = useState(false);
  const peer = conversation?.peer ?? null;
  const peerId = peer?.id;
  const isBlocked = !!peerId && blocked.includes(peerId);
  const maxFiles = conversation?.media_max_files ?? DEFAULT_MEDIA_MAX_FILES;
  const card = useCommonGround(viewerId, peerId);
  const threadId = search.get("thread");
  const parent = threadId ? messages.find((m) => m.id === threadId) : undefined;

  useEffect(() => {
    setOpenDmConversation(conversationId);
    setQuote(null);
    setMissing(false);
    void dmThreads.load(conversationId);
    void ensureDmBlocks();
    if (!dmConversationsStore.useStore.getState().items.some((c) => c.id === conversationId))
      fetchDmConversation(conversationId).catch(() => setMissing(true));
    return () => setOpenDmConversation(null);
  }, [conversationId]);

  // The newest message of the other side is read now, or as soon as the user looks.
  const newest = messages.at(-1);
  useEffect(() => {
    markNewestWhenLooking(conversationId, newest);
  }, [conversationId, newest]);

  useRealtimeRefresh(["dm"], () => {
    void dmThreads.load(conversationId);
    void fetchDmConversation(conversationId).catch(() => {});
  });

  const openThread = (m: DmMessage | null) =>
    setSearch(
      (current) => {
        const next = new URLSearchParams(current);
        if (m) next.set("thread", m.id);
        else next.delete("thread");
        return next;
      },
      { replace: true },
    );

  const openQuote = async (messageId: string) => {
    try {
      const found = await dmThreads.findQuoted(conversationId, messageId);
      const row = document.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(messageId)}"]`);
      if (found && row) {
        row.scrollIntoView({ block: "center" });
        row.focus?.();
      }
      setNotice(null);
    } catch {
      setNotice("Couldn't load older messages. Click the quote to try again.");
    }
  };

  const actions: DmRowActions = {
    onQuote: setQuote,
    onThread: openThread,
    onReact: (m, emoji) => void dmThreads.react(conversationId, m.id, emoji).catch((e: Error) => setNotice(e.message)),
    onEdit: (m, body) => dmThreads.edit(conversationId, m.id, body),
    onDelete: setDeleting,
    onReport: setReporting,
    onRetry: (m) => void dmThreads.retry(conversationId, m.client_message_id!),
    onOpenQuote: (id) => void openQuote(id),
  };

  const send = (body: string, files: DmOutgoingFile[]) => {
    if (!viewerId) return;
    dmThreads.send(conversationId, viewerId, body, { quote, files });
    setQuote(null);
    dmConversationsStore.patch(
      (c) => c.id === conversationId,
      (c) => ({ ...c, unread_count: 0 }),
    );
  };

  const name = peer ? personName(peer) : missing ? "Unknown learner" : "";
  const typingName = peerId && typing.includes(peerId) ? name : null;
  const presence = peerId
    ? onlineUserIds.has(peerId)
      ? "online"
      : awayUserIds.has(peerId)
        ? "away"
        : "offline"
    : "offline";

  return (
    <div data-component="DmThread" data-conversation-id={conversationId} className="flex h-full min-h-0 flex-1">
      <section
        aria-label={name ? `Conversation with ${name}` : "Conversation"}
        className="flex min-h-0 min-w-0 flex-1 flex-col"
      >
        <header className="flex items-center gap-2 border-b border-(--color-divider-subtle) px-3 py-2">
          <Avatar name={name} src={peer?.avatar_url ?? null} userId={peerId} size="sm" online={presence === "online"} />
          <div className="min-w-0 flex-1">
            <h1 className="type-heading-xs truncate">{name}</h1>
            <p data-part="presence" className="type-body-xs text-(--color-text-secondary)">
              {presence === "online" ? "Online" : presence === "away" ? "Away" : ""}
            </p>
          </div>
          {peerId && (
            <details data-part="menu" className="relative">
              <summary
                className="type-label-sm cursor-pointer list-none rounded px-2 py-1"
                aria-label="Conversation menu"
              >
                ⋯
              </summary>
              <div className="absolute right-0 z-10 mt-1 flex w-40 flex-col rounded-lg bg-(--color-surface-floating) p-1 shadow-lg">
                <button
                  type="button"
                  className="type-body-sm rounded px-2 py-1 text-left"
                  onClick={(e) => {
                    (e.currentTarget.closest("details") as HTMLDetailsElement | null)?.removeAttribute("open");
                    (isBlocked ? unblockDmUser(peerId) : blockDmUser(peerId)).catch((error: Error) =>
                      setNotice(error.message),
                    );
                  }}
                >
                  {isBlocked ? `Unblock ${name}` : `Block ${name}`}
                </button>
              </div>
            </details>
          )}
        </header>
        {card && <CommonGroundCard card={card} />}
        {loadError && messages.length === 0 ? (
          <p role="alert" className="type-body-sm p-6 text-center">
            {loadError}
          </p>
        ) : messages.length === 0 && loading ? (
          <p role="status" className="type-body-sm p-6 text-center opacity-70">
            Loading messages
          </p>
        ) : (
          <Transcript
            conversationId={conversationId}
            messages={messages}
            viewerId={viewerId}
            conversation={conversation}
            peerReadAt={peerReadAt}
            actions={actions}
            canChange={!isBlocked}
            hasOlder={hasOlder}
            onOlder={() => void dmThreads.loadOlder(conversationId).catch(() => {})}
            typingName={typingName}
          />
        )}
        {notice && (
          <p role="alert" className="type-body-xs px-3">
            {notice}
          </p>
        )}
        {isBlocked ? (
          <p
            data-part="blocked"
            className="type-body-sm border-t border-(--color-divider-subtle) p-3 text-(--color-text-secondary)"
          >
            You blocked {name}. Unblock them from the menu above to message them again.
          </p>
        ) : (
          <DmComposer
            conversationId={conversationId}
            userId={viewerId}
            maxFiles={maxFiles}
            quote={quote}
            onClearQuote={() => setQuote(null)}
            draftKey={`dm.${conversationId}`}
            label={name ? `Message ${name}` : "Message"}
            onSend={send}
          />
        )}
      </section>
      {parent && (
        <SideThread
          conversationId={conversationId}
          parent={parent}
          viewerId={viewerId}
          maxFiles={maxFiles}
          actions={actions}
          canChange={!isBlocked}
          onClose={() => openThread(null)}
        />
      )}
      {reporting && (
        <ReportDialog
          noun="message"
          onReport={(reason) => dmThreads.report(reporting.id, reason)}
          onClose={() => setReporting(null)}
        />
      )}
      <ConfirmDialog
        open={!!deleting}
        onClose={() => setDeleting(null)}
        id="dm-delete"
        title={deleting?.parent_message_id ? "Delete reply?" : "Delete message?"}
        confirmLabel="Delete"
        busyLabel="Deleting…"
        onConfirm={async () => {
          if (deleting) await dmThreads.deleteMessage(conversationId, deleting.id);
          setDeleting(null);
        }}
      />
    </div>
  );
}

const EMPTY_TYPING: string[] = [];
