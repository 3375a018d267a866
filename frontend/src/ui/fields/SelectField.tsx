import type { SelectHTMLAttributes } from "react";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";
import { fieldFrame } from "./TextInput";

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export interface SelectFieldProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, "children"> {
  options: SelectOption[];
  placeholder?: string;
  invalid?: boolean;
  affordanceId?: string;
}

/** A native select in the field frame, with the kit's caret. */
export function SelectField({ options, placeholder, invalid, className, affordanceId, ...rest }: SelectFieldProps) {
  return (
    <div
      data-component="SelectField"
      className={cn(
        fieldFrame,
        "relative",
        invalid ? "border-(--color-state-error-default)" : "border-(--color-input-border)",
        className,
      )}
    >
      <select
        aria-invalid={invalid || undefined}
        data-affordance-id={affordanceId}
        data-affordance-action="select"
        className="type-body-md h-full min-w-0 flex-1 appearance-none bg-transparent pr-6 outline-none"
        {...rest}
      >
        {placeholder !== undefined && (
          <option value="" disabled>
            {placeholder}
          </option>
        )}
        {options.map((o) => (
          <option key={o.value} value={o.value} disabled={o.disabled}>
            {o.label}
          </option>
        ))}
      </select>
      <Icon name="caret-down" size={14} className="pointer-events-none absolute right-3" />
    </div>
  );
}
