import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { dragSelection, rowLabel, SLOT_ROWS, slotKey, weekDays } from "../../lib/onboarding/calendar";
import { cn } from "../../lib/shared/cn";
import { Button } from "../../ui/Button";

export interface AvailabilityGridProps {
  weeks: number;
  selected: ReadonlySet<string>;
  onChange: (next: Set<string>) => void;
  /** Confirmed: the grid reads only. */
  locked: boolean;
}

const ROWS = Array.from({ length: SLOT_ROWS }, (_, row) => row);

function monthLine(days: readonly Date[]): string {
  const month = (d: Date) => d.toLocaleDateString(undefined, { month: "long" });
  const first = days[0]!;
  const last = days[days.length - 1]!;
  const months = month(first) === month(last) ? month(first) : `${month(first)} - ${month(last)}`;
  return `${months} ${last.getFullYear()}`;
}

function zoneName(): string {
  try {
    const part = new Intl.DateTimeFormat(undefined, { timeZoneName: "short" })
      .formatToParts(new Date())
      .find((p) => p.type === "timeZoneName");
    return part?.value ?? "";
  } catch {
    return "";
  }
}

const cellAt = (x: number, y: number) => {
  const cell = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-slot-day]");
  return cell ? { day: Number(cell.dataset.slotDay), row: Number(cell.dataset.slotRow) } : null;
};

/**
 * A week at a time of half-hour slots from 9:00 to 21:30: dragging across them fills the
 * rectangle (or clears it when the drag starts on a filled slot); Enter or Space toggles one.
 */
export function AvailabilityGrid({ weeks, selected, onChange, locked }: AvailabilityGridProps) {
  const [week, setWeek] = useState(0);
  const today = useMemo(() => new Date(), []);
  const days = useMemo(() => weekDays(today, week), [today, week]);
  const drag = useRef<{ from: { day: number; row: number }; base: ReadonlySet<string> } | null>(null);

  useEffect(() => {
    if (week >= weeks) setWeek(Math.max(0, weeks - 1));
  }, [week, weeks]);

  const begin = (event: PointerEvent<HTMLButtonElement>, day: number, row: number) => {
    if (locked || event.button !== 0) return;
    event.preventDefault();
    drag.current = { from: { day, row }, base: selected };
    onChange(dragSelection(selected, days, { day, row }, { day, row }));
  };
  const move = (event: PointerEvent) => {
    const held = drag.current;
    if (!held) return;
    const to = cellAt(event.clientX, event.clientY);
    if (to) onChange(dragSelection(held.base, days, held.from, to));
  };
  const end = () => {
    drag.current = null;
  };
  const toggle = (event: KeyboardEvent<HTMLButtonElement>, day: number, row: number) => {
    if (locked || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    onChange(dragSelection(selected, days, { day, row }, { day, row }));
  };

  return (
    <div data-component="AvailabilityGrid" className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <Button
          variant="ghost"
          size="sm"
          icon="caret-left"
          aria-label="Previous week"
          disabled={week === 0}
          onClick={() => setWeek(week - 1)}
        />
        <p className="type-label-md" aria-live="polite">
          Week {week + 1} of {weeks}
        </p>
        <Button
          variant="ghost"
          size="sm"
          icon="caret-right"
          aria-label="Next week"
          disabled={week >= weeks - 1}
          onClick={() => setWeek(week + 1)}
        />
        <p className="type-body-xs ml-auto text-(--color-text-secondary)">
          {monthLine(days)} · {zoneName()}
        </p>
      </div>
      <div className="overflow-x-auto">
        <table
          className="w-full min-w-[320px] border-separate border-spacing-0.5 select-none"
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={end}
          onPointerLeave={end}
        >
          <thead>
            <tr>
              <th scope="col" className="w-10">
                <span className="sr-only">Time</span>
              </th>
              {days.map((day) => (
                <th key={day.toDateString()} scope="col" className="type-label-sm font-normal">
                  {day.toLocaleDateString(undefined, { weekday: "short" })} {day.getDate()}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {ROWS.map((row) => (
              <tr key={row}>
                <th scope="row" className="type-body-xs h-4 pr-1 text-right align-top font-normal">
                  {row % 2 === 0 ? rowLabel(row) : <span className="sr-only">{rowLabel(row)}</span>}
                </th>
                {days.map((day, d) => {
                  const key = slotKey(day, row);
                  const on = selected.has(key);
                  return (
                    <td key={key} className="p-0">
                      <button
                        type="button"
                        data-slot={key}
                        data-slot-day={d}
                        data-slot-row={row}
                        aria-pressed={on}
                        aria-label={`${day.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" })} ${rowLabel(row)}`}
                        disabled={locked}
                        onPointerDown={(event) => begin(event, d, row)}
                        onKeyDown={(event) => toggle(event, d, row)}
                        className={cn(
                          "block h-4 w-full touch-none rounded-sm",
                          on
                            ? "bg-(--color-button-primary-bg)"
                            : "bg-(--color-background-tertiary) hover:bg-(--color-background-secondary)",
                        )}
                      />
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
