import { useState } from "react";

/**
 * The pill at the bottom of a path's pages while its chat is closed: pressing it, or Enter while
 * it is empty, opens the chat; a typed question opens the chat and goes out as the first message.
 */
export function AskPellochPill({ onOpen, onAsk }: { onOpen: () => void; onAsk: (text: string) => void }) {
  const [text, setText] = useState("");
  return (
    <form
      data-component="AskPellochPill"
      onSubmit={(event) => {
        event.preventDefault();
        const question = text.trim();
        if (!question) {
          onOpen();
          return;
        }
        setText("");
        onAsk(question);
      }}
      className="pointer-events-auto flex w-full max-w-xl items-center gap-2 rounded-full border border-(--color-divider-subtle) bg-(--color-surface-base) py-1.5 pr-1.5 pl-4 shadow-lg"
    >
      <input
        aria-label="Ask Pelloch"
        placeholder="Ask Pelloch…"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onClick={() => {
          if (!text) onOpen();
        }}
        className="type-body-md min-w-0 flex-1 bg-transparent outline-none"
      />
      <button
        type="submit"
        className="type-button-sm rounded-full bg-(--color-button-primary-bg) px-3 py-1.5 text-(--color-button-primary-text)"
      >
        Ask
      </button>
    </form>
  );
}
