import { cn } from "../lib/shared/cn";

const SIZES = { sm: 14, md: 20, lg: 32 } as const;

/** A turning ring, named "Loading" for assistive technology unless told otherwise. */
export function Spinner({
  size = "md",
  label = "Loading",
  className,
}: {
  size?: keyof typeof SIZES;
  label?: string;
  className?: string;
}) {
  const px = SIZES[size];
  return (
    <span role="status" aria-label={label} data-component="Spinner" className={cn("inline-flex", className)}>
      <svg width={px} height={px} viewBox="0 0 24 24" className="animate-spin motion-reduce:animate-none" aria-hidden>
        <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" strokeOpacity="0.2" strokeWidth="3" />
        <path d="M21 12a9 9 0 0 0-9-9" fill="none" stroke="currentColor" strokeWidth="3" strokeLinecap="round" />
      </svg>
    </span>
  );
}
