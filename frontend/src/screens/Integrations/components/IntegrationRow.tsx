import type { ReactNode } from "react";
import { Icon } from "../../../ui/icons/Icon";
import { cn } from "../../../lib/shared/cn";

export interface IntegrationRowProps {
  id: string;
  name: string;
  description: string;
  status: string;
  connected: boolean;
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
}

/** One integration: a row that opens its panel in place. */
export function IntegrationRow({
  id,
  name,
  description,
  status,
  connected,
  open,
  onToggle,
  children,
}: IntegrationRowProps) {
  const panelId = `integration-panel-${id}`;
  return (
    <li
      data-component="IntegrationRow"
      data-row={id}
      data-connected={connected || undefined}
      className="border-b border-(--color-border-subtle)"
    >
      <button
        type="button"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={onToggle}
        className="flex w-full items-center gap-3 px-2 py-3 text-left hover:bg-(--color-surface-sunken) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)"
      >
        <span
          aria-hidden
          className="type-label-md flex size-9 shrink-0 items-center justify-center rounded-lg bg-(--color-surface-sunken) text-(--color-text-secondary)"
        >
          {name.slice(0, 1).toUpperCase()}
        </span>
        <span className="min-w-0 flex-1">
          <span className="type-label-md block">{name}</span>
          <span className="type-body-xs block text-(--color-text-secondary)">{description}</span>
        </span>
        <span
          data-status
          className={cn(
            "type-label-sm shrink-0 rounded-full px-2 py-0.5",
            connected
              ? "bg-(--color-state-success-subtle) text-(--color-state-success-strong)"
              : "bg-(--color-surface-sunken) text-(--color-text-secondary)",
          )}
        >
          {status}
        </span>
        <Icon name={open ? "minus" : "plus"} size={16} color="var(--color-icon-secondary)" />
      </button>
      {open && (
        <div id={panelId} role="region" aria-label={name} className="px-2 pb-4">
          {children}
        </div>
      )}
    </li>
  );
}
