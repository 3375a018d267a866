import { useRef } from "react";
import { ChatTextAndActions, type ComposerHandle } from "../../Chat/composer/ChatTextAndActions";

/**
 * The pill at the bottom of a path's pages while its chat is closed: pressing it, or Enter while
 * it is empty, opens the chat; a typed (or dictated) question opens the chat and goes out as the
 * first message. Emoji come by ":" and name or from the picker. `hidden` keeps what was typed but
 * stops a dictation under way.
 */
export function AskPellochPill({
  onOpen,
  onAsk,
  hidden = false,
}: {
  onOpen: () => void;
  onAsk: (text: string) => void;
  hidden?: boolean;
}) {
  const composer = useRef<ComposerHandle>(null);
  const empty = () => !(composer.current?.getValue().text.trim() ?? "");
  return (
    <div
      data-component="AskPellochPill"
      hidden={hidden}
      className="pointer-events-auto w-full max-w-xl rounded-full bg-(--color-surface-base) shadow-lg [&>[data-component=ChatTextAndActions]]:rounded-full [&>[data-component=ChatTextAndActions]]:px-4"
    >
      <ChatTextAndActions
        ref={composer}
        layout="pill"
        allowVoice={!hidden}
        allowEmoji
        placeholder="Ask Pelloch…"
        affordanceId="path.ask-pill"
        inputProps={{
          "aria-label": "Ask Pelloch",
          onClick: () => {
            if (empty()) onOpen();
          },
        }}
        onKeyDown={(event) => {
          if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
          if (!event.currentTarget.value.trim()) {
            event.preventDefault();
            onOpen();
          }
        }}
        onSubmit={({ text }) => {
          if (text) onAsk(text);
        }}
      />
    </div>
  );
}
