/**
 * The "Invite" sections of a group's settings: invite by handle, make an invite link (copied at
 * once), and the pending invites with their links and "Revoke". The settings tab mounts
 * `GroupInviteSettings` with the group's id.
 */
import { useCallback, useEffect, useState, type FormEvent } from "react";
import {
  addMember,
  createInvite,
  failureMessage,
  inviteUrl,
  listPendingInvites,
  revokeInvite,
  type PendingInvite,
} from "../../lib/communities";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import { COPIED_MS, copyText, useCopy } from "../../ui/markdown/copy";

const linkOf = (token: string) => inviteUrl(window.location.origin, token);

function InviteByHandle({ communityId, onInvited }: { communityId: string; onInvited: () => void }) {
  const [handle, setHandle] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = handle.trim().replace(/^@/, "");
    if (!typed || busy) return;
    setBusy(true);
    setError(null);
    try {
      await addMember(communityId, { handle: typed });
      setHandle("");
      onInvited();
    } catch (e) {
      setError(failureMessage(e, "Failed to invite member."));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form data-part="invite-by-handle" className="flex flex-col gap-2" onSubmit={(e) => void submit(e)}>
      <label htmlFor={`invite-handle-${communityId}`} className="type-label-md">
        Invite by handle
      </label>
      <div className="flex flex-wrap gap-2">
        <TextInput
          id={`invite-handle-${communityId}`}
          className="min-w-0 flex-1"
          value={handle}
          placeholder="@handle"
          autoComplete="off"
          onChange={(e) => setHandle(e.target.value)}
        />
        <Button type="submit" disabled={busy || !handle.trim()}>
          {busy ? "Inviting…" : "Invite"}
        </Button>
      </div>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </form>
  );
}

function CreateInviteLink({ communityId, onCreated }: { communityId: string; onCreated: () => void }) {
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      const invite = await createInvite(communityId);
      onCreated();
      if (!invite.token || !(await copyText(linkOf(invite.token))))
        setError("Failed to copy invite link to clipboard.");
      else setCopied(true);
    } catch (e) {
      setError(failureMessage(e, "Failed to create invite link."));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div data-part="create-invite-link" className="flex flex-col gap-2">
      <Button variant="secondary" disabled={busy} onClick={() => void create()}>
        {copied ? "Copied" : "Create invite link"}
      </Button>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </div>
  );
}

function CopyLink({ link }: { link: string }) {
  const { copied, copy } = useCopy(link);
  return (
    <Button size="sm" variant="ghost" onClick={() => void copy()}>
      {copied ? "Copied" : "Copy"}
    </Button>
  );
}

function PendingRow({
  communityId,
  invite,
  onRevoked,
}: {
  communityId: string;
  invite: PendingInvite;
  onRevoked: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const revoke = async () => {
    setBusy(true);
    setError(null);
    try {
      await revokeInvite(communityId, invite.id);
      onRevoked();
    } catch (e) {
      setError(failureMessage(e, "Failed to revoke invite."));
      setBusy(false);
    }
  };
  const person = invite.invited_user;
  const who = person ? person.display_name || person.username || person.id : null;
  return (
    <li data-part="pending-invite" data-invite-id={invite.id} className="flex flex-col gap-1 py-2">
      <div className="flex flex-wrap items-center gap-2">
        {invite.token ? (
          <>
            <span className="type-body-sm min-w-0 flex-1 break-all">{linkOf(invite.token)}</span>
            <CopyLink link={linkOf(invite.token)} />
          </>
        ) : (
          <span className="type-body-sm min-w-0 flex-1">{who ?? "Someone"}</span>
        )}
        <span className="type-label-sm text-(--color-text-secondary)">{invite.role ?? "member"}</span>
        <Button size="sm" variant="danger" disabled={busy} onClick={() => void revoke()}>
          {busy ? "Revoking…" : "Revoke"}
        </Button>
      </div>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </li>
  );
}

/** The group settings' "Invite" section, for the group's managers. */
export function GroupInviteSettings({ communityId }: { communityId: string }) {
  const [pending, setPending] = useState<PendingInvite[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const reload = useCallback(() => {
    listPendingInvites(communityId).then(
      (list) => {
        setPending(list);
        setLoadError(null);
      },
      (e: unknown) => setLoadError(failureMessage(e, "Failed to load invites.")),
    );
  }, [communityId]);
  useEffect(reload, [reload]);
  return (
    <section
      data-component="GroupInviteSettings"
      aria-labelledby={`invite-${communityId}`}
      className="flex flex-col gap-4"
    >
      <h2 id={`invite-${communityId}`} className="type-heading-xs">
        Invite
      </h2>
      <InviteByHandle communityId={communityId} onInvited={reload} />
      <CreateInviteLink communityId={communityId} onCreated={reload} />
      {loadError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {loadError}
        </p>
      )}
      {pending && pending.length > 0 && (
        <div className="flex flex-col gap-1">
          <h3 className="type-label-md">Pending invites</h3>
          <ul className="divide-y divide-(--color-divider-subtle)">
            {pending.map((invite) => (
              <PendingRow key={invite.id} communityId={communityId} invite={invite} onRevoked={reload} />
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
