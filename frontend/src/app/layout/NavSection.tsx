import { useState, type ReactNode } from "react";
import { Link } from "react-router-dom";
import { Icon } from "../../ui/icons/Icon";

/** A collapsible section of a navigation column, with an optional add link in its header. */
export function NavSection({
  title,
  add,
  children,
}: {
  title: string;
  add?: { label: string; to: string };
  children: ReactNode;
}) {
  const [open, setOpen] = useState(true);
  return (
    <section data-component="NavSection" data-section={title} className="mt-3">
      <div className="flex items-center gap-1 px-2">
        <button
          type="button"
          aria-expanded={open}
          data-affordance-id={`nav-section-${title.toLowerCase()}`}
          data-affordance-action="toggle"
          onClick={() => setOpen((v) => !v)}
          className="type-label-md flex flex-1 items-center gap-1 text-left text-(--color-text-secondary)"
        >
          <Icon name={open ? "caret-down" : "caret-right"} size={12} />
          {title}
        </button>
        {add && (
          <Link
            to={add.to}
            aria-label={add.label}
            title={add.label}
            data-affordance-id={`nav-section-${title.toLowerCase()}-add`}
            data-affordance-action="click"
            className="rounded p-1 text-(--color-text-secondary)"
          >
            <Icon name="plus" size={14} />
          </Link>
        )}
      </div>
      {open && <ul className="mt-1">{children}</ul>}
    </section>
  );
}

/** One link row of a navigation column. */
export function NavRow({
  to,
  label,
  active,
  icon,
  affordanceId,
  children,
}: {
  to: string;
  label: string;
  active?: boolean;
  icon?: string;
  affordanceId: string;
  children?: ReactNode;
}) {
  return (
    <li>
      <Link
        to={to}
        aria-current={active ? "page" : undefined}
        data-component="NavRow"
        data-affordance-id={affordanceId}
        data-affordance-action="click"
        className={`flex items-center gap-2 rounded-lg px-2 py-1.5 ${active ? "bg-(--color-button-ghost-pressed)" : ""}`}
      >
        {icon && <Icon name={icon} size={16} />}
        <span className="min-w-0 flex-1 truncate">{label}</span>
        {children}
      </Link>
    </li>
  );
}
