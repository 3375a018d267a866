import { forwardRef, useState, type CSSProperties } from "react";
import { Icon } from "../icons/Icon";
import { TextInput, type TextInputProps } from "./TextInput";

export interface PasswordFieldProps extends Omit<TextInputProps, "type" | "leading"> {
  /** A password of another site (saved sign-ins): kept out of autofill, password managers and session replay. */
  foreign?: boolean;
}

const supportsTextSecurity = () =>
  typeof CSS !== "undefined" &&
  (CSS.supports("-webkit-text-security", "disc") || CSS.supports("text-security", "disc"));

/** A password input with a lock icon and a show/hide button. */
export const PasswordField = forwardRef<HTMLInputElement, PasswordFieldProps>(function PasswordField(
  { foreign, className, style, ...rest },
  ref,
) {
  const [shown, setShown] = useState(false);
  const masked = foreign && supportsTextSecurity();
  const type = shown ? "text" : masked ? "text" : "password";
  const foreignProps = foreign
    ? {
        autoComplete: "off",
        autoCapitalize: "off",
        autoCorrect: "off",
        spellCheck: false,
        "data-1p-ignore": "true",
        "data-lpignore": "true",
        "data-bwignore": "true",
        "data-form-type": "other",
        className: "ph-no-capture",
      }
    : { autoComplete: "current-password" };
  return (
    <TextInput
      ref={ref}
      type={type}
      placeholder="••••••••"
      leading="lock"
      className={className}
      style={masked && !shown ? ({ ...style, WebkitTextSecurity: "disc" } as CSSProperties) : style}
      trailing={
        <button
          type="button"
          aria-label={shown ? "Hide password" : "Show password"}
          data-affordance-action="toggle"
          className="inline-flex text-(--color-icon-secondary) hover:text-(--color-icon-primary)"
          onClick={() => setShown((s) => !s)}
        >
          <Icon name={shown ? "eye-slash" : "eye"} size={18} />
        </button>
      }
      {...foreignProps}
      {...rest}
    />
  );
});
