import { autoUpdate, flip, offset, shift, useFloating } from "@floating-ui/react-dom";
import { cloneElement, useEffect, useId, useRef, useState, type ReactElement } from "react";
import { createPortal } from "react-dom";

const TONES = {
  inverse: "bg-(--color-surface-inverse) text-(--color-text-inverse)",
  glass: "bg-(--ed-glass-fill) text-(--color-text-primary) backdrop-blur-md border border-(--ed-glass-rim)",
  surface: "bg-(--color-surface-floating) text-(--color-text-primary) border border-(--color-border-subtle)",
};

export const TOOLTIP_DELAY_MS = 300;

export interface TooltipProps {
  content: string;
  side?: "top" | "bottom";
  tone?: keyof typeof TONES;
  children: ReactElement<Record<string, unknown>>;
}

/** A hint shown on hover or keyboard focus after 300 ms, flipped and shifted to stay on screen. */
export function Tooltip({ content, side = "top", tone = "inverse", children }: TooltipProps) {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const id = useId();
  const { refs, floatingStyles } = useFloating({
    placement: side,
    open,
    middleware: [offset(6), flip(), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), TOOLTIP_DELAY_MS);
  };
  const hide = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };
  const trigger = cloneElement(children, {
    ref: refs.setReference,
    "aria-describedby": open ? id : undefined,
    onMouseEnter: show,
    onMouseLeave: hide,
    onFocus: (e: FocusEvent) => {
      if ((e.target as HTMLElement).matches?.(":focus-visible")) show();
    },
    onBlur: hide,
  });
  return (
    <>
      {trigger}
      {open &&
        createPortal(
          <div
            ref={refs.setFloating}
            id={id}
            role="tooltip"
            data-component="Tooltip"
            style={floatingStyles}
            className={`type-body-xs pointer-events-none z-[90] max-w-[250px] animate-[fade-in_150ms_ease-out] rounded-md px-2 py-1 shadow-md ${TONES[tone]}`}
          >
            {content}
          </div>,
          document.body,
        )}
    </>
  );
}
