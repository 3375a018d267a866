import { useEffect, useRef, useState } from "react";

/** The moderation reasons a report can give; the chosen label is what the service receives. */
export const REPORT_REASONS = [
  "Spam or scam",
  "Harassment or bullying",
  "Hate speech",
  "Sexual content",
  "Violence or self-harm",
  "Something else",
] as const;

export interface ReportDialogProps {
  /** What is reported: "message", "item", ... */
  noun: string;
  /** Sends the report; a rejection's message is shown (else the generic failure text). */
  onReport(reason: string): Promise<unknown>;
  onClose(): void;
}

/** Reporting a message or item: pick a reason, see it sent. */
export function ReportDialog({ noun, onReport, onClose }: ReportDialogProps) {
  const [sending, setSending] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    dialog.current?.focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const choose = async (reason: string) => {
    if (sending) return;
    setSending(reason);
    setError(null);
    try {
      await onReport(reason);
      setSent(true);
    } catch (failure) {
      const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
      setError(text || "Couldn't send the report. Try again.");
    } finally {
      setSending(null);
    }
  };

  const title = sent ? "Report sent" : `Report this ${noun}`;
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={title}
      data-component="ReportDialog"
      ref={dialog}
      tabIndex={-1}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/30"
    >
      <div className="w-80 rounded-xl bg-[var(--color-surface-floating)] p-4 shadow-xl">
        <h2 className="type-heading-sm mb-2">{title}</h2>
        {sent ? (
          <>
            <p className="type-body-sm mb-3">Thanks. We review every report, usually within 24 hours.</p>
            <button type="button" data-affordance-id="report.done" data-affordance-action="click" onClick={onClose}>
              Done
            </button>
          </>
        ) : (
          <>
            <p className="type-body-sm mb-2">What&apos;s wrong with it?</p>
            <div className="flex flex-col gap-1">
              {REPORT_REASONS.map((reason) => (
                <button
                  key={reason}
                  type="button"
                  disabled={sending !== null}
                  data-affordance-id={`report.reason.${reason}`}
                  data-affordance-action="click"
                  onClick={() => void choose(reason)}
                  className="rounded border px-2 py-1 text-left"
                >
                  {sending === reason ? "Sending…" : reason}
                </button>
              ))}
            </div>
            {error && (
              <p role="alert" className="type-label-sm mt-2">
                {error}
              </p>
            )}
          </>
        )}
      </div>
    </div>
  );
}
