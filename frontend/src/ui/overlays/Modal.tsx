import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";
import { useOverlay } from "./overlay-stack";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  /** Names the close button's affordance: "redesign.modal." + id + ".close". */
  id: string;
  title?: ReactNode;
  /** The dialog's name when it shows no title. */
  label?: string;
  icon?: string | ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  placement?: "center" | "bottom";
  /** Full screen on phones. */
  fullScreenOnPhone?: boolean;
  /** Full screen at every width, its content in a column of the usual width. */
  fullScreen?: boolean;
  /** The assistant may act inside it while it is open. */
  reachable?: boolean;
  initialFocus?: RefObject<HTMLElement | null>;
  /** The close button's name (default "Close dialog"). */
  closeLabel?: string;
  className?: string;
}

let reachableOpen = 0;

function useReachableMark(active: boolean) {
  useEffect(() => {
    if (!active) return;
    reachableOpen += 1;
    document.body.setAttribute("data-pelloch-reachable", "");
    return () => {
      reachableOpen -= 1;
      if (reachableOpen === 0) document.body.removeAttribute("data-pelloch-reachable");
    };
  }, [active]);
}

/** Follows the visual viewport (the phone keyboard) for a bottom sheet. */
function useVisualViewport(ref: RefObject<HTMLElement | null>, active: boolean) {
  useEffect(() => {
    const vv = window.visualViewport;
    if (!active || !vv) return;
    const follow = () => {
      if (!ref.current) return;
      ref.current.style.top = `${vv.offsetTop}px`;
      ref.current.style.height = `${vv.height}px`;
    };
    follow();
    vv.addEventListener("resize", follow);
    vv.addEventListener("scroll", follow);
    return () => {
      vv.removeEventListener("resize", follow);
      vv.removeEventListener("scroll", follow);
    };
  }, [ref, active]);
}

export function Modal({
  open,
  onClose,
  id,
  title,
  label,
  icon,
  children,
  footer,
  placement = "center",
  fullScreenOnPhone,
  fullScreen,
  reachable,
  initialFocus,
  closeLabel = "Close dialog",
  className,
}: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  useOverlay(open, onClose, dialog, initialFocus);
  useReachableMark(open && !!reachable);
  useVisualViewport(frame, open && placement === "bottom");
  if (!open) return null;
  return createPortal(
    <div
      ref={frame}
      data-component="Modal"
      className={cn(
        "fixed inset-0 z-50 flex justify-center bg-(--color-scrim-40)",
        placement === "bottom" ? "items-end" : fullScreen ? "items-stretch" : "items-center p-4",
      )}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? `${id}-title` : undefined}
        aria-label={title ? undefined : label}
        tabIndex={-1}
        className={cn(
          "relative flex max-h-full w-full max-w-lg flex-col rounded-2xl bg-(--color-surface-floating) text-(--color-text-primary) shadow-xl outline-none",
          placement === "bottom" && "rounded-b-none",
          fullScreenOnPhone && "max-sm:h-full max-sm:max-w-none max-sm:rounded-none",
          fullScreen && "h-full max-w-none rounded-none",
          className,
        )}
      >
        <div className="flex items-center gap-3 p-5 pb-2">
          {typeof icon === "string" ? <Icon name={icon} size={22} /> : icon}
          {title && (
            <h2 id={`${id}-title`} className="type-heading-sm flex-1">
              {title}
            </h2>
          )}
          <button
            type="button"
            aria-label={closeLabel}
            data-affordance-id={`redesign.modal.${id}.close`}
            data-affordance-action="click"
            className="ml-auto inline-flex rounded-full p-1.5 text-(--color-icon-secondary) hover:bg-(--color-scrim-5)"
            onClick={onClose}
          >
            <Icon name="x" size={18} />
          </button>
        </div>
        <div className={cn("overflow-y-auto px-5 pb-5", fullScreen && "flex-1")}>
          {fullScreen ? <div className="mx-auto w-full max-w-lg">{children}</div> : children}
        </div>
        {footer && (
          <div className="flex justify-end gap-2 border-t border-(--color-divider-subtle) px-5 py-3">{footer}</div>
        )}
      </div>
    </div>,
    document.body,
  );
}
