/**
 * "Message" on someone's profile: starts (or finds) the direct conversation and opens it with an
 * opening already written. On one's own public preview it only says where visitors write from.
 */
import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api";
import { startDmConversation } from "../../../lib/dm/conversations";
import { firstName } from "../../../lib/people/member-profile";
import { Button } from "../../../ui/Button";
import { composerDraftKey, readTextDraft, writeTextDraft } from "../../Chat/composer/text-drafts";

export function MemberMessageBar({
  recipientId,
  name,
  opening,
  viewerId,
  own,
}: {
  recipientId: string;
  name: string;
  opening: () => string;
  viewerId: string | null;
  own: boolean;
}) {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const first = firstName(name);

  const open = async () => {
    if (own) return setNote("This is you. Visitors message you from here.");
    setBusy(true);
    setNote(null);
    try {
      const conversation = await startDmConversation({ recipient_id: recipientId });
      // The opening goes in as the conversation's draft, unless something is written there already.
      if (viewerId) {
        const key = composerDraftKey(viewerId, `dm.${conversation.id}`);
        if (!readTextDraft(key).trim()) writeTextDraft(key, opening());
      }
      void navigate(`/chat/dm/${encodePathSegment(conversation.id)}`);
    } catch {
      setNote("That conversation couldn't be opened. Try again.");
      setBusy(false);
    }
  };

  return (
    <div data-component="MemberMessageBar" className="flex flex-col gap-1">
      <Button onClick={() => void open()} disabled={busy} loading={busy}>
        {busy ? "Opening..." : `Message ${first}`}
      </Button>
      {note && (
        <p role="status" className="type-body-xs text-(--color-text-secondary)">
          {note}
        </p>
      )}
    </div>
  );
}
