/**
 * "Edit profile": name, handle and bio. Done trims them (and a leading "@" off the handle), checks
 * a changed handle first, sends the change and refreshes the profile.
 */
import { useState } from "react";
import { apiFetch } from "../../../lib/core/api";
import { checkHandle } from "../../../lib/settings/handle";
import { Button } from "../../../ui/Button";
import { TextArea } from "../../../ui/fields/TextArea";
import { TextInput } from "../../../ui/fields/TextInput";
import { Modal } from "../../../ui/overlays/Modal";

export interface EditableProfile {
  display_name?: string | null;
  username?: string | null;
  bio?: string | null;
}

export function ProfileEditModal({
  profile,
  onClose,
  onSaved,
}: {
  profile: EditableProfile;
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const [name, setName] = useState(profile.display_name ?? "");
  const [handle, setHandle] = useState(profile.username ?? "");
  const [bio, setBio] = useState(profile.bio ?? "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const done = async () => {
    const next = { display_name: name.trim(), bio: bio.trim(), username: handle.trim().replace(/^@/, "") };
    setBusy(true);
    setError(null);
    try {
      if (next.username && next.username !== (profile.username ?? "")) {
        const check = await checkHandle(next.username);
        if (!check.available) {
          setError(check.message || "That handle is taken.");
          return;
        }
      }
      const body = next.username ? next : { display_name: next.display_name, bio: next.bio };
      const answer = await apiFetch("/api/user-profile", { method: "PATCH", json: body });
      if (!answer.ok) throw new Error(String(answer.status));
      await onSaved();
      onClose();
    } catch {
      setError("Those changes didn't save. Try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open
      onClose={onClose}
      id="profile-edit"
      title="Edit profile"
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void done()} loading={busy} disabled={busy}>
            Done
          </Button>
        </div>
      }
    >
      <form
        data-component="ProfileEditModal"
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void done();
        }}
      >
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Name</span>
          <TextInput value={name} onChange={(e) => setName(e.target.value)} autoComplete="name" />
        </label>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Handle</span>
          <TextInput value={handle} onChange={(e) => setHandle(e.target.value)} autoComplete="off" spellCheck={false} />
        </label>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Bio</span>
          <TextArea value={bio} rows={3} onChange={(e) => setBio(e.target.value)} />
        </label>
        {error && (
          <p role="alert" className="type-body-sm">
            {error}
          </p>
        )}
      </form>
    </Modal>
  );
}
