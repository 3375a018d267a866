import { useState, type ReactNode } from "react";
import { cn } from "../lib/shared/cn";
import { Icon } from "./icons/Icon";
import { Spinner } from "./Spinner";

export type ChipTone = "primary" | "secondary" | "success" | "warning" | "danger" | "info" | "neutral" | "purple";

const TONES: Record<ChipTone, string> = {
  primary: "blue",
  secondary: "stone",
  success: "green",
  warning: "amber",
  danger: "red",
  info: "teal",
  neutral: "zinc",
  purple: "purple",
};

export interface ChipProps {
  label: ReactNode;
  tone?: ChipTone;
  outline?: boolean;
  dot?: boolean;
  icon?: string;
  leading?: ReactNode;
  loading?: boolean;
  onRemove?: () => void;
  removeLabel?: string;
  /** Shows only the icon until hovered or focused, then reveals the label. */
  expandOnHover?: boolean;
  className?: string;
  onClick?: () => void;
}

/** A small label with a tone; optionally removable, or collapsed to its icon until hovered. */
export function Chip({
  label,
  tone = "neutral",
  outline,
  dot,
  icon,
  leading,
  loading,
  onRemove,
  removeLabel,
  expandOnHover,
  className,
  onClick,
}: ChipProps) {
  const [open, setOpen] = useState(false);
  const hue = TONES[tone];
  const style = outline
    ? { color: `var(--color-${hue}-800)`, borderColor: `var(--color-${hue}-300)` }
    : { color: `var(--color-${hue}-800)`, background: `var(--color-${hue}-100)`, borderColor: "transparent" };
  const showLabel = !expandOnHover || open;
  const Root = onClick ? "button" : "span";
  return (
    <Root
      data-component="Chip"
      data-tone={tone}
      type={onClick ? "button" : undefined}
      onClick={onClick}
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={() => setOpen(false)}
      className={cn("type-chip-md inline-flex h-6 items-center gap-1 rounded-full border px-2", className)}
      style={style}
      {...(onClick ? { "data-affordance-action": "click" } : {})}
    >
      {loading ? <Spinner size="sm" /> : leading}
      {dot && <span aria-hidden className="size-1.5 rounded-full bg-current" />}
      {icon && <Icon name={icon} size={12} />}
      {showLabel ? <span>{label}</span> : <span className="sr-only">{label}</span>}
      {onRemove && (
        <button
          type="button"
          aria-label={removeLabel ?? `Remove ${typeof label === "string" ? label : ""}`.trim()}
          data-affordance-action="click"
          className="-mr-1 inline-flex rounded-full p-0.5 hover:bg-(--color-scrim-10)"
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}
        >
          <Icon name="x" size={10} />
        </button>
      )}
    </Root>
  );
}
