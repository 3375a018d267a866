import { useEffect, useRef, useState } from "react";
import { applyOtpText, isOtpComplete, OTP_LENGTH } from "./otp";

export interface OtpRowProps {
  onComplete: (code: string) => void;
  onChange?: (code: string) => void;
  disabled?: boolean;
  invalid?: boolean;
  /** Changing this key empties the boxes (after a wrong code). */
  resetKey?: unknown;
  affordancePrefix?: string;
}

const EMPTY = Array<string>(OTP_LENGTH).fill("");

/** Six one-digit boxes; the completion fires once, when all six hold digits. */
export function OtpRow({
  onComplete,
  onChange,
  disabled,
  invalid,
  resetKey,
  affordancePrefix = "auth.otp",
}: OtpRowProps) {
  const [boxes, setBoxes] = useState<string[]>(EMPTY);
  const inputs = useRef<Array<HTMLInputElement | null>>([]);
  const completed = useRef(false);

  useEffect(() => {
    setBoxes(EMPTY);
    completed.current = false;
    inputs.current[0]?.focus();
  }, [resetKey]);

  const update = (next: string[], focus: number) => {
    setBoxes(next);
    inputs.current[focus]?.focus();
    const code = next.join("");
    onChange?.(code);
    if (isOtpComplete(next)) {
      if (!completed.current) {
        completed.current = true;
        onComplete(code);
      }
    } else {
      completed.current = false;
    }
  };

  return (
    <div role="group" aria-label="One-time code" data-component="OtpRow" className="flex gap-2">
      {boxes.map((digit, i) => (
        <input
          key={i}
          ref={(el) => {
            inputs.current[i] = el;
          }}
          value={digit}
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={`Digit ${i + 1}`}
          aria-invalid={invalid || undefined}
          disabled={disabled}
          data-affordance-id={`${affordancePrefix}.digit-${i + 1}`}
          data-affordance-action="input"
          className="type-heading-md h-14 w-11 rounded-(--input-radius,4px) border border-(--color-input-border) bg-(--color-input-bg) text-center text-(--color-input-text) outline-none focus:border-(--color-input-border-focus) aria-invalid:border-(--color-state-error-default)"
          onPaste={(event) => {
            event.preventDefault();
            const r = applyOtpText(boxes, i, event.clipboardData.getData("text"), true);
            update(r.boxes, r.focus);
          }}
          onChange={(event) => {
            const r = applyOtpText(boxes, i, event.target.value, false);
            update(r.boxes, r.focus);
          }}
          onKeyDown={(event) => {
            if (event.key === "Backspace" && !boxes[i] && i > 0) {
              event.preventDefault();
              inputs.current[i - 1]?.focus();
            } else if (event.key === "ArrowLeft" && i > 0) {
              inputs.current[i - 1]?.focus();
            } else if (event.key === "ArrowRight" && i < OTP_LENGTH - 1) {
              inputs.current[i + 1]?.focus();
            }
          }}
        />
      ))}
    </div>
  );
}
