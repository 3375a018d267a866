import { useEffect, useId, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { TextInput } from "./TextInput";

export interface Place {
  city: string;
  region?: string | null;
  country?: string | null;
  label?: string;
}

export interface CityFieldProps {
  value: string;
  onChange: (text: string) => void;
  onPick: (place: Place) => void;
  onSubmit?: () => void;
}

const placeText = (p: Place) => p.label ?? [p.city, p.region, p.country].filter(Boolean).join(", ");

/** A combobox over the service's place search; choosing a place stops searching until the text changes. */
export function CityField({ value, onChange, onPick, onSubmit }: CityFieldProps) {
  const [places, setPlaces] = useState<Place[]>([]);
  const [searching, setSearching] = useState(false);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const picked = useRef<string | null>(null);
  const listId = useId();
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => {
    const q = value.trim();
    if (!q || picked.current === value) return;
    let alive = true;
    setSearching(true);
    const timer = setTimeout(() => {
      apiJson<Place[] | { results?: Place[] }>(`/api/user-profile/location/cities?${new URLSearchParams({ q })}`)
        .then((answer) => {
          if (!alive) return;
          setPlaces(Array.isArray(answer) ? answer : (answer?.results ?? []));
          setActive(-1);
        })
        .catch(() => alive && setPlaces([]))
        .finally(() => alive && setSearching(false));
    }, 200);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [value]);

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const pick = (place: Place) => {
    const text = placeText(place);
    picked.current = text;
    onChange(text);
    onPick(place);
    setOpen(false);
  };

  const shown = open && value.trim() !== "" && picked.current !== value;
  return (
    <div data-component="CityField" className="relative">
      <TextInput
        role="combobox"
        aria-label="Town or city"
        placeholder="Town or city"
        aria-expanded={shown}
        aria-controls={listId}
        aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined}
        value={value}
        leading="map-pin"
        onFocus={() => setOpen(true)}
        onBlur={() => {
          closeTimer.current = setTimeout(() => setOpen(false), 120);
        }}
        onChange={(e) => {
          picked.current = null;
          setOpen(true);
          onChange(e.target.value);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setActive((a) => Math.min(a + 1, places.length - 1));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setActive((a) => Math.max(a - 1, 0));
          } else if (e.key === "Enter") {
            e.preventDefault();
            if (shown && active >= 0 && places[active]) pick(places[active]);
            else onSubmit?.();
          } else if (e.key === "Escape") {
            setOpen(false);
          }
        }}
      />
      {shown && (
        <div
          id={listId}
          role="listbox"
          className="absolute top-full right-0 left-0 z-40 mt-1 rounded-lg border border-(--color-border-default) bg-(--color-surface-floating) p-1 shadow-lg"
        >
          {searching ? (
            <p className="type-body-sm p-2 text-(--color-text-tertiary)">Searching…</p>
          ) : places.length === 0 ? (
            <p className="type-body-sm p-2 text-(--color-text-tertiary)">No matches for that. Try a nearby town.</p>
          ) : (
            <>
              <p className="type-label-eyebrow p-2 text-(--color-text-tertiary)">Matching places</p>
              {places.map((p, i) => (
                <div
                  key={`${placeText(p)}-${i}`}
                  id={`${listId}-${i}`}
                  role="option"
                  aria-selected={i === active}
                  className="type-body-sm cursor-pointer rounded-sm px-2 py-1.5 aria-selected:bg-(--color-scrim-10) hover:bg-(--color-scrim-5)"
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => pick(p)}
                >
                  {placeText(p)}
                </div>
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}
