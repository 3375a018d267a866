import type { MentionCandidate } from "../mentions";

export interface MentionSuggestionsProps {
  candidates: MentionCandidate[];
  active: number;
  onChoose(candidate: MentionCandidate): void;
  /** "#" lists channels to reference; "@" members to mention. */
  prefix?: "@" | "#";
}

/** The list of people (or channels) a composer offers for the "@" (or "#") being typed. */
export function MentionSuggestions({ candidates, active, onChoose, prefix = "@" }: MentionSuggestionsProps) {
  if (candidates.length === 0) return null;
  return (
    <div
      role="listbox"
      aria-label={prefix === "#" ? "Channels to reference" : "Members to mention"}
      data-component="MentionSuggestions"
      className="rounded-lg border border-[var(--color-border-default)] bg-[var(--color-surface-floating)] p-1 shadow-lg"
    >
      {candidates.map((candidate, i) => (
        <button
          key={candidate.userId}
          type="button"
          role="option"
          aria-selected={i === active}
          data-handle={candidate.handle}
          data-affordance-id={`mention-suggestion.${candidate.handle}`}
          data-affordance-action="select"
          className={`flex w-full items-center gap-2 rounded px-2 py-1 text-left ${i === active ? "bg-[var(--color-surface-sunken)]" : ""}`}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(candidate)}
        >
          {prefix === "#" ? (
            <span aria-hidden>#</span>
          ) : candidate.avatarUrl ? (
            <img src={candidate.avatarUrl} alt="" className="h-5 w-5 rounded-full" />
          ) : (
            <span aria-hidden className="h-5 w-5 rounded-full bg-[var(--color-surface-sunken)]" />
          )}
          <span>{candidate.displayName}</span>
          <span className="type-label-sm opacity-70">
            {prefix}
            {candidate.handle}
          </span>
        </button>
      ))}
    </div>
  );
}
