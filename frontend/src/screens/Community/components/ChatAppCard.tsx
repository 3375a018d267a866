import { useState } from "react";
import { CALL_FAILED, promoteApp } from "../../../lib/apps";
import type { Channel } from "../../../lib/channels";
import { useCommunityRecords } from "../../../lib/communities";
import { useSession } from "../../../lib/session";
import { AppRoom } from "./AppRoom";

interface Props {
  communityId: string;
  app: Channel;
  channels: readonly Channel[];
}

/**
 * An app placed in the group's chat, shown inside the message that hosts it; owners and admins
 * can move it into a channel of its own once a version exists.
 */
export function ChatAppCard({ communityId, app, channels }: Props) {
  const viewerId = useSession().user?.id ?? "";
  const role = useCommunityRecords(
    (s) => s.byId[communityId]?.members?.find((m) => m.user_id === viewerId)?.role ?? null,
  );
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const built = Number((app.content as { active_version?: unknown } | null)?.active_version) > 0;
  const promote = () => {
    setBusy(true);
    setFailed(false);
    promoteApp(communityId, app.id).then(
      () => setBusy(false),
      () => {
        setBusy(false);
        setFailed(true);
      },
    );
  };
  return (
    <section
      data-component="ChatAppCard"
      aria-label={`App ${app.name}`}
      className="my-1 overflow-hidden rounded-xl border border-(--color-border-subtle)"
    >
      <div className="type-label-sm flex flex-wrap items-center gap-2 border-b border-(--color-border-subtle) px-3 py-1.5">
        <span className="text-(--color-text-secondary)">App</span>
        <span>{app.name}</span>
        {built && (role === "owner" || role === "admin") && (
          <button
            type="button"
            className="type-label-sm ml-auto rounded-full border border-(--color-border-default) px-2 py-0.5"
            disabled={busy}
            onClick={promote}
          >
            {busy ? "Making it a channel" : "Make it a channel"}
          </button>
        )}
      </div>
      {failed && (
        <p role="alert" className="type-body-xs px-3 py-1 text-(--color-state-error-strong)">
          {CALL_FAILED}
        </p>
      )}
      <AppRoom communityId={communityId} channel={app} channels={channels} inChat />
    </section>
  );
}
