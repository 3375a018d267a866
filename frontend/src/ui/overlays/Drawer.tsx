import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons/Icon";
import { useOverlay } from "./overlay-stack";

export interface DrawerProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  eyebrow?: ReactNode;
  leading?: ReactNode | string;
  footer?: ReactNode;
  side?: "right" | "left";
  children?: ReactNode;
}

/** A side sheet; Escape and the backdrop close it. */
export default function Drawer({
  open,
  onClose,
  title,
  eyebrow,
  leading,
  footer,
  side = "right",
  children,
}: DrawerProps) {
  const panel = useRef<HTMLDivElement>(null);
  useOverlay(open, onClose, panel);
  if (!open) return null;
  return createPortal(
    <div
      data-component="Drawer"
      className="fixed inset-0 z-50 bg-(--color-scrim-40)"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        className={`absolute top-0 bottom-0 flex w-full max-w-md flex-col bg-(--color-surface-floating) shadow-xl outline-none ${side === "right" ? "right-0" : "left-0"}`}
      >
        <header className="flex items-start gap-3 p-5">
          {typeof leading === "string" ? <Icon name={leading} size={22} /> : leading}
          <div className="flex-1">
            {eyebrow && <p className="type-label-eyebrow text-(--color-text-tertiary)">{eyebrow}</p>}
            <h2 className="type-heading-sm">{title}</h2>
          </div>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="inline-flex rounded-full p-1.5 hover:bg-(--color-scrim-5)"
          >
            <Icon name="x" size={18} />
          </button>
        </header>
        <div className="flex-1 overflow-y-auto px-5">{children}</div>
        {footer && <footer className="border-t border-(--color-divider-subtle) p-4">{footer}</footer>}
      </div>
    </div>,
    document.body,
  );
}
