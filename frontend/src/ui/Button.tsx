import type { ButtonHTMLAttributes, ReactNode } from "react";
import { CustomLink } from "./CustomLink";
import { cn } from "../lib/shared/cn";
import { Icon } from "./icons/Icon";
import { Spinner } from "./Spinner";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "success" | "borderless" | "link";
export type ButtonSize = "inline" | "xs" | "sm" | "md" | "lg" | "xl";

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** An icon name, or "dot" for a small dot. */
  icon?: string;
  iconSide?: "left" | "right";
  caret?: boolean;
  loading?: boolean;
  href?: string;
  affordanceId?: string;
  affordanceLabel?: string;
  children?: ReactNode;
}

const VARIANTS: Record<ButtonVariant, string> = {
  primary:
    "bg-(--color-button-primary-bg) text-(--color-button-primary-text) hover:bg-(--color-button-primary-hover) active:bg-(--color-button-primary-pressed)",
  secondary:
    "bg-(--color-button-secondary-bg) text-(--color-button-secondary-text) border border-(--color-button-secondary-border) hover:bg-(--color-button-secondary-hover) active:bg-(--color-button-secondary-pressed)",
  ghost:
    "bg-transparent text-(--color-button-ghost-text) hover:bg-(--color-button-ghost-hover) active:bg-(--color-button-ghost-pressed)",
  danger:
    "bg-(--color-button-danger-bg) text-(--color-button-danger-text) hover:bg-(--color-button-danger-hover) active:bg-(--color-button-danger-pressed)",
  success:
    "bg-(--color-button-success-bg) text-(--color-button-success-text) hover:bg-(--color-button-success-hover) active:bg-(--color-button-success-pressed)",
  borderless: "bg-transparent text-(--color-text-primary) hover:text-(--color-text-secondary)",
  link: "bg-transparent text-(--color-text-link) underline-offset-2 hover:underline",
};

const SIZES: Record<ButtonSize, string> = {
  inline: "type-button-sm gap-1 p-0",
  xs: "type-button-sm h-7 gap-1 px-2 rounded-sm",
  sm: "type-button-sm h-8 gap-1.5 px-3 rounded-md",
  md: "type-button-md h-10 gap-2 px-4 rounded-md",
  lg: "type-button-lg h-11 gap-2 px-5 rounded-lg",
  xl: "type-button-lg h-13 gap-2 px-6 rounded-lg",
};

const ICON_PX: Record<ButtonSize, number> = { inline: 14, xs: 14, sm: 16, md: 18, lg: 20, xl: 20 };

/** The kit's button; with `href` it renders as a link that routes in-app paths. */
export function Button({
  variant = "primary",
  size = "md",
  icon,
  iconSide = "right",
  caret,
  loading,
  href,
  affordanceId,
  affordanceLabel,
  className,
  children,
  type = "button",
  disabled,
  ...rest
}: ButtonProps) {
  const px = ICON_PX[size];
  const iconNode =
    icon === "dot" ? (
      <span aria-hidden className="inline-block size-1.5 rounded-full bg-current" />
    ) : icon ? (
      <Icon name={icon} size={px} />
    ) : null;
  const content = (
    <>
      {loading ? <Spinner size="sm" /> : iconSide === "left" && iconNode}
      {children !== undefined && <span>{children}</span>}
      {!loading && iconSide === "right" && iconNode}
      {caret && <Icon name="caret-down" size={px - 2} />}
    </>
  );
  const classes = cn(
    "inline-flex items-center justify-center whitespace-nowrap transition-colors duration-(--duration-quick) focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-(--color-border-focus) disabled:opacity-40 disabled:pointer-events-none",
    VARIANTS[variant],
    SIZES[size],
    className,
  );
  const data = {
    "data-component": "Button",
    "data-variant": variant,
    "data-affordance-id": affordanceId,
    "data-affordance-action": "click",
    "data-affordance-label": affordanceLabel,
  };
  if (href && !disabled) {
    return (
      <CustomLink href={href} className={classes} aria-label={rest["aria-label"]} {...data}>
        {content}
      </CustomLink>
    );
  }
  return (
    <button
      type={type}
      className={classes}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...data}
      {...rest}
    >
      {content}
    </button>
  );
}
