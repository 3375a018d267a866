/**
 * The account cards of this build: deleting the account, signing out, and the card of a setting
 * this build does not have yet (it says so rather than drawing controls that do nothing).
 */
import { useState } from "react";
import { apiFetch } from "../../lib/core/api";
import { useSession } from "../../lib/session";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import { Modal } from "../../ui/overlays/Modal";
import SurfaceCard from "../../ui/small/SurfaceCard";

/** The confirmation word, compared trimmed and in capitals. */
export const deleteConfirmed = (typed: string) => typed.trim().toUpperCase() === "DELETE";

export function DeleteAccountCard() {
  const session = useSession();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    if (busy) return;
    setOpen(false);
    setTyped("");
    setError(null);
  };
  const remove = async () => {
    setBusy(true);
    setError(null);
    const answer = await apiFetch("/api/auth/account", { method: "DELETE", redirectOn401: false }).catch(() => null);
    setBusy(false);
    if (answer?.ok) {
      setOpen(false);
      await session.signOut();
      return;
    }
    setError(
      answer?.status === 401
        ? "Your session expired. Sign in again and retry."
        : "We couldn't delete your account. Please try again.",
    );
  };
  return (
    <SurfaceCard title="Delete account" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col items-start gap-3">
        <p className="type-body-sm text-(--color-text-secondary)">
          This removes your account and everything in it. It can't be undone.
        </p>
        <Button variant="secondary" size="sm" onClick={() => setOpen(true)} affordanceId="settings.delete-account">
          Delete account…
        </Button>
      </div>
      <Modal
        open={open}
        onClose={close}
        id="delete-account"
        title="Delete your account?"
        footer={
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={close} disabled={busy}>
              Cancel
            </Button>
            <Button
              variant="danger"
              disabled={!deleteConfirmed(typed) || busy}
              loading={busy}
              onClick={() => void remove()}
              affordanceId="settings.delete-account.confirm"
            >
              {busy ? "Deleting…" : "Delete my account"}
            </Button>
          </div>
        }
      >
        <div className="flex flex-col gap-3">
          <label className="flex flex-col gap-1">
            <span className="type-body-sm">Type DELETE to confirm.</span>
            <TextInput value={typed} onChange={(e) => setTyped(e.target.value)} autoComplete="off" />
          </label>
          {error && (
            <div role="alert" className="type-body-sm">
              <p className="font-medium">Couldn't delete your account</p>
              <p>{error}</p>
            </div>
          )}
        </div>
      </Modal>
    </SurfaceCard>
  );
}

export function SignOutRow() {
  const session = useSession();
  return (
    <div className="flex items-center justify-between gap-3 rounded-lg border border-(--color-card-border) bg-(--color-card-bg) px-5 py-4">
      <h3 className="type-heading-xs">Sign out</h3>
      <Button variant="secondary" size="sm" onClick={() => void session.signOut()} affordanceId="settings.sign-out">
        Sign out
      </Button>
    </div>
  );
}

export function NotBuiltCard({ title }: { title: string }) {
  return (
    <SurfaceCard title={title} collapsible defaultCollapsed minHeight={0}>
      <p className="type-body-sm text-(--color-text-secondary)">This setting is not part of this build yet.</p>
    </SurfaceCard>
  );
}
