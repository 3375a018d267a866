import { useCallback, useRef, useState, type KeyboardEvent } from "react";
import { emojiQueryAt, insertAtQuery, suggestEmoji, type EmojiSuggestion } from "./emoji";

export interface EmojiAutocomplete {
  open: boolean;
  suggestions: EmojiSuggestion[];
  active: number;
  /** Call after every change of the field's text or caret. */
  update(text: string, caret: number): void;
  /** The field's key handler; true when the key belonged to the list (the caller must not act on it). */
  onKeyDown(event: KeyboardEvent<HTMLTextAreaElement | HTMLInputElement>): boolean;
  choose(index: number): void;
  close(): void;
}

/**
 * The ":sm" shortcode list of a text field. `setText` receives the text with the chosen emoji and
 * the caret to put after it. Escape hides the list until a new colon is typed.
 */
export function useEmojiAutocomplete(
  setText: (text: string, caret: number) => void,
  customNames: readonly string[] = [],
): EmojiAutocomplete {
  const [state, setState] = useState<{ suggestions: EmojiSuggestion[]; active: number }>({
    suggestions: [],
    active: 0,
  });
  const query = useRef<{ text: string; start: number; caret: number } | null>(null);
  // The colon whose list the user dismissed; a list opens again only for another colon.
  const dismissed = useRef<number | null>(null);

  const update = useCallback(
    (text: string, caret: number) => {
      const found = emojiQueryAt(text, caret);
      if (
        dismissed.current !== null &&
        (!found || found.start !== dismissed.current || text[dismissed.current] !== ":")
      ) {
        dismissed.current = null;
      }
      if (!found || dismissed.current === found.start) {
        query.current = null;
        setState((s) => (s.suggestions.length ? { suggestions: [], active: 0 } : s));
        return;
      }
      query.current = { text, start: found.start, caret };
      setState({ suggestions: suggestEmoji(found.query, 6, customNames), active: 0 });
    },
    [customNames],
  );

  const close = useCallback(() => {
    query.current = null;
    setState({ suggestions: [], active: 0 });
  }, []);

  const choose = useCallback(
    (index: number) => {
      const q = query.current;
      const suggestion = state.suggestions[index];
      if (!q || !suggestion) return;
      const next = insertAtQuery(q.text, q.start, q.caret, suggestion.insert);
      close();
      setText(next.text, next.caret);
    },
    [state.suggestions, close, setText],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement | HTMLInputElement>) => {
      const count = state.suggestions.length;
      if (count === 0) return false;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        setState((s) => ({ ...s, active: (s.active + step + count) % count }));
        return true;
      }
      if ((event.key === "Enter" && !event.shiftKey) || event.key === "Tab") {
        event.preventDefault();
        choose(state.active);
        return true;
      }
      if (event.key === "Escape") {
        event.preventDefault();
        dismissed.current = query.current?.start ?? null;
        close();
        return true;
      }
      return false;
    },
    [state, choose, close],
  );

  return {
    open: state.suggestions.length > 0,
    suggestions: state.suggestions,
    active: state.active,
    update,
    onKeyDown,
    choose,
    close,
  };
}
