import { useMemo, useState } from "react";
import { Chip } from "./Chip";
import { addTag, isLessonTag, normalizeTag } from "../lib/captures/tags";

export const MAX_SUGGESTIONS = 5;

/**
 * Up to five pool tags that match the text, leaving out lesson tags, tags present and the
 * excluded ones (compared in their normalised form).
 */
export function suggestTags(
  pool: readonly string[],
  text: string,
  present: readonly string[],
  excluded: readonly string[] = [],
): string[] {
  const q = text.trim().toLowerCase();
  const taken = new Set([...present, ...excluded].map(normalizeTag));
  return pool
    .filter((t) => !isLessonTag(t) && !taken.has(normalizeTag(t)) && (!q || t.toLowerCase().includes(q)))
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
    const next = addTag(tags, tag);
    setText("");
    if (next !== tags) onChange([...next]);
  };
  return (
    <div data-component="WaypointEditor" className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-1.5">
        {tags
          .filter((t) => !isLessonTag(t))
          .map((t) => (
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
