import { useEffect, useMemo, useRef, useState } from "react";
import { Icon } from "../icons/Icon";
import { countryByIso, searchCountries, type Country } from "./phone-number";

export interface CountrySelectProps {
  value: string;
  onChange: (iso: string) => void;
  disabled?: boolean;
}

/** The flag-and-code button of the phone field with its searchable country list. */
export function CountrySelect({ value, onChange, disabled }: CountrySelectProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const chosen = countryByIso(value);
  const matches = useMemo(() => searchCountries(query), [query]);

  useEffect(() => {
    if (!open) return;
    const press = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        setOpen(false);
      }
    };
    document.addEventListener("pointerdown", press);
    document.addEventListener("keydown", key, true);
    const selected = list.current?.querySelector<HTMLElement>('[aria-selected="true"]');
    selected?.scrollIntoView({ block: "center" });
    return () => {
      document.removeEventListener("pointerdown", press);
      document.removeEventListener("keydown", key, true);
    };
  }, [open]);

  const pick = (country: Country) => {
    onChange(country.iso);
    setOpen(false);
    setQuery("");
  };

  return (
    <div ref={root} data-component="CountrySelect" className="relative">
      <button
        type="button"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={chosen ? `${chosen.name} +${chosen.code}` : "Country"}
        data-affordance-id="auth.phone.country"
        data-affordance-action="click"
        className="type-body-md inline-flex items-center gap-1"
        onClick={() => setOpen((o) => !o)}
      >
        <span aria-hidden>{chosen?.flag}</span>
        <Icon name="caret-down" size={12} />
      </button>
      {open && (
        <div className="absolute top-full left-0 z-50 mt-2 w-72 rounded-lg border border-(--color-border-default) bg-(--color-surface-floating) p-2 shadow-lg">
          <input
            autoFocus
            value={query}
            placeholder="Search for countries"
            aria-label="Search for countries"
            onChange={(e) => setQuery(e.target.value)}
            className="type-body-sm mb-2 w-full rounded-sm border border-(--color-input-border) bg-(--color-input-bg) px-2 py-1.5 outline-none"
          />
          <ul ref={list} role="listbox" className="max-h-64 overflow-y-auto">
            {matches.length === 0 && (
              <li className="type-body-sm p-2 text-(--color-text-tertiary)">No countries match that.</li>
            )}
            {matches.map((c) => (
              <li
                key={c.iso}
                role="option"
                aria-selected={c.iso === value}
                tabIndex={-1}
                className="type-body-sm flex cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 hover:bg-(--color-scrim-5) aria-selected:bg-(--color-scrim-10)"
                onClick={() => pick(c)}
                onKeyDown={(e) => e.key === "Enter" && pick(c)}
              >
                <span aria-hidden>{c.flag}</span>
                <span className="flex-1">{c.name}</span>
                <span className="text-(--color-text-tertiary)">+{c.code}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
