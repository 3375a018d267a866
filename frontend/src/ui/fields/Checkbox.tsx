import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";

export interface ToggleProps {
  checked?: boolean;
  defaultChecked?: boolean;
  onChange?: (checked: boolean) => void;
  label?: ReactNode;
  description?: ReactNode;
  error?: ReactNode;
  disabled?: boolean;
  affordanceId?: string;
}

/** A controlled or uncontrolled boolean, for the checkbox and the switch. */
export function useToggle({ checked, defaultChecked = false, onChange }: ToggleProps) {
  const [own, setOwn] = useState(defaultChecked);
  const value = checked ?? own;
  const set = (next: boolean) => {
    if (checked === undefined) setOwn(next);
    onChange?.(next);
  };
  return [value, set] as const;
}

export function ToggleText({
  id,
  label,
  description,
  error,
}: {
  id: string;
  label?: ReactNode;
  description?: ReactNode;
  error?: ReactNode;
}) {
  if (!label && !description && !error) return null;
  return (
    <span className="flex flex-col">
      {label && (
        <label htmlFor={id} className="type-label-md">
          {label}
        </label>
      )}
      {description && <span className="type-body-sm text-(--color-text-secondary)">{description}</span>}
      {error && (
        <span role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </span>
      )}
    </span>
  );
}

export interface CheckboxProps extends ToggleProps {
  shape?: "square" | "round";
  indeterminate?: boolean;
}

export function Checkbox({ shape = "square", indeterminate, ...props }: CheckboxProps) {
  const id = useId();
  const [value, set] = useToggle(props);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = !!indeterminate;
  }, [indeterminate]);
  return (
    <span data-component="Checkbox" className="inline-flex items-start gap-2">
      <span className="relative inline-flex size-5 shrink-0">
        <input
          ref={ref}
          id={id}
          type="checkbox"
          checked={value}
          disabled={props.disabled}
          aria-invalid={props.error ? true : undefined}
          data-affordance-id={props.affordanceId}
          data-affordance-action="toggle"
          onChange={(e) => set(e.target.checked)}
          className={cn(
            "peer size-5 appearance-none border border-(--color-border-strong) bg-(--color-input-bg) checked:border-(--color-button-primary-bg) checked:bg-(--color-button-primary-bg) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)",
            shape === "round" ? "rounded-full" : "rounded-sm",
          )}
        />
        {(value || indeterminate) && (
          <Icon
            name={indeterminate ? "minus" : "check"}
            size={14}
            weight="bold"
            color="var(--color-button-primary-text)"
            className="pointer-events-none absolute inset-0.75"
          />
        )}
      </span>
      <ToggleText id={id} label={props.label} description={props.description} error={props.error} />
    </span>
  );
}
