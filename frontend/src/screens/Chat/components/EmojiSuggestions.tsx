import { autoUpdate, flip, offset, useFloating } from "@floating-ui/react-dom";
import type { EmojiSuggestion } from "../emoji";

export interface EmojiSuggestionsProps {
  suggestions: EmojiSuggestion[];
  active: number;
  onChoose(index: number): void;
  /** Custom emoji pictures by name. */
  pictureOf?: (name: string) => string | null;
  /**
   * The element the list sits against: above it when there is room for the list and 4 px, else
   * 4 px below, following scrolling and resizing. Without it the list sits above its container.
   */
  anchor?: Element | null;
}

// The gap between the list and its anchor.
export const SUGGESTIONS_GAP_PX = 4;

/** The list of shortcode suggestions under or over a composer's field. */
export function EmojiSuggestions({ suggestions, active, onChoose, pictureOf, anchor }: EmojiSuggestionsProps) {
  const anchored = Boolean(anchor);
  const { refs, floatingStyles, placement } = useFloating({
    placement: "top-start",
    strategy: "fixed",
    open: anchored,
    elements: { reference: anchor ?? null },
    middleware: [offset(SUGGESTIONS_GAP_PX), flip({ fallbackPlacements: ["bottom-start"], padding: 0 })],
    whileElementsMounted: autoUpdate,
  });
  if (suggestions.length === 0) return null;
  return (
    <ul
      ref={anchored ? refs.setFloating : undefined}
      role="listbox"
      aria-label="Emoji suggestions"
      data-component="EmojiSuggestions"
      data-placement={anchored ? placement : undefined}
      style={anchored ? { ...floatingStyles, zIndex: 60 } : undefined}
      className={`${anchored ? "" : "absolute bottom-full left-0 mb-1 "}min-w-56 rounded-lg border border-[var(--color-border-default)] bg-[var(--color-surface-floating)] p-1 shadow-lg`}
    >
      {suggestions.map((s, i) => {
        const label = s.kind === "custom" ? `:${s.name}:` : `:${s.keyword}:`;
        const picture = s.kind === "custom" ? pictureOf?.(s.name) : null;
        return (
          <li
            key={label + i}
            role="option"
            aria-selected={i === active}
            data-affordance-id={`emoji-suggestion.${i}`}
            data-affordance-action="select"
            className={`flex cursor-pointer items-center gap-2 rounded px-2 py-1 ${i === active ? "bg-[var(--color-surface-sunken)]" : ""}`}
            // Pressing must not take the focus from the field.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => onChoose(i)}
          >
            <span className="text-lg">
              {s.kind === "catalog" ? s.emoji : picture ? <img src={picture} alt="" className="h-5 w-5" /> : label}
            </span>
            <span className="type-label-sm opacity-75">{label}</span>
          </li>
        );
      })}
    </ul>
  );
}
