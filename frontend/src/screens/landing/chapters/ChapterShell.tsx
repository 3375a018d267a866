import type { ReactNode } from "react";

/** A chapter's card: the onboarding progress bar over the chapter's own content. */
export function ChapterShell({ progress, children, label }: { progress: number; children: ReactNode; label: string }) {
  return (
    <section
      data-component="ChapterShell"
      aria-label={label}
      className="flex w-[900px] max-w-full flex-col gap-4 rounded-2xl bg-(--color-surface-floating) p-6 text-(--color-text-primary) shadow-xl"
    >
      <div
        role="progressbar"
        aria-label="Onboarding progress"
        aria-valuenow={progress}
        aria-valuemin={0}
        aria-valuemax={100}
        className="h-1.5 w-full overflow-hidden rounded-full bg-(--color-background-tertiary)"
      >
        <div className="h-full bg-(--color-button-primary-bg)" style={{ width: `${progress}%` }} />
      </div>
      {children}
    </section>
  );
}
