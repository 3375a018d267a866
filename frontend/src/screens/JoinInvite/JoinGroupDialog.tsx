import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import {
  acceptInvite,
  communitiesStore,
  declineInvite,
  failureMessage,
  INVALID_INVITE,
  inviteCountLine,
  loadInvitePreview,
  NO_DESCRIPTION,
  takeInviteFromAddress,
  type InvitePreview,
} from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";
import { Spinner } from "../../ui/Spinner";

type Busy = "accept" | "decline" | null;

/**
 * The confirmation of a personal invite: the group it leads to, "Accept" (join and open it) and
 * "Decline". It stays open while either runs.
 */
export function JoinGroupDialog({ token, onClose }: { token: string; onClose: () => void }) {
  const navigate = useNavigate();
  const [preview, setPreview] = useState<InvitePreview | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    setPreview(null);
    setLoadError(null);
    loadInvitePreview(token).then(
      (found) => alive && setPreview(found),
      (e: unknown) => alive && setLoadError(failureMessage(e, INVALID_INVITE)),
    );
    return () => {
      alive = false;
    };
  }, [token]);

  const close = () => {
    if (busy === null) onClose();
  };
  const accept = async () => {
    if (!preview) return;
    setBusy("accept");
    setError(null);
    try {
      await acceptInvite(token);
    } catch (e) {
      setBusy(null);
      setError(failureMessage(e, "Could not join group."));
      return;
    }
    await communitiesStore.refresh().catch(() => undefined);
    setBusy(null);
    onClose();
    navigate(`/social/${encodePathSegment(preview.id)}`);
  };
  const decline = async () => {
    setBusy("decline");
    setError(null);
    try {
      await declineInvite(token);
    } catch (e) {
      setBusy(null);
      setError(failureMessage(e, "Could not decline invite."));
      return;
    }
    await communitiesStore.refresh().catch(() => undefined);
    setBusy(null);
    onClose();
  };

  return (
    <Modal open onClose={close} id="join-group" title="Join group">
      <div data-component="JoinGroupDialog" data-busy={busy ?? ""} className="flex flex-col gap-3">
        {loadError !== null ? (
          <p role="alert" className="type-body-md">
            {loadError}
          </p>
        ) : preview === null ? (
          <Spinner label="Loading invite" />
        ) : (
          <>
            <h3 className="type-heading-xs">{preview.name}</h3>
            <p className="type-body-sm text-(--color-text-secondary)">{preview.description || NO_DESCRIPTION}</p>
            <p className="type-body-sm text-(--color-text-secondary)">
              {inviteCountLine(preview.memberCount, preview.creator)}
            </p>
            {error && (
              <p role="alert" className="type-body-sm text-(--color-state-error-default)">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Button variant="secondary" disabled={busy !== null} onClick={() => void decline()}>
                {busy === "decline" ? "Declining…" : "Decline"}
              </Button>
              <Button disabled={busy !== null} onClick={() => void accept()}>
                {busy === "accept" ? "Joining…" : "Accept"}
              </Button>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}

/**
 * A personal invite in the address: the token is taken, the address loses it (and the sign-in
 * return's keys, already read by the session) without a new history entry, and the dialog opens.
 */
export function PersonalInviteDialog() {
  const [token, setToken] = useState<string | null>(null);
  const navigate = useNavigate();
  const { search } = useLocation();
  useEffect(() => {
    const found = takeInviteFromAddress(window.location.href);
    if (!found) return;
    setToken(found.token);
    navigate(found.address, { replace: true });
  }, [search, navigate]);
  return token ? <JoinGroupDialog token={token} onClose={() => setToken(null)} /> : null;
}
