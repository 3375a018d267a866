import { useState } from "react";
import { ApiError } from "../../../lib/core/api-error";
import { useMediaQuery } from "../../../lib/shared/media-query";

export const LIVE_KEYBOARD_TEXTS = {
  hint: "Tap a field in the page above, then type here. Enter sends it with Return.",
  pasteRefused: "Paste isn't allowed here. Hold the box and paste from the menu instead.",
  sendFailed: "That didn't reach the page. Open the browser in a new tab and type there.",
} as const;

/** The text to type into the page's focused field, and whether Return follows it. */
export interface LiveKeyboardInput {
  text: string;
  enter: boolean;
}

/** What a failed send shows: the service's own message for its answers below 500, else the generic text. */
export function liveKeyboardError(error: unknown): string {
  if (error instanceof ApiError && error.status < 500 && error.message) return error.message;
  return LIVE_KEYBOARD_TEXTS.sendFailed;
}

/**
 * Typing into a remote browser page from a touch device, whose own keyboard cannot reach it:
 * the text typed here goes to the focused field of the page, "Type" without Return and "Enter"
 * with it. `send` answers whether the page took the text; the box is cleared only then. Shown on
 * devices without hover only.
 */
export function LiveBrowserKeyboard({ send }: { send(input: LiveKeyboardInput): Promise<boolean> }) {
  const touch = useMediaQuery("(hover: none)");
  const [text, setText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  if (!touch) return null;
  const deliver = async (input: LiveKeyboardInput) => {
    setBusy(true);
    setProblem(null);
    try {
      if (await send(input)) setText("");
      else setProblem(LIVE_KEYBOARD_TEXTS.sendFailed);
    } catch (error) {
      setProblem(liveKeyboardError(error));
    } finally {
      setBusy(false);
    }
  };
  const paste = async () => {
    try {
      const pasted = await navigator.clipboard.readText();
      setText((current) => current + pasted);
      setProblem(null);
    } catch {
      setProblem(LIVE_KEYBOARD_TEXTS.pasteRefused);
    }
  };
  return (
    <div data-component="LiveBrowserKeyboard" className="flex flex-col gap-2 rounded-xl border p-3">
      <p className="type-label-sm opacity-70">{LIVE_KEYBOARD_TEXTS.hint}</p>
      <textarea
        aria-label="Text for the page"
        value={text}
        onChange={(event) => setText(event.target.value)}
        rows={2}
        className="rounded border p-2"
      />
      {problem && (
        <p role="alert" className="type-label-sm">
          {problem}
        </p>
      )}
      <div className="flex gap-2">
        <button type="button" onClick={() => void paste()} className="rounded-full border px-3 py-1">
          Paste
        </button>
        <button
          type="button"
          disabled={busy || text === ""}
          onClick={() => void deliver({ text, enter: false })}
          className="rounded-full border px-3 py-1"
        >
          Type
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => void deliver({ text, enter: true })}
          className="rounded-full border px-3 py-1"
        >
          Enter
        </button>
      </div>
    </div>
  );
}
