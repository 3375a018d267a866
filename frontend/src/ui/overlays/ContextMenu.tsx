import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons/Icon";
import { placeAtPoint, placeBesideRow } from "./placement";

export interface MenuItem {
  id: string;
  label: string;
  icon?: string;
  hint?: string;
  checked?: boolean;
  danger?: boolean;
  disabled?: boolean;
  onSelect?: () => void;
  submenu?: MenuItem[];
}

export interface MenuSection {
  id: string;
  label?: string;
  items: MenuItem[];
}

export interface ContextMenuProps {
  /** The point it opens at, in viewport pixels; null when closed. */
  at: { x: number; y: number } | null;
  sections: MenuSection[];
  onClose: () => void;
}

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

/** A menu's items that take focus: its own and those of its groups, in order. */
export function focusables(menu: HTMLElement | null): HTMLElement[] {
  return menu
    ? Array.from(
        menu.querySelectorAll<HTMLElement>(
          ':scope > [role="menuitem"]:not([aria-disabled="true"]), :scope > [role="group"] > [role="menuitem"]:not([aria-disabled="true"])',
        ),
      )
    : [];
}

/** Moves focus to the next (1) or previous (-1) item of a menu, round the ends. */
export function moveFocus(menu: HTMLElement | null, step: 1 | -1) {
  const items = focusables(menu);
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  items[(at + step + items.length) % items.length]!.focus();
}

function ItemRow({
  item,
  onDone,
  onOpenSub,
  openSub,
}: {
  item: MenuItem;
  onDone: () => void;
  onOpenSub: (id: string | null, row: HTMLElement | null, byKey: boolean) => void;
  openSub: string | null;
}) {
  const ref = useRef<HTMLButtonElement>(null);
  return (
    <button
      ref={ref}
      type="button"
      role="menuitem"
      tabIndex={-1}
      aria-disabled={item.disabled || undefined}
      aria-haspopup={item.submenu ? "menu" : undefined}
      aria-expanded={item.submenu ? openSub === item.id : undefined}
      data-affordance-id={`menu.${item.id}`}
      data-affordance-action="click"
      className={`type-body-sm flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left outline-none hover:bg-(--color-scrim-5) focus:bg-(--color-scrim-10) aria-disabled:opacity-40 ${item.danger ? "text-(--color-state-error-default)" : ""}`}
      onMouseEnter={() => onOpenSub(item.submenu ? item.id : null, ref.current, false)}
      onClick={() => {
        if (item.disabled) return;
        if (item.submenu) return onOpenSub(item.id, ref.current, false);
        item.onSelect?.();
        onDone();
      }}
      onKeyDown={(e) => {
        if (e.key === "ArrowRight" && item.submenu) {
          e.preventDefault();
          e.stopPropagation();
          onOpenSub(item.id, ref.current, true);
        }
      }}
    >
      {item.icon && <Icon name={item.icon} size={16} />}
      <span className="flex-1">{item.label}</span>
      {item.hint && <span className="type-meta-md text-(--color-text-tertiary)">{item.hint}</span>}
      {item.checked && <Icon name="check" size={14} />}
      {item.submenu && <Icon name="caret-right" size={12} />}
    </button>
  );
}

const panel =
  "fixed z-[80] min-w-48 rounded-lg border border-(--color-border-subtle) bg-(--color-surface-floating) p-1 text-(--color-text-primary) shadow-lg outline-none";

/** The items of one submenu, beside the row that opened it. */
export function ContextSubmenu({
  items,
  row,
  focusFirst,
  onBack,
  onDone,
}: {
  items: MenuItem[];
  row: HTMLElement;
  focusFirst: boolean;
  onBack: () => void;
  onDone: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const menu = ref.current!;
    setPos(
      placeBesideRow(row.getBoundingClientRect(), { width: menu.offsetWidth, height: menu.offsetHeight }, viewport()),
    );
  }, [row]);
  useEffect(() => {
    if (pos && focusFirst) focusables(ref.current)[0]?.focus();
  }, [pos, focusFirst]);
  return (
    <div
      ref={ref}
      role="menu"
      data-component="ContextSubmenu"
      className={panel}
      style={pos ?? { left: 0, top: 0, visibility: "hidden" }}
      onKeyDown={(e) => {
        if (e.key === "ArrowLeft") {
          e.preventDefault();
          e.stopPropagation();
          onBack();
        } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          e.stopPropagation();
          moveFocus(ref.current, e.key === "ArrowDown" ? 1 : -1);
        }
      }}
    >
      {items.map((item) => (
        <ItemRow key={item.id} item={item} onDone={onDone} onOpenSub={() => {}} openSub={null} />
      ))}
    </div>
  );
}

/** A menu at a point, kept inside the viewport; it closes on outside presses, wheels, resize and blur. */
export function ContextMenu({ at, sections, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const subRef = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const [sub, setSub] = useState<{ id: string; row: HTMLElement; byKey: boolean } | null>(null);

  useLayoutEffect(() => {
    if (!at || !ref.current) return setPos(null);
    const menu = ref.current;
    setPos(placeAtPoint(at.x, at.y, { width: menu.offsetWidth, height: menu.offsetHeight }, viewport()));
  }, [at]);

  useEffect(() => {
    if (!pos) return;
    focusables(ref.current)[0]?.focus();
  }, [pos]);

  useEffect(() => {
    if (!at) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && !!ref.current?.parentElement?.contains(target);
    const outside = (event: Event) => {
      if (!inside(event.target)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        onClose();
      }
    };
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("wheel", outside, true);
    document.addEventListener("touchmove", outside, true);
    document.addEventListener("keydown", key, true);
    window.addEventListener("resize", onClose);
    window.addEventListener("blur", onClose);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("wheel", outside, true);
      document.removeEventListener("touchmove", outside, true);
      document.removeEventListener("keydown", key, true);
      window.removeEventListener("resize", onClose);
      window.removeEventListener("blur", onClose);
    };
  }, [at, onClose]);

  if (!at) return null;
  const openSub = (id: string | null, row: HTMLElement | null, byKey: boolean) =>
    setSub(id && row ? { id, row, byKey } : null);
  const subItems = sub ? sections.flatMap((s) => s.items).find((i) => i.id === sub.id)?.submenu : undefined;
  return createPortal(
    <div data-component="ContextMenuLayer">
      <div
        ref={ref}
        role="menu"
        data-component="ContextMenu"
        className={panel}
        style={pos ?? { left: 0, top: 0, visibility: "hidden" }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            moveFocus(ref.current, e.key === "ArrowDown" ? 1 : -1);
          }
        }}
      >
        {sections.map((section, i) => (
          <div
            key={section.id}
            role="group"
            aria-label={section.label}
            className={i > 0 ? "mt-1 border-t border-(--color-divider-subtle) pt-1" : ""}
          >
            {section.label && (
              <p className="type-label-eyebrow px-2 py-1 text-(--color-text-tertiary)">{section.label}</p>
            )}
            {section.items.map((item) => (
              <ItemRow key={item.id} item={item} onDone={onClose} onOpenSub={openSub} openSub={sub?.id ?? null} />
            ))}
          </div>
        ))}
      </div>
      {sub && subItems && (
        <div ref={subRef}>
          <ContextSubmenu
            key={sub.id}
            items={subItems}
            row={sub.row}
            focusFirst={sub.byKey}
            onDone={onClose}
            onBack={() => {
              const row = sub.row;
              setSub(null);
              row.focus();
            }}
          />
        </div>
      )}
    </div>,
    document.body,
  );
}
