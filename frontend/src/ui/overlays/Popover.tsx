import { autoUpdate, flip, offset, shift, useFloating } from "@floating-ui/react-dom";
import { useEffect, useRef, useState, type ReactNode } from "react";

export interface PopoverProps {
  /** The trigger's content; the trigger is a button. */
  trigger: ReactNode;
  triggerLabel?: string;
  /** What the panel is to assistive technology: a menu, or a dialog (the default). */
  popup?: "dialog" | "menu";
  align?: "end" | "start";
  children: ReactNode | ((close: () => void) => ReactNode);
  className?: string;
}

/** A button and a panel below it; a press outside or Escape closes it. */
export function Popover({ trigger, triggerLabel, popup = "dialog", align = "end", children, className }: PopoverProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const { refs, floatingStyles } = useFloating({
    placement: align === "end" ? "bottom-end" : "bottom-start",
    open,
    middleware: [offset(6), flip(), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!root.current?.contains(t) && !panel.current?.contains(t)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        setOpen(false);
        // Escape from inside the panel hands focus back to the button that opened it.
        if (panel.current?.contains(document.activeElement)) button.current?.focus();
      }
    };
    document.addEventListener("pointerdown", press, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("pointerdown", press, true);
      document.removeEventListener("keydown", key, true);
    };
  }, [open]);
  const close = () => setOpen(false);
  return (
    <div ref={root} data-component="Popover" className="relative inline-flex">
      <button
        ref={(el) => {
          button.current = el;
          refs.setReference(el);
        }}
        type="button"
        aria-expanded={open}
        aria-haspopup={popup}
        aria-label={triggerLabel}
        data-affordance-action="click"
        onClick={() => setOpen((o) => !o)}
      >
        {trigger}
      </button>
      {open && (
        <div
          ref={(el) => {
            panel.current = el;
            refs.setFloating(el);
          }}
          style={floatingStyles}
          className={`z-[60] rounded-lg border border-(--color-border-subtle) bg-(--color-surface-floating) p-2 shadow-lg ${className ?? ""}`}
        >
          {typeof children === "function" ? children(close) : children}
        </div>
      )}
    </div>
  );
}
