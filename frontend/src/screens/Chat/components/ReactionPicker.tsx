import { useCustomEmojis } from "../custom-emoji";
import { useMemo, useRef, useState } from "react";
import {
  EMOJI_CATALOG,
  EMOJI_CATEGORIES,
  emojiInCategory,
  FREQUENTLY_USED,
  searchEmoji,
  shortcodeOf,
  type CustomEmoji,
} from "../emoji";

export type PickerPurpose = "react" | "insert";

export interface ReactionPickerProps {
  purpose: PickerPurpose;
  onPick(value: string): void;
  /** The custom emojis of the context, and its label ("This group", "Your groups"). */
  custom?: readonly CustomEmoji[];
  customLabel?: string;
  /** Recent reactions (the user's and the group's), for the react purpose. */
  recent?: readonly string[];
}

interface PickerItem {
  value: string;
  /** What the preview line shows after the emoji. */
  name: string;
  picture?: string;
}

interface Section {
  id: string;
  label: string;
  items: PickerItem[];
}

const catalogItem = (emoji: string, keywords: readonly string[]): PickerItem => ({
  value: emoji,
  name: keywords[0] ?? emoji,
});

let names: Map<string, string> | null = null;
/** A listed emoji (recent, frequently used) with its catalogue name, when it has one. */
function listedItem(emoji: string): PickerItem {
  names ??= new Map(EMOJI_CATALOG.map((e) => [e.emoji, e.keywords[0] ?? e.emoji]));
  return { value: emoji, name: names.get(emoji) ?? emoji };
}

/** The emoji picker of reactions and of the composer: search, sections, a preview line. */
export function ReactionPicker({
  purpose,
  onPick,
  custom: givenCustom,
  customLabel: givenLabel,
  recent = [],
}: ReactionPickerProps) {
  // The screen's custom emojis unless the caller gives its own.
  const context = useCustomEmojis();
  const custom = givenCustom ?? context.emojis;
  const customLabel = givenLabel ?? context.label;
  const [query, setQuery] = useState("");
  const [hovered, setHovered] = useState<PickerItem | null>(null);
  const [current, setCurrent] = useState<string | null>(null);
  const body = useRef<HTMLDivElement | null>(null);

  const sections = useMemo<Section[]>(() => {
    const out: Section[] = [];
    if (custom.length > 0)
      out.push({
        id: "custom",
        label: customLabel,
        items: custom.map((c) => ({ value: shortcodeOf(c.name), name: c.name, picture: c.image_url })),
      });
    if (purpose === "react" && recent.length > 0)
      out.push({ id: "recent", label: "Recent", items: recent.map(listedItem) });
    else out.push({ id: "frequent", label: "Frequently used", items: FREQUENTLY_USED.map(listedItem) });
    for (const category of EMOJI_CATEGORIES)
      out.push({
        id: category,
        label: category,
        items: emojiInCategory(category).map((e) => catalogItem(e.emoji, e.keywords)),
      });
    return out;
  }, [custom, customLabel, purpose, recent]);

  const results = useMemo<PickerItem[] | null>(() => {
    if (!query.trim()) return null;
    return searchEmoji(query, custom).map((r) =>
      r.kind === "custom"
        ? { value: shortcodeOf(r.emoji.name), name: r.emoji.name, picture: r.emoji.image_url }
        : catalogItem(r.emoji.emoji, r.emoji.keywords),
    );
  }, [query, custom]);

  const optionName = (item: PickerItem) => `${purpose === "react" ? "React with" : "Insert"} ${item.value}`;
  const button = (item: PickerItem, key: string) => (
    <button
      key={key}
      type="button"
      role="option"
      aria-selected={false}
      aria-label={optionName(item)}
      data-affordance-id={`reaction-picker.${item.value}`}
      data-affordance-action="select"
      onMouseEnter={() => setHovered(item)}
      onFocus={() => setHovered(item)}
      onClick={() => onPick(item.value)}
      className="h-8 w-8 rounded text-xl hover:bg-[var(--color-surface-sunken)]"
    >
      {item.picture ? <img src={item.picture} alt="" className="mx-auto h-6 w-6" /> : item.value}
    </button>
  );

  const followScroll = () => {
    const host = body.current;
    if (!host) return;
    const top = host.getBoundingClientRect().top;
    let shown: string | null = null;
    for (const el of host.querySelectorAll<HTMLElement>("[data-section]")) {
      if (el.getBoundingClientRect().top - top <= 8) shown = el.dataset.section ?? null;
    }
    setCurrent(shown ?? sections[0]?.id ?? null);
  };

  const jump = (id: string) => {
    const el = body.current?.querySelector<HTMLElement>(`[data-section="${CSS.escape(id)}"]`);
    if (el && body.current) body.current.scrollTop = el.offsetTop - body.current.offsetTop;
    setCurrent(id);
  };

  const active = current ?? sections[0]?.id;
  return (
    <div
      data-component="ReactionPicker"
      data-purpose={purpose}
      className="flex w-80 flex-col gap-2 rounded-xl border bg-[var(--color-surface-floating)] p-2 shadow-xl"
    >
      <input
        type="search"
        aria-label="Search emoji"
        placeholder="Search emoji"
        value={query}
        autoFocus
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          const first = results?.[0];
          if (first) onPick(first.value);
        }}
        className="rounded border px-2 py-1"
      />
      {!results && (
        <div role="tablist" aria-label="Emoji sections" className="flex gap-1 overflow-x-auto">
          {sections.map((s) => (
            <button
              key={s.id}
              type="button"
              role="tab"
              aria-selected={s.id === active}
              aria-label={s.label}
              onClick={() => jump(s.id)}
              className={`type-label-sm rounded px-1.5 py-0.5 ${s.id === active ? "bg-[var(--color-surface-sunken)]" : ""}`}
            >
              {s.items[0]?.picture ? (
                <img src={s.items[0].picture} alt="" className="h-4 w-4" />
              ) : (
                (s.items[0]?.value ?? s.label)
              )}
            </button>
          ))}
        </div>
      )}
      <div ref={body} role="listbox" aria-label="Emoji" onScroll={followScroll} className="h-64 overflow-y-auto">
        {results ? (
          results.length > 0 ? (
            <div className="flex flex-wrap">{results.map((item, i) => button(item, `${item.value}-${i}`))}</div>
          ) : (
            <p className="type-body-sm p-2 opacity-70">No emoji for “{query.trim()}”</p>
          )
        ) : (
          sections.map((s) => (
            <section key={s.id} data-section={s.id} aria-label={s.label}>
              <h3 className="type-label-sm sticky top-0 bg-[var(--color-surface-floating)] py-1">{s.label}</h3>
              <div className="flex flex-wrap">{s.items.map((item, i) => button(item, `${s.id}-${i}`))}</div>
            </section>
          ))
        )}
      </div>
      <p data-component="ReactionPickerPreview" className="type-label-sm h-5 opacity-80">
        {hovered
          ? `${hovered.value} ${shortcodeOf(hovered.name)}`
          : purpose === "react"
            ? "Pick a reaction"
            : "Pick an emoji"}
      </p>
    </div>
  );
}
