import { BOOT_PENDING_ATTR } from "../lib/core/readiness";
import { cn } from "../lib/shared/cn";

/** A placeholder shape; it holds the start-up curtain (boot-pending) unless `holdsCurtain` is false. */
export function Skeleton({
  shape = "block",
  lines = 3,
  className,
  holdsCurtain = true,
}: {
  shape?: "text" | "block" | "circle";
  lines?: number;
  className?: string;
  holdsCurtain?: boolean;
}) {
  const pending = holdsCurtain ? { [BOOT_PENDING_ATTR]: "" } : {};
  const bar = "animate-pulse motion-reduce:animate-none bg-(--color-background-tertiary)";
  if (shape === "text") {
    return (
      <div data-component="Skeleton" aria-hidden className={cn("flex flex-col gap-2", className)} {...pending}>
        {Array.from({ length: lines }, (_, i) => (
          <div key={i} className={cn(bar, "h-3 rounded-sm")} style={{ width: i === lines - 1 ? "60%" : "100%" }} />
        ))}
      </div>
    );
  }
  return (
    <div
      data-component="Skeleton"
      aria-hidden
      className={cn(bar, shape === "circle" ? "rounded-full" : "rounded-lg", className)}
      {...pending}
    />
  );
}
