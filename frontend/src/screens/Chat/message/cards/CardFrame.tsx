import type { ReactNode } from "react";

/** The frame every message card shares: a bordered box named by its component. */
export function CardFrame({
  component,
  children,
  className = "",
  ...rest
}: { component: string; children: ReactNode; className?: string } & Record<`data-${string}`, string | undefined>) {
  return (
    <section
      data-component={component}
      {...rest}
      className={`mt-2 flex flex-col gap-1.5 rounded-xl border border-[var(--color-border-default)] p-3 ${className}`}
    >
      {children}
    </section>
  );
}

/** A card's own status or failure line. */
export function CardLine({ children, alert = false }: { children: ReactNode; alert?: boolean }) {
  return (
    <p role={alert ? "alert" : "status"} className="type-label-sm opacity-80">
      {children}
    </p>
  );
}

/** A card whose record could not be loaded: its frame with the failure line alone. */
export function CardUnavailable({ component, children }: { component: string; children: ReactNode }) {
  return (
    <CardFrame component={component}>
      <CardLine alert>{children}</CardLine>
    </CardFrame>
  );
}
