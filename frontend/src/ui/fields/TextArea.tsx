import { forwardRef, useImperativeHandle, useRef, type TextareaHTMLAttributes } from "react";
import { cn } from "../../lib/shared/cn";
import { useAutoGrow } from "./auto-grow";

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  invalid?: boolean;
  /** Grows with its content up to 10rem, without a resize handle. */
  autoGrow?: boolean;
  affordanceId?: string;
}

const MAX_GROW_PX = 160;

export const TextArea = forwardRef<HTMLTextAreaElement, TextAreaProps>(function TextArea(
  { invalid, autoGrow, className, affordanceId, value, ...rest },
  ref,
) {
  const inner = useRef<HTMLTextAreaElement>(null);
  useImperativeHandle(ref, () => inner.current!);
  useAutoGrow(inner, autoGrow ? String(value ?? "") : "", autoGrow ? MAX_GROW_PX : undefined);
  return (
    <textarea
      ref={inner}
      value={value}
      data-component="TextArea"
      aria-invalid={invalid || undefined}
      data-affordance-id={affordanceId}
      data-affordance-action="input"
      className={cn(
        "type-body-md w-full rounded-(--input-radius,4px) border bg-(--color-input-bg) p-3 text-(--color-input-text) outline-none placeholder:text-(--color-input-placeholder) focus:border-(--color-input-border-focus)",
        invalid ? "border-(--color-state-error-default)" : "border-(--color-input-border)",
        autoGrow && "max-h-40 resize-none overflow-y-auto",
        className,
      )}
      {...rest}
    />
  );
});
