import { useState, type ReactNode } from "react";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";

export default function SurfaceCard({
  kicker,
  title,
  action,
  footer,
  feature,
  compact,
  minHeight = 250,
  collapsible,
  defaultCollapsed,
  children,
}: {
  kicker?: ReactNode;
  title?: ReactNode;
  action?: ReactNode;
  footer?: ReactNode;
  feature?: boolean;
  compact?: boolean;
  minHeight?: number;
  collapsible?: boolean;
  defaultCollapsed?: boolean;
  children?: ReactNode;
}) {
  const [collapsed, setCollapsed] = useState(!!defaultCollapsed);
  const heading = collapsible ? (
    <button
      type="button"
      aria-expanded={!collapsed}
      onClick={() => setCollapsed((c) => !c)}
      className="type-heading-xs flex items-center gap-2"
    >
      {title}
      <Icon name="caret-down" size={14} className={cn("transition-transform", collapsed && "-rotate-90")} />
    </button>
  ) : (
    title && <h2 className="type-heading-xs">{title}</h2>
  );
  return (
    <section
      data-component="SurfaceCard"
      data-collapsed={collapsed || undefined}
      className={cn(
        "flex flex-col rounded-lg border border-(--color-card-border) bg-(--color-card-bg)",
        compact ? "gap-3.5 p-4" : "gap-4 p-5",
        feature && "col-span-full",
      )}
      style={{ minHeight: collapsed ? undefined : minHeight }}
    >
      {(kicker || title || action) && (
        <header className="flex items-start justify-between gap-3">
          <div>
            {kicker && <p className="type-kicker text-(--color-text-tertiary)">{kicker}</p>}
            {heading}
          </div>
          {action}
        </header>
      )}
      {!collapsed && <div className="flex-1">{children}</div>}
      {!collapsed && footer && <footer>{footer}</footer>}
    </section>
  );
}
