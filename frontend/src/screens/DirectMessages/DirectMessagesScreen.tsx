import { useEffect, useState } from "react";
import { useParams, useSearchParams } from "react-router-dom";
import { TABLET_BELOW_PX } from "../../lib/layout/geometry";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useMediaQuery } from "../../lib/shared/media-query";
import { useSession } from "../../lib/session";
import { DmInbox } from "./DmInbox";
import { NewMessageButton } from "./NewMessageButton";
import { DmThread } from "./DmThread";
import { NewMessageDialog } from "./NewMessageDialog";

/**
 * Direct messages inside the chat page: "/chat/dm/<id>" shows that conversation's thread, and
 * "/chat?filter=people" the list of conversations. On desktop the messages column beside the
 * content already lists them, so the content offers only the way to a new one; on smaller windows
 * the column slides over the content and is hidden, so the content is the list.
 * "?compose=1" opens "New message".
 */
export function DirectMessagesScreen() {
  const { dmId } = useParams();
  const [search, setSearch] = useSearchParams();
  const viewerId = useSession().user?.id ?? null;
  const desktop = useMediaQuery(`(min-width: ${TABLET_BELOW_PX}px)`);
  useScreenChrome({ contentSize: "FULL", fullBleedScroll: "PANE" });
  // "?compose=1" opens the dialog and leaves the address.
  const [composing, setComposing] = useState(false);
  const asked = search.get("compose") === "1";
  useEffect(() => {
    if (!asked) return;
    setComposing(true);
    setSearch(
      (current) => {
        const next = new URLSearchParams(current);
        next.delete("compose");
        return next;
      },
      { replace: true },
    );
  }, [asked, setSearch]);
  return (
    <div data-component="DirectMessagesScreen" data-screen="DirectMessages" className="flex h-full min-h-0 flex-col">
      {dmId ? (
        <DmThread key={dmId} conversationId={dmId} viewerId={viewerId} />
      ) : desktop ? (
        <NoConversationOpen onCompose={() => setComposing(true)} />
      ) : (
        <DmInbox viewerId={viewerId} onCompose={() => setComposing(true)} />
      )}
      {composing && <NewMessageDialog viewerId={viewerId} onClose={() => setComposing(false)} />}
    </div>
  );
}

/** The content beside the desktop's messages column while no conversation is open. */
function NoConversationOpen({ onCompose }: { onCompose(): void }) {
  return (
    <section
      data-component="DmNoConversation"
      aria-labelledby="dm-none-title"
      className="m-auto flex max-w-sm flex-col items-center gap-3 p-6 text-center"
    >
      <h1 id="dm-none-title" className="type-heading-sm">
        Messages
      </h1>
      <p className="type-body-sm text-(--color-text-secondary)">Choose a conversation, or start a new one.</p>
      <NewMessageButton onClick={onCompose} />
    </section>
  );
}

export default DirectMessagesScreen;
