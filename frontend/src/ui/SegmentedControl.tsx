import { cn } from "../lib/shared/cn";

export interface Segment<T extends string> {
  value: T;
  label: string;
  disabled?: boolean;
  /** Why the option is off, shown as its title. */
  reason?: string;
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  affordancePrefix,
  label,
}: {
  options: Segment<T>[];
  value: T;
  onChange: (value: T) => void;
  affordancePrefix?: string;
  label?: string;
}) {
  return (
    <div
      role="group"
      aria-label={label}
      data-component="SegmentedControl"
      className="inline-flex rounded-lg bg-(--color-background-tertiary) p-0.5"
    >
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={o.value === value}
          disabled={o.disabled}
          title={o.disabled ? o.reason : undefined}
          data-affordance-id={affordancePrefix ? `${affordancePrefix}.${o.value.toLowerCase()}` : undefined}
          data-affordance-action="select"
          onClick={() => onChange(o.value)}
          className={cn(
            "type-control-segment rounded-md px-3 py-1 text-(--color-text-secondary) disabled:opacity-40",
            o.value === value && "bg-(--color-surface-floating) text-(--color-text-primary) shadow-sm",
          )}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
