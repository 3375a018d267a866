import { useEffect, useState, type RefObject } from "react";

export interface Selected {
  text: string;
  /** The stored id of the assistant message the selection lies in. */
  messageId: string;
  rect: { top: number; bottom: number; left: number; width: number };
}

const MARGIN = 8;
const TOOLBAR_HEIGHT = 36;
const TOOLBAR_WIDTH = 180;

/** The text selected inside one assistant message of the transcript, followed as it changes. */
export function useMessageSelection(transcript: RefObject<HTMLElement | null>): [Selected | null, () => void] {
  const [selected, setSelected] = useState<Selected | null>(null);
  useEffect(() => {
    const read = () => {
      const selection = window.getSelection();
      const text = selection?.toString().trim() ?? "";
      const host = transcript.current;
      if (!selection || !text || selection.rangeCount === 0 || !host) return setSelected(null);
      const range = selection.getRangeAt(0);
      const start = (
        range.startContainer instanceof Element ? range.startContainer : range.startContainer.parentElement
      )?.closest('[data-role="assistant"]');
      const end = (
        range.endContainer instanceof Element ? range.endContainer : range.endContainer.parentElement
      )?.closest('[data-role="assistant"]');
      if (!start || start !== end || !host.contains(start)) return setSelected(null);
      const box = range.getBoundingClientRect();
      setSelected({
        text,
        messageId: start.getAttribute("data-message-id") ?? "",
        rect: { top: box.top, bottom: box.bottom, left: box.left, width: box.width },
      });
    };
    document.addEventListener("selectionchange", read);
    return () => document.removeEventListener("selectionchange", read);
  }, [transcript]);
  return [selected, () => setSelected(null)];
}

/** The toolbar over a selection: centred on it, kept inside the window, above it when it fits. */
export function SelectionActions({
  selected,
  canFork,
  onAsk,
  onFork,
}: {
  selected: Selected;
  canFork: boolean;
  onAsk(): void;
  onFork(): void;
}) {
  const { rect } = selected;
  const above = rect.top - TOOLBAR_HEIGHT - MARGIN >= MARGIN;
  const top = above ? rect.top - TOOLBAR_HEIGHT - MARGIN : rect.bottom + MARGIN;
  const left = Math.min(
    Math.max(rect.left + rect.width / 2 - TOOLBAR_WIDTH / 2, MARGIN),
    window.innerWidth - TOOLBAR_WIDTH - MARGIN,
  );
  return (
    <div
      role="toolbar"
      aria-label="Selected passage"
      data-component="PellochChatSelectionActions"
      style={{ position: "fixed", top, left }}
      className="z-20 flex gap-1 rounded-lg border bg-[var(--color-surface-floating)] p-1 shadow-lg"
    >
      <button
        type="button"
        data-affordance-id="pelloch.selection.ask"
        data-affordance-action="click"
        onMouseDown={(e) => e.preventDefault()}
        onClick={onAsk}
        className="px-2 py-1"
      >
        Ask Pelloch
      </button>
      {canFork && (
        <button
          type="button"
          data-affordance-id="pelloch.selection.fork"
          data-affordance-action="click"
          onMouseDown={(e) => e.preventDefault()}
          onClick={onFork}
          className="px-2 py-1"
        >
          Fork
        </button>
      )}
    </div>
  );
}
