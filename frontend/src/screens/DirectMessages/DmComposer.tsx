import { useEffect, useMemo, useRef, useState } from "react";
import {
  DM_FILE_ACCEPT,
  dmEmojiStore,
  dmFilesProblem,
  ensureDmEmojis,
  reloadDmEmojis,
  OutgoingTyping,
  personName,
  quoteOf,
  quoteText,
  type DmMessage,
  type DmOutgoingFile,
} from "../../lib/dm";
import { realtimeSocket, useRealtimeRefresh } from "../../lib/realtime";
import { ChatTextAndActions, type ComposerHandle, type ComposerValue } from "../Chat/composer/ChatTextAndActions";

/**
 * The composer of a thread or side thread: text, files within the conversation's limits, the
 * quoted message, and typing told to the peer while the draft changes.
 */
export function DmComposer({
  conversationId,
  userId,
  maxFiles,
  quote,
  onClearQuote,
  onSend,
  draftKey,
  label,
  sayTyping,
  allowFiles = true,
}: {
  conversationId: string;
  userId: string | null;
  maxFiles: number;
  quote?: DmMessage | null;
  onClearQuote?(): void;
  onSend(body: string, files: DmOutgoingFile[]): void;
  draftKey: string;
  label: string;
  /** Tells others the draft is being typed (the conversation's typing frames when absent). */
  sayTyping?(started: boolean): void;
  /** Whether files can be attached (a group's channels take text only here). */
  allowFiles?: boolean;
}) {
  const composer = useRef<ComposerHandle | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const typing = useRef<OutgoingTyping | null>(null);
  const emojis = dmEmojiStore((s) => s.emojis);
  const emojiNames = useMemo(() => emojis.map((e) => e.name), [emojis]);
  useEffect(() => {
    void ensureDmEmojis();
  }, []);
  useRealtimeRefresh(["dm:emojis"], () => void reloadDmEmojis());
  const say = useRef(sayTyping);
  say.current = sayTyping;
  useEffect(() => {
    const t = new OutgoingTyping((started) =>
      say.current ? say.current(started) : realtimeSocket.sendTyping(conversationId, started),
    );
    typing.current = t;
    return () => t.stop();
  }, [conversationId]);

  const submit = (value: ComposerValue) => {
    const body = value.text.trim();
    if (!body && value.files.length === 0) return;
    const wrong = dmFilesProblem(value.files, maxFiles);
    if (wrong) {
      setProblem(wrong);
      return;
    }
    setProblem(null);
    typing.current?.stop();
    onSend(
      body,
      value.files.map((f) => ({ file: f.file, preview: f.type.startsWith("image/") ? f.dataUrl : null })),
    );
    composer.current?.clear();
  };

  return (
    <div data-component="DmComposer" className="flex flex-col gap-1 border-t border-(--color-divider-subtle) p-2">
      {quote && (
        <div data-part="quoting" className="type-body-xs flex items-center gap-2 text-(--color-text-secondary)">
          <span className="min-w-0 flex-1 truncate">
            Replying to {personName(quote.sender)}: {quoteText(quoteOf(quote))}
          </span>
          <button type="button" aria-label="Stop replying" onClick={onClearQuote}>
            ✕
          </button>
        </div>
      )}
      <ChatTextAndActions
        ref={composer}
        userId={userId}
        draftKey={draftKey}
        allowFiles={allowFiles}
        fileAccept={DM_FILE_ACCEPT}
        validateFiles={(files) => dmFilesProblem(files, maxFiles)}
        allowEmoji
        customEmojiNames={emojiNames}
        onValueChange={(text) => typing.current?.draftChanged(text)}
        onSubmit={submit}
        placeholder={label}
        inputProps={{ "aria-label": label }}
        affordanceId="dm.composer"
      />
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
    </div>
  );
}
