/** The label field of every composer panel, with suggestions from the labels already in use. */
import { useId, useMemo, useState } from "react";
import { normaliseLabel, suggestLabels, type LabelUse } from "../../lib/admin/invites";
import { inputClass, Matched } from "./fields";

interface Props {
  value: string;
  onChange: (value: string) => void;
  usage: readonly LabelUse[];
  label?: string;
  required?: boolean;
}

export function InviteLabelInput({ value, onChange, usage, label = "Label", required }: Props) {
  const id = useId();
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const suggestions = useMemo(() => suggestLabels(usage, value), [usage, value]);
  const typed = normaliseLabel(value);
  const sameIndex = typed ? suggestions.findIndex((s) => normaliseLabel(s.label) === typed) : -1;
  const exact = usage.some((u) => u.label === value || normaliseLabel(u.label) === typed);
  const onlyItself = suggestions.length === 1 && suggestions[0]!.label === value;
  const shown = open && (suggestions.length > 0 || (!!value.trim() && !exact)) && !onlyItself;
  const active =
    highlight >= 0 ? highlight : sameIndex >= 0 && suggestions[sameIndex]!.label !== value ? sameIndex : -1;

  const take = (text: string) => {
    onChange(text);
    setOpen(false);
    setHighlight(-1);
  };

  return (
    <div data-component="InviteLabelInput" className="relative flex flex-col gap-1">
      <label htmlFor={id} className="type-label-sm">
        {label}
      </label>
      <input
        id={id}
        value={value}
        maxLength={120}
        required={required}
        placeholder="e.g. brevanto-2"
        role="combobox"
        aria-expanded={shown}
        aria-controls={`${id}-list`}
        aria-autocomplete="list"
        aria-activedescendant={shown && active >= 0 ? `${id}-opt-${active}` : undefined}
        autoComplete="off"
        className={`${inputClass} h-10`}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
          setHighlight(-1);
        }}
        onKeyDown={(e) => {
          if (!shown) return;
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setHighlight(Math.min(suggestions.length - 1, active + 1));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setHighlight(Math.max(-1, active - 1));
          } else if ((e.key === "Enter" || e.key === "Tab") && active >= 0) {
            if (e.key === "Enter") e.preventDefault();
            take(suggestions[active]!.label);
          } else if (e.key === "Escape") {
            e.preventDefault();
            setOpen(false);
          }
        }}
      />
      {shown && (
        <ul
          id={`${id}-list`}
          role="listbox"
          aria-label="Labels in use"
          className="absolute top-full z-10 mt-1 w-full rounded border border-(--color-border-default) bg-(--color-surface-raised) py-1 shadow"
        >
          {suggestions.map((s, i) => (
            <li
              key={s.label}
              id={`${id}-opt-${i}`}
              role="option"
              aria-selected={i === active}
              className={`type-body-sm flex cursor-pointer justify-between gap-2 px-3 py-1 ${i === active ? "bg-(--color-card-bg-hover)" : ""}`}
              onMouseDown={(e) => {
                e.preventDefault();
                take(s.label);
              }}
            >
              <Matched label={s.label} query={value} />
              <span className="text-(--color-text-secondary)">
                {i === sameIndex ? "same label · " : ""}
                {s.count}
              </span>
            </li>
          ))}
          {value.trim() && !exact && (
            <li
              role="option"
              aria-selected={false}
              aria-disabled="true"
              className="type-body-sm px-3 py-1 text-(--color-text-secondary)"
            >
              New label “{value}”
            </li>
          )}
        </ul>
      )}
    </div>
  );
}
