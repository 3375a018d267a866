import { cn } from "../lib/shared/cn";
import { Icon } from "./icons/Icon";

const TONES = {
  primary: "var(--color-button-primary-bg)",
  success: "var(--color-green-500)",
  neutral: "var(--color-zinc-500)",
};
const HEIGHTS = { sm: "h-1", md: "h-2", lg: "h-3" };

export const clampPercent = (value: number) =>
  Number.isFinite(value) ? Math.min(100, Math.max(0, Math.round(value))) : 0;

export function ProgressBar({
  value,
  tone = "primary",
  size = "md",
  label,
  className,
}: {
  value: number;
  tone?: keyof typeof TONES;
  size?: keyof typeof HEIGHTS;
  label?: string;
  className?: string;
}) {
  const pct = clampPercent(value);
  return (
    <div
      role="progressbar"
      aria-valuenow={pct}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-label={label}
      data-component="ProgressBar"
      className={cn("w-full overflow-hidden rounded-full bg-(--color-background-tertiary)", HEIGHTS[size], className)}
    >
      <div
        className="h-full rounded-full transition-[width] duration-(--duration-medium)"
        style={{ width: `${pct}%`, background: TONES[tone] }}
      />
    </div>
  );
}

export function OnboardingProgress({
  value,
  onBack,
  onForward,
}: {
  value: number;
  onBack?: () => void;
  onForward?: () => void;
}) {
  const arrow =
    "inline-flex rounded-full p-1.5 text-(--color-icon-secondary) hover:bg-(--color-scrim-5) disabled:opacity-30";
  return (
    <div data-component="OnboardingProgress" className="flex items-center gap-2">
      <button
        type="button"
        className={arrow}
        aria-label="Back to the previous step"
        disabled={!onBack}
        onClick={onBack}
        data-affordance-action="click"
      >
        <Icon name="arrow-left" size={18} />
      </button>
      <ProgressBar value={value} size="lg" label="Onboarding progress" />
      <button
        type="button"
        className={arrow}
        aria-label="Forward to the next step"
        disabled={!onForward}
        onClick={onForward}
        data-affordance-action="click"
      >
        <Icon name="arrow-right" size={18} />
      </button>
    </div>
  );
}
