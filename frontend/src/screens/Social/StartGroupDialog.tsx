import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { createGroup, CREATE_FAILED, INVITE_LATER, type CreatedGroup } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { openDiscordWizard } from "../../lib/discord-import";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";

const field =
  "type-body-sm rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-1.5 text-(--color-text-primary)";

/** Handles typed with or without "@", separated by commas or blanks, each once. */
const handlesOf = (text: string) => [
  ...new Set(
    text
      .split(/[\s,]+/)
      .map((h) => h.replace(/^@/, "").trim())
      .filter(Boolean),
  ),
];

/**
 * "Start a group": a name, what it is for and who to invite, or a server brought over from
 * Discord instead. A new group opens at once; one whose banner or invites did not all go through
 * says so first.
 */
export function StartGroupDialog({ onClose }: { onClose: () => void }) {
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [invite, setInvite] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState<CreatedGroup | null>(null);
  const open = (group: CreatedGroup) => {
    onClose();
    navigate(`/social/${encodePathSegment(group.community.id)}`);
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim() || busy) return;
    setBusy(true);
    setError(null);
    try {
      const people = handlesOf(invite).map((handle) => ({ name: handle, handle }));
      const group = await createGroup({ name: name.trim(), description: description.trim() }, people);
      if (group.bannerError || group.inviteError) setMade(group);
      else open(group);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : CREATE_FAILED);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open onClose={onClose} id="start-group" title="Start a group">
      {made ? (
        <div data-component="StartGroupDialog" className="flex flex-col gap-3">
          <p className="type-body-sm">{made.community.name} is ready.</p>
          {made.bannerError && <p className="type-body-sm">{made.bannerError}</p>}
          {made.inviteError && (
            <p className="type-body-sm">
              {made.inviteError}. {INVITE_LATER}
            </p>
          )}
          <div>
            <Button onClick={() => open(made)}>Open the group</Button>
          </div>
        </div>
      ) : (
        <div data-component="StartGroupDialog" className="flex flex-col gap-4">
          <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-3">
            <label className="type-label-sm flex flex-col gap-1">
              Name
              <input
                value={name}
                maxLength={80}
                required
                autoFocus
                onChange={(e) => setName(e.target.value)}
                className={field}
              />
            </label>
            <label className="type-label-sm flex flex-col gap-1">
              What it's for
              <textarea
                value={description}
                maxLength={500}
                rows={2}
                onChange={(e) => setDescription(e.target.value)}
                className={field}
              />
            </label>
            <label className="type-label-sm flex flex-col gap-1">
              Invite people by handle
              <input
                value={invite}
                placeholder="@ana, @bo"
                onChange={(e) => setInvite(e.target.value)}
                className={field}
              />
            </label>
            {error && (
              <p role="alert" className="type-body-sm text-(--color-state-error-default)">
                {error}
              </p>
            )}
            <div>
              <Button type="submit" disabled={!name.trim() || busy}>
                {busy ? "Creating…" : "Create group"}
              </Button>
            </div>
          </form>
          <div className="flex flex-col gap-1 border-t border-(--color-divider-subtle) pt-3">
            <Button
              variant="secondary"
              aria-describedby="start-group-discord"
              onClick={() => {
                onClose();
                openDiscordWizard({ importId: null, error: null, communityId: null });
              }}
            >
              Import from Discord
            </Button>
            <p id="start-group-discord" className="type-body-xs text-(--color-text-secondary)">
              Bring a server's channels and message history into a new group
            </p>
          </div>
        </div>
      )}
    </Modal>
  );
}
