import { Component, type ErrorInfo, type ReactNode } from "react";
import { reportError } from "../lib/telemetry/error-reporting";
import { Icon } from "../ui/icons/Icon";

export const STACK_LIMIT = 2_000;

/** Around the whole application: a crash shows a card that can render the children again or reload. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, { error: unknown }> {
  override state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error("unknown rendering error") };
  }

  override componentDidCatch(error: Error, info: ErrorInfo) {
    console.error("[ErrorBoundary] Uncaught rendering error:", error);
    console.error("[ErrorBoundary] Component stack:", info.componentStack);
    reportError(error, { componentStack: (info.componentStack ?? "").slice(0, STACK_LIMIT) });
  }

  override render() {
    if (!this.state.error) return this.props.children;
    return (
      <div className="fixed inset-0 flex items-center justify-center bg-(--color-background-primary) p-6">
        <div
          role="alert"
          data-component="ErrorBoundary"
          className="flex max-w-sm flex-col items-center gap-3 rounded-2xl border border-(--color-card-border) bg-(--color-card-bg) p-8 text-center"
        >
          <Icon name="warning" size={32} color="var(--color-state-warning-default)" />
          <h1 className="type-heading-sm text-(--color-text-primary)">Something went wrong</h1>
          <p className="type-body-sm text-(--color-text-secondary)">
            This page stopped working. Your saved work is safe.
          </p>
          <div className="mt-2 flex gap-2">
            <button
              type="button"
              className="type-button-md rounded-md bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
              onClick={() => this.setState({ error: null })}
            >
              Try again
            </button>
            <button
              type="button"
              className="type-button-md rounded-md border border-(--color-button-secondary-border) px-4 py-2 text-(--color-button-secondary-text)"
              onClick={() => window.location.reload()}
            >
              Reload
            </button>
          </div>
        </div>
      </div>
    );
  }
}
