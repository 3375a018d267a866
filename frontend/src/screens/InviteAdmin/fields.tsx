/** Form pieces the invite panels share. */
import { useId } from "react";
import { matchedRuns } from "../../lib/admin/invites";

export const inputClass =
  "type-body-md rounded border border-(--color-input-border) bg-(--color-input-bg) px-3 text-(--color-input-text)";

export { serviceMessage as messageOf } from "../../lib/admin/records";

export function TextField({
  label,
  value,
  onChange,
  ...rest
}: { label: string; value: string; onChange: (v: string) => void } & Omit<
  React.InputHTMLAttributes<HTMLInputElement>,
  "value" | "onChange"
>) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="type-label-sm">
        {label}
      </label>
      <input
        id={id}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className={`${inputClass} h-10`}
        {...rest}
      />
    </div>
  );
}

export interface GroupChoice {
  id: string;
  name: string;
}

export function GroupSelect({
  groups,
  value,
  onChange,
}: {
  groups: GroupChoice[] | null;
  value: string;
  onChange: (v: string) => void;
}) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="type-label-sm">
        Group
      </label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)} className={`${inputClass} h-10`}>
        {groups === null ? (
          <option value="">Loading…</option>
        ) : (
          <>
            <option value="">None</option>
            {groups.map((g) => (
              <option key={g.id} value={g.id}>
                {g.name}
              </option>
            ))}
          </>
        )}
      </select>
    </div>
  );
}

/** A label with the letters that match the query marked. */
export function Matched({ label, query }: { label: string; query: string }) {
  return (
    <span>
      {matchedRuns(label, query).map((run, i) =>
        run.hit ? (
          <mark key={i} className="bg-transparent font-semibold text-inherit underline">
            {run.text}
          </mark>
        ) : (
          run.text
        ),
      )}
    </span>
  );
}
