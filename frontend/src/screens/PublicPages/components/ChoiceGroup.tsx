/** A labelled set of checkboxes (several answers) or radio buttons (one). */
export function ChoiceGroup({
  legend,
  name,
  options,
  chosen,
  multiple,
  onChange,
}: {
  legend: string;
  name: string;
  options: readonly string[];
  chosen: readonly string[];
  multiple: boolean;
  onChange: (next: string[]) => void;
}) {
  return (
    <fieldset className="pub-field">
      <legend className="pub-legend">{legend}</legend>
      <div className="pub-choices">
        {options.map((option) => (
          <label key={option}>
            <input
              type={multiple ? "checkbox" : "radio"}
              name={name}
              value={option}
              checked={chosen.includes(option)}
              onChange={(e) =>
                onChange(
                  multiple ? (e.target.checked ? [...chosen, option] : chosen.filter((c) => c !== option)) : [option],
                )
              }
            />
            {option}
          </label>
        ))}
      </div>
    </fieldset>
  );
}
