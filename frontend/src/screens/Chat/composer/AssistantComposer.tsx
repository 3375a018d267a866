import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import type { Attachment } from "../../../lib/conversations/types";
import { storageGet, storageRemove, storageSet } from "../../../lib/core/safe-storage";
import { ChatTextAndActions, type ComposerHandle, type ComposerLayout } from "./ChatTextAndActions";
import type { DictationDeps } from "./dictation";
import { withQuote } from "./quote";
import { moveTextDraft, readTextDraft, writeTextDraft } from "./text-drafts";
import { uploadAttachment } from "./uploads";
import { TEXT_DRAFT_PREFIX } from "../../../lib/keys/storage-keys";

export interface AssistantComposerProps {
  userId: string | null;
  /** The stored conversation, or null for a chat not stored yet. */
  conversationId: string | null;
  pursuitId?: string | null;
  /** The conversation engine's send. */
  send(text: string, attachments: Attachment[]): Promise<unknown>;
  /** A surface's own send for messages without files (path sessions). */
  overrideSend?: (text: string) => Promise<unknown>;
  /** A quote the user picked to answer; kept in the draft until used. */
  quote?: string | null;
  onQuoteChange?: (quote: string | null) => void;
  allowFiles?: boolean;
  allowVoice?: boolean;
  layout?: ComposerLayout;
  onStop?: () => void;
  dictationDeps?: DictationDeps;
  /** Text put into the field (not sent) each time `tick` changes. */
  prefill?: { text: string; tick: number } | null;
  /** Each new value asks the field to take the focus. */
  focusTick?: number | null;
  /** ArrowUp in an empty field: open the last own message for editing. */
  onEditLast?: () => void;
  /** Hears every change of the typed text. */
  onTextChange?: (text: string) => void;
}

export interface ComposerNotice {
  title: string;
  body: string;
}

/** The text-draft key of an assistant chat: its conversation, or the new chat of a pursuit or of the chat screen. */
export function assistantDraftKey(
  userId: string | null,
  conversationId: string | null,
  pursuitId?: string | null,
): string {
  return `pelloch-draft.${userId || "anon"}.${conversationId ?? `new.${pursuitId || "chat"}`}`;
}

export function assistantFileDraftKey(conversationId: string | null, pursuitId?: string | null): string {
  return conversationId ? `pelloch.${conversationId}` : `new.${pursuitId || "chat"}`;
}

const quoteKey = (draftKey: string) => `${TEXT_DRAFT_PREFIX}${draftKey}.quote`;

const coarsePointer = () => typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches;

/**
 * The composer of the assistant's conversations and the send path around it: quotes, uploads
 * that keep the text and files when they fail, a surface's own send, and drafts that follow the
 * conversation (a new chat's draft moves to the conversation once it is stored).
 */
export function AssistantComposer({
  userId,
  conversationId,
  pursuitId,
  send,
  overrideSend,
  quote,
  onQuoteChange,
  allowFiles = true,
  allowVoice = true,
  layout = "card",
  onStop,
  dictationDeps,
  prefill,
  focusTick,
  onEditLast,
  onTextChange,
}: AssistantComposerProps) {
  const composer = useRef<ComposerHandle | null>(null);
  const draftKey = assistantDraftKey(userId, conversationId, pursuitId);
  const [text, setText] = useState(() => readTextDraft(draftKey));
  const [uploading, setUploading] = useState(false);
  const [overriding, setOverriding] = useState(false);
  const [notice, setNotice] = useState<ComposerNotice | null>(null);

  // A new chat that became a stored conversation takes its drafts along, files included. This
  // runs before the composer's own effects see the new file key.
  const shown = useRef({ conversationId, draftKey });
  useLayoutEffect(() => {
    const before = shown.current;
    if (before.draftKey === draftKey) return;
    shown.current = { conversationId, draftKey };
    if (before.conversationId === null && conversationId !== null) {
      moveTextDraft(before.draftKey, draftKey);
      const pending = storageGet(quoteKey(before.draftKey));
      storageRemove(quoteKey(before.draftKey));
      if (pending !== null) storageSet(quoteKey(draftKey), pending);
      composer.current?.carryFiles();
    }
    setText(readTextDraft(draftKey));
  }, [conversationId, draftKey]);

  // The pending quote stays with the draft until a message uses it.
  useLayoutEffect(() => {
    if (quote) storageSet(quoteKey(draftKey), quote);
  }, [quote, draftKey]);

  const changeText = useCallback(
    (next: string) => {
      setText(next);
      writeTextDraft(draftKey, next);
    },
    [draftKey],
  );
  useEffect(() => onTextChange?.(text), [text, onTextChange]);

  const dropQuote = useCallback(() => {
    storageRemove(quoteKey(draftKey));
    onQuoteChange?.(null);
  }, [draftKey, onQuoteChange]);

  const sendNow = useCallback(async () => {
    const handle = composer.current;
    if (!handle || uploading || overriding) return;
    const value = handle.getValue();
    const typed = value.text.trim();
    const { message, quoteUsed } = withQuote(quote, typed);
    if (overrideSend && value.files.length === 0) {
      if (!typed) return;
      handle.clear();
      if (quoteUsed) dropQuote();
      setNotice(null);
      setOverriding(true);
      try {
        await overrideSend(message);
      } catch {
        setNotice({ title: "Message not sent", body: "Your message didn't go through. Try sending it again." });
      } finally {
        setOverriding(false);
      }
      return;
    }
    if (!typed && value.files.length === 0) return;
    let uploaded: Attachment[] = [];
    if (value.files.length > 0) {
      setUploading(true);
      setNotice(null);
      try {
        uploaded = await Promise.all(value.files.map((f) => uploadAttachment(f.file)));
      } catch (error) {
        const reason =
          error instanceof Error && error.message ? error.message : "Couldn't upload your attachment. Try again.";
        setNotice({ title: "Attachment failed", body: reason });
        return;
      } finally {
        setUploading(false);
      }
    }
    handle.clear();
    if (quoteUsed) dropQuote();
    setNotice(null);
    void send(message, uploaded);
  }, [uploading, overriding, quote, overrideSend, dropQuote, send]);

  const prefillTick = prefill?.tick;
  useLayoutEffect(() => {
    if (prefillTick === undefined || !prefill) return;
    composer.current?.setValue(prefill.text);
    // Only a new tick puts the text in again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [prefillTick]);

  useEffect(() => {
    if (focusTick) composer.current?.focus();
  }, [focusTick]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "ArrowUp" && !event.currentTarget.value && onEditLast) {
      event.preventDefault();
      onEditLast();
      return;
    }
    if (event.key !== "Enter" || event.shiftKey) return;
    if (event.nativeEvent.isComposing || event.keyCode === 229 || coarsePointer()) return;
    event.preventDefault();
    void sendNow();
  };

  return (
    <div data-component="AssistantComposer">
      {notice && (
        <div role="alert" data-component="ComposerNotice" className="mb-1 rounded border px-2 py-1">
          <p className="font-semibold">{notice.title}</p>
          <p className="type-label-sm">{notice.body}</p>
        </div>
      )}
      <ChatTextAndActions
        ref={composer}
        userId={userId}
        value={text}
        onValueChange={changeText}
        fileDraftKey={assistantFileDraftKey(conversationId, pursuitId)}
        allowFiles={allowFiles}
        allowEmoji
        allowVoice={allowVoice}
        layout={layout}
        placeholder={uploading ? "Uploading attachment…" : "Ask Pelloch..."}
        disabled={uploading}
        onSend={() => void sendNow()}
        onKeyDown={onKeyDown}
        onStop={onStop}
        dictationDeps={dictationDeps}
        attachment={
          quote ? (
            <blockquote data-component="ComposerQuote" className="border-l-2 pl-2 opacity-80">
              {quote}
              <button type="button" aria-label="Remove the selected passage" onClick={dropQuote} className="ml-2">
                ×
              </button>
            </blockquote>
          ) : null
        }
        affordanceId="pelloch.composer"
      />
    </div>
  );
}
