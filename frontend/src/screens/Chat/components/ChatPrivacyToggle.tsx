import { useEffect, useState } from "react";
import { conversationStore, useConversationStore } from "../../../lib/conversations";

export const PRIVACY_FAILED = "Couldn't change this chat's privacy. Try again.";
const ON = "Private: Pelloch won't remember this chat.";
const OFF = "Make this chat private. Pelloch forgets what it learned here and remembers nothing new from it.";

/**
 * Whether Pelloch remembers this chat. A stored chat changes on the service; a fresh chat keeps
 * the choice for the moment it is made, and forgets it when the view moves on.
 */
export function ChatPrivacyToggle({
  conversationId,
  loading,
  onError,
}: {
  conversationId: string | null;
  loading: boolean;
  onError: (message: string | null) => void;
}) {
  const conversation = useConversationStore((s) =>
    conversationId ? (s.items.find((c) => c.id === conversationId) ?? s.unlistedById[conversationId]) : undefined,
  );
  const pending = useConversationStore((s) => s.pendingPrivate);
  const [saving, setSaving] = useState(false);
  useEffect(() => () => conversationStore.setPendingPrivate(false), [conversationId]);
  const on = conversationId ? conversation?.memory_private === true : pending;
  const toggle = async () => {
    if (!conversationId) {
      conversationStore.setPendingPrivate(!pending);
      return;
    }
    if (saving || loading || !conversation) return;
    setSaving(true);
    onError(null);
    const ok = await conversationStore.setMemoryPrivate(conversationId, !on);
    setSaving(false);
    if (!ok) onError(PRIVACY_FAILED);
  };
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label="Private chat"
      title={on ? ON : OFF}
      data-component="ChatPrivacyToggle"
      data-affordance-id="pelloch.privacy"
      data-affordance-action="click"
      disabled={saving || (!!conversationId && (loading || !conversation))}
      onClick={() => void toggle()}
      className="rounded-full border px-2 py-0.5 text-sm"
    >
      {on ? "Private" : "Not private"}
    </button>
  );
}
