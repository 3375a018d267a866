import { useEffect, useState } from "react";
import { useParams, useSearchParams } from "react-router-dom";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useSession } from "../../lib/session";
import { DmInbox } from "./DmInbox";
import { DmThread } from "./DmThread";
import { NewMessageDialog } from "./NewMessageDialog";

/**
 * Direct messages inside the chat page: "/chat/dm/<id>" shows that conversation's thread, and
 * "/chat?filter=people" the list of conversations. "?compose=1" opens "New message".
 */
export function DirectMessagesScreen() {
  const { dmId } = useParams();
  const [search, setSearch] = useSearchParams();
  const viewerId = useSession().user?.id ?? null;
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
      ) : (
        <DmInbox viewerId={viewerId} onCompose={() => setComposing(true)} />
      )}
      {composing && <NewMessageDialog onClose={() => setComposing(false)} />}
    </div>
  );
}

export default DirectMessagesScreen;
