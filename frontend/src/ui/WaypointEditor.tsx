import { useMemo, useState } from "react";
import { Chip } from "./Chip";

export const MAX_SUGGESTIONS = 5;

/** Up to five pool tags that match the text, leaving out tags present and the excluded ones. */
export function suggestTags(
  pool: readonly string[],
  text: string,
  present: readonly string[],
  excluded: readonly string[] = [],
): string[] {
  const q = text.trim().toLowerCase();
  const taken = new Set([...present, ...excluded].map((t) => t.toLowerCase()));
  return pool
    .filter((t) => !taken.has(t.toLowerCase()) && (!q || t.toLowerCase().includes(q)))
    .slice(0, MAX_SUGGESTIONS);
}

/** The tags of a bookmark: chips that can be removed, an input that adds on Enter, suggestions. */
export function WaypointEditor({
  tags,
  onChange,
  pool = [],
  excluded = [],
}: {
  tags: string[];
  onChange: (tags: string[]) => void;
  pool?: string[];
  /** Tags never suggested (the lesson tags). */
  excluded?: string[];
}) {
  const [text, setText] = useState("");
  const suggestions = useMemo(() => suggestTags(pool, text, tags, excluded), [pool, text, tags, excluded]);
  const add = (tag: string) => {
    const t = tag.trim();
    if (!t || tags.some((x) => x.toLowerCase() === t.toLowerCase())) return;
    onChange([...tags, t]);
    setText("");
  };
  return (
    <div data-component="WaypointEditor" className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-1.5">
        {tags.map((t) => (
          <Chip
            key={t}
            label={t}
            tone="primary"
            removeLabel={`Remove ${t}`}
            onRemove={() => onChange(tags.filter((x) => x !== t))}
          />
        ))}
      </div>
      <input
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            add(text);
          }
        }}
        placeholder="Add a tag to sort your bookmark then click enter…"
        aria-label="Add a tag"
        data-affordance-id="waypoint.input"
        data-affordance-action="input"
        className="type-body-sm rounded-sm border border-(--color-input-border) bg-(--color-input-bg) px-2 py-1.5 outline-none focus:border-(--color-input-border-focus)"
      />
      {suggestions.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {suggestions.map((s) => (
            <Chip key={s} label={s} outline onClick={() => add(s)} />
          ))}
        </div>
      )}
    </div>
  );
}
