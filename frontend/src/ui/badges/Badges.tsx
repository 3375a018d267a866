import { cn } from "../../lib/shared/cn";
import { badgeText } from "./count-text";

export function UnreadBadge({ count, label, className }: { count: number; label?: string; className?: string }) {
  const text = badgeText(count);
  if (!text) return null;
  return (
    <span
      data-component="UnreadBadge"
      aria-label={label ?? `${text} unread`}
      className={cn(
        "type-chip-xs inline-flex h-4 min-w-4 items-center justify-center rounded-full bg-(--color-red-500) px-1 text-white",
        className,
      )}
    >
      {text}
    </span>
  );
}

export function EdCountPill({ count, className }: { count: number; className?: string }) {
  const text = badgeText(count);
  if (!text) return null;
  return (
    <span
      data-component="EdCountPill"
      className={cn(
        "type-ed-pill-sm inline-flex h-5 min-w-5 items-center justify-center rounded-full bg-(--ed-ink) px-1.5 text-(--ed-cream)",
        className,
      )}
    >
      {text}
    </span>
  );
}

export function AttentionDot({ label, className }: { label: string; className?: string }) {
  return (
    <span
      data-component="AttentionDot"
      role="img"
      aria-label={label}
      className={cn("inline-block size-2 rounded-full bg-(--color-red-500)", className)}
    />
  );
}

export function PresenceDot({ className }: { className?: string }) {
  return (
    <span
      data-component="PresenceDot"
      role="img"
      aria-label="Active now"
      className={cn("inline-block size-2 rounded-full bg-(--color-green-500)", className)}
    />
  );
}
