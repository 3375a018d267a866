import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { cn } from "../../lib/shared/cn";

/**
 * A start button that acts only when held for `holdMs`: a bar fills while it is held and the
 * button shrinks a little; letting go or leaving early springs back and starts nothing.
 */
export function HoldButton({
  holdMs,
  disabled,
  onHeld,
  children,
}: {
  holdMs: number;
  disabled?: boolean;
  onHeld: () => void;
  children: string;
}) {
  const [holding, setHolding] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const held = useRef(onHeld);
  held.current = onHeld;

  const release = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setHolding(false);
  };
  const press = () => {
    if (disabled || timer.current !== null) return;
    setHolding(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setHolding(false);
      held.current();
    }, holdMs);
  };
  useEffect(() => release, []);
  useEffect(() => {
    if (disabled) release();
  }, [disabled]);

  const isHoldKey = (event: KeyboardEvent) => event.key === " " || event.key === "Enter";
  return (
    <button
      type="button"
      disabled={disabled}
      data-component="HoldButton"
      data-holding={holding || undefined}
      onPointerDown={(event) => {
        if (event.button === 0) press();
      }}
      onPointerUp={release}
      onPointerLeave={release}
      onPointerCancel={release}
      onKeyDown={(event) => {
        if (!isHoldKey(event)) return;
        event.preventDefault();
        if (!event.repeat) press();
      }}
      onKeyUp={(event) => {
        if (isHoldKey(event)) release();
      }}
      onBlur={release}
      className={cn(
        "type-button-lg relative h-12 overflow-hidden rounded-lg bg-(--color-button-primary-bg) px-6 text-(--color-button-primary-text) transition-transform disabled:opacity-50",
        holding ? "scale-90 duration-[1100ms]" : "duration-[220ms]",
      )}
    >
      <span
        aria-hidden
        className="absolute inset-y-0 left-0 w-full origin-left bg-white/25 transition-transform ease-linear"
        style={{ transform: `scaleX(${holding ? 1 : 0})`, transitionDuration: holding ? `${holdMs}ms` : "220ms" }}
      />
      <span className="relative">{children}</span>
    </button>
  );
}
