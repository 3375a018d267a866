import { FOCUS_GROUP_DAYS, SLOTS, slotValue } from "../../../lib/public-pages";

const dayName = (iso: string) =>
  new Date(`${iso}T12:00:00`).toLocaleDateString("en-CA", { weekday: "short", month: "short", day: "numeric" });

/** The thirteen session days by three slots; each ticked cell is one value of `chosen`. */
export function AvailabilityGrid({ chosen, onChange }: { chosen: readonly string[]; onChange: (n: string[]) => void }) {
  return (
    <div className="pub-grid-scroll">
      <table className="pub-grid" data-component="AvailabilityGrid">
        <caption className="pub-legend text-left">When could you come?</caption>
        <thead>
          <tr>
            <th scope="col">Day</th>
            {SLOTS.map((s) => (
              <th key={s} scope="col">
                {s}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {FOCUS_GROUP_DAYS.map((day) => (
            <tr key={day}>
              <th scope="row">{dayName(day)}</th>
              {SLOTS.map((slot) => {
                const value = slotValue(day, slot);
                return (
                  <td key={slot}>
                    <input
                      type="checkbox"
                      aria-label={`${dayName(day)} ${slot}`}
                      checked={chosen.includes(value)}
                      onChange={(e) =>
                        onChange(e.target.checked ? [...chosen, value] : chosen.filter((c) => c !== value))
                      }
                    />
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
