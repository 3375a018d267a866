import type { ReactNode } from "react";

/** The frame of a thread beside its conversation: the "Thread" heading, its close button and a scrolling body. */
export function ThreadAside({
  component,
  onClose,
  children,
  footer,
}: {
  /** The `data-component` name of the thread's side. */
  component: string;
  onClose(): void;
  children: ReactNode;
  /** What stays under the scrolling body (the composer). */
  footer?: ReactNode;
}) {
  return (
    <aside
      data-component={component}
      aria-label="Thread"
      className="flex min-h-0 w-full flex-col border-l border-(--color-divider-subtle) md:w-80"
    >
      <header className="flex items-center justify-between px-3 py-2">
        <h2 className="type-heading-xs">Thread</h2>
        <button type="button" onClick={onClose} aria-label="Close thread">
          ✕
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto px-3">{children}</div>
      {footer}
    </aside>
  );
}
