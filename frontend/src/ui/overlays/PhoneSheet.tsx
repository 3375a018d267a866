import { useId, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons/Icon";
import type { MenuItem, MenuSection } from "./ContextMenu";
import { useOverlay } from "./overlay-stack";

/** A bottom sheet for phones, in the overlay stack. */
export function PhoneSheet({
  open,
  onClose,
  title,
  children,
}: {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  children?: ReactNode;
}) {
  const sheet = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useOverlay(open, onClose, sheet);
  if (!open) return null;
  return createPortal(
    <div
      data-component="PhoneSheet"
      className="fixed inset-0 z-50 flex items-end bg-(--color-scrim-40)"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div
        ref={sheet}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        tabIndex={-1}
        className="max-h-[85vh] w-full overflow-y-auto rounded-t-2xl bg-(--color-surface-floating) p-3 pb-6 outline-none"
      >
        <div aria-hidden className="mx-auto mb-3 h-1 w-10 rounded-full bg-(--color-scrim-20)" />
        {title && (
          <h2 id={titleId} className="type-heading-xs mb-2 px-2">
            {title}
          </h2>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

export function PhoneSheetGroup({ label, children }: { label?: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label} className="mb-2 overflow-hidden rounded-xl bg-(--color-surface-raised)">
      {label && <p className="type-label-eyebrow px-3 pt-2 text-(--color-text-tertiary)">{label}</p>}
      {children}
    </div>
  );
}

export function PhoneSheetRow({ item, onChoose }: { item: MenuItem; onChoose: (item: MenuItem) => void }) {
  return (
    <button
      type="button"
      disabled={item.disabled}
      onClick={() => onChoose(item)}
      data-affordance-id={`sheet.${item.id}`}
      data-affordance-action="click"
      className={`type-body-md flex w-full items-center gap-3 px-3 py-3 text-left disabled:opacity-40 ${item.danger ? "text-(--color-state-error-default)" : ""}`}
    >
      {item.icon && <Icon name={item.icon} size={20} />}
      <span className="flex-1">{item.label}</span>
      {item.checked && <Icon name="check" size={16} />}
      {item.submenu && <Icon name="caret-right" size={14} />}
    </button>
  );
}

export function PhoneSheetButton({ children, onClick }: { children: ReactNode; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="type-button-lg mt-2 w-full rounded-xl bg-(--color-surface-raised) py-3"
    >
      {children}
    </button>
  );
}

/** A context menu's sections as a sheet; an item with a submenu replaces the content with it. */
export function PhoneSheetMenu({
  open,
  onClose,
  sections,
}: {
  open: boolean;
  onClose: () => void;
  sections: MenuSection[];
}) {
  const [sub, setSub] = useState<MenuItem | null>(null);
  const close = () => {
    setSub(null);
    onClose();
  };
  const choose = (item: MenuItem) => {
    if (item.submenu) return setSub(item);
    item.onSelect?.();
    close();
  };
  return (
    <PhoneSheet open={open} onClose={close} title={sub?.label}>
      {sub ? (
        <PhoneSheetGroup>
          {sub.submenu!.map((i) => (
            <PhoneSheetRow key={i.id} item={i} onChoose={choose} />
          ))}
        </PhoneSheetGroup>
      ) : (
        sections.map((s) => (
          <PhoneSheetGroup key={s.id} label={s.label}>
            {s.items.map((i) => (
              <PhoneSheetRow key={i.id} item={i} onChoose={choose} />
            ))}
          </PhoneSheetGroup>
        ))
      )}
      <PhoneSheetButton onClick={close}>Cancel</PhoneSheetButton>
    </PhoneSheet>
  );
}
