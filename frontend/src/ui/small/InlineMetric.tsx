import type { ReactNode } from "react";

export default function InlineMetric({ value, label }: { value: ReactNode; label: ReactNode }) {
  return (
    <span data-component="InlineMetric" className="inline-flex items-baseline gap-1">
      <span className="type-label-lg">{value}</span>
      <span className="type-meta-md text-(--color-text-tertiary)">{label}</span>
    </span>
  );
}
