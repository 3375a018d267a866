import { forwardRef, type InputHTMLAttributes, type ReactNode } from "react";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  /** An icon name or an element before the text. */
  leading?: ReactNode | string;
  trailing?: ReactNode;
  invalid?: boolean;
  affordanceId?: string;
}

export const fieldFrame =
  "flex h-(--input-height,44px) items-center gap-2 rounded-(--input-radius,4px) border bg-(--color-input-bg) px-3 text-(--color-input-text) transition-colors hover:bg-(--color-input-bg-hover) focus-within:border-(--color-input-border-focus)";

/** A one-line text field with optional leading icon and trailing element. */
export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput(
  { leading, trailing, invalid, disabled, className, affordanceId, ...rest },
  ref,
) {
  return (
    <div
      data-component="TextInput"
      data-invalid={invalid || undefined}
      className={cn(
        fieldFrame,
        invalid ? "border-(--color-state-error-default)" : "border-(--color-input-border)",
        disabled && "opacity-50",
        className,
      )}
    >
      {typeof leading === "string" ? <Icon name={leading} size={18} color="var(--color-icon-secondary)" /> : leading}
      <input
        ref={ref}
        disabled={disabled}
        aria-invalid={invalid || undefined}
        data-affordance-id={affordanceId}
        data-affordance-action="input"
        className="type-body-md min-w-0 flex-1 bg-transparent outline-none placeholder:text-(--color-input-placeholder)"
        {...rest}
      />
      {trailing}
    </div>
  );
});
