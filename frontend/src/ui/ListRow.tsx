import type { ReactNode } from "react";
import { CustomLink } from "./CustomLink";
import { cn } from "../lib/shared/cn";
import { Icon } from "./icons/Icon";

export interface ListRowProps {
  leading?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  meta?: ReactNode;
  caption?: ReactNode;
  /** A trailing element; the texts "›" and "->" become arrow icons. */
  trailing?: ReactNode;
  href?: string;
  onClick?: () => void;
  affordanceId?: string;
  className?: string;
}

function trailingNode(trailing: ReactNode) {
  if (trailing === "›") return <Icon name="caret-right" size={16} color="var(--color-icon-tertiary)" />;
  if (trailing === "->") return <Icon name="arrow-right" size={16} color="var(--color-icon-tertiary)" />;
  return trailing;
}

/** A row of a list: a link, a button when it has an action, or plain. */
export function ListRow({
  leading,
  title,
  subtitle,
  meta,
  caption,
  trailing,
  href,
  onClick,
  affordanceId,
  className,
}: ListRowProps) {
  const body = (
    <>
      {leading && <span className="flex size-6 shrink-0 items-center justify-center">{leading}</span>}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="type-label-md truncate">{title}</span>
        {subtitle && <span className="type-body-sm truncate text-(--color-text-secondary)">{subtitle}</span>}
        {caption && <span className="type-meta-md text-(--color-text-tertiary)">{caption}</span>}
      </span>
      {meta && <span className="type-meta-md text-(--color-text-tertiary)">{meta}</span>}
      {trailingNode(trailing)}
    </>
  );
  const classes = cn(
    "flex min-h-12 w-full items-center gap-3 p-3 text-left",
    (href || onClick) && "hover:bg-(--color-scrim-5) rounded-lg",
    className,
  );
  const data = {
    "data-component": "ListRow",
    "data-affordance-id": affordanceId,
    "data-affordance-action": href || onClick ? "click" : undefined,
  };
  if (href)
    return (
      <CustomLink href={href} className={classes} {...data}>
        {body}
      </CustomLink>
    );
  if (onClick)
    return (
      <button type="button" onClick={onClick} className={classes} {...data}>
        {body}
      </button>
    );
  return (
    <div className={classes} {...data}>
      {body}
    </div>
  );
}
