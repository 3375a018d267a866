import { useEffect, useState, type ReactNode } from "react";
import { Button } from "../Button";
import { Modal } from "./Modal";

export interface ConfirmDialogProps {
  open: boolean;
  onClose: () => void;
  id: string;
  title: ReactNode;
  body?: ReactNode;
  /** Awaited on confirm; false keeps the dialog open with the failure message, as does a throw with its message. */
  onConfirm: () => Promise<boolean | void> | boolean | void;
  confirmLabel?: string;
  busyLabel?: string;
  cancelLabel?: string;
  failureMessage?: string;
  tone?: "danger" | "primary";
}

export function ConfirmDialog({
  open,
  onClose,
  id,
  title,
  body,
  onConfirm,
  confirmLabel = "Confirm",
  busyLabel = "Working…",
  cancelLabel = "Cancel",
  failureMessage = "Something went wrong. Try again.",
  tone = "danger",
}: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) {
      setBusy(false);
      setError(null);
    }
  }, [open]);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer = await onConfirm();
      if (answer === false) {
        setError(failureMessage);
        return;
      }
      onClose();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : failureMessage);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      id={id}
      title={title}
      icon={tone === "danger" ? "trash" : undefined}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy} affordanceId={`confirm.${id}.cancel`}>
            {cancelLabel}
          </Button>
          <Button
            variant={tone === "danger" ? "danger" : "primary"}
            onClick={() => void confirm()}
            disabled={busy}
            affordanceId={`confirm.${id}.confirm`}
          >
            {busy ? busyLabel : confirmLabel}
          </Button>
        </>
      }
    >
      <div data-component="ConfirmDialog">
        {body && <div className="type-body-md text-(--color-text-secondary)">{body}</div>}
        {error && (
          <p role="alert" className="type-body-sm mt-3 text-(--color-state-error-default)">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
