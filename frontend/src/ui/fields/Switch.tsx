import { useId } from "react";
import { ToggleText, useToggle, type ToggleProps } from "./Checkbox";

export function Switch(props: ToggleProps) {
  const id = useId();
  const [value, set] = useToggle(props);
  return (
    <span data-component="Switch" className="inline-flex items-start gap-2">
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={value}
        disabled={props.disabled}
        data-affordance-id={props.affordanceId}
        data-affordance-action="toggle"
        onClick={() => set(!value)}
        className="relative inline-flex h-6 w-10 shrink-0 items-center rounded-full border border-(--color-switch-track-off-border) bg-(--color-switch-track-off) transition-colors aria-checked:border-transparent aria-checked:bg-(--color-button-primary-bg) disabled:opacity-40"
      >
        <span
          aria-hidden
          className="size-4.5 translate-x-0.5 rounded-full bg-white shadow transition-transform"
          style={value ? { transform: "translateX(18px)" } : undefined}
        />
      </button>
      <ToggleText id={id} label={props.label} description={props.description} error={props.error} />
    </span>
  );
}
