/**
 * Copying a channel into another group the viewer runs, or moving it there: the group is picked
 * from the viewer's groups where they are an owner or an admin.
 */
import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { channels, transferChannel, type Channel } from "../../../lib/channels";
import { communitiesStore, failureMessage, isManager } from "../../../lib/communities";
import { Button } from "../../../ui/Button";
import { SelectField } from "../../../ui/fields/SelectField";
import { Modal } from "../../../ui/overlays/Modal";
import { channelHref } from "./ChannelTools";

export function TransferDialog({
  communityId,
  channel,
  move,
  onClose,
  onDone,
}: {
  communityId: string;
  channel: Channel;
  /** Whether the channel leaves this group; null while the dialog is closed. */
  move: boolean | null;
  onClose(): void;
  onDone(note: string): void;
}) {
  const navigate = useNavigate();
  const groups = communitiesStore.useStore((s) => s.items);
  const targets = groups.filter(
    (g) => g.id !== communityId && g.membership_status !== "invited" && isManager(g.current_user_role as never),
  );
  const [target, setTarget] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const picked = targets.find((g) => g.id === target) ?? targets[0];
  const verb = move ? "Move" : "Copy";
  const close = () => (setError(null), onClose());
  const submit = async () => {
    if (!picked || busy || move === null) return;
    setBusy(true);
    setError(null);
    try {
      const made = await transferChannel(communityId, channel.id, picked.id, move);
      void channels.loadList(communityId, { force: true }).catch(() => {});
      if (move) navigate(channelHref(picked.id, made));
      else onDone(`Copied to ${picked.name ?? "the group"}`);
    } catch (e) {
      setError(failureMessage(e, `Couldn't ${verb.toLowerCase()} #${channel.name}. Try again.`));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open={move !== null}
      onClose={close}
      id="transfer-channel"
      title={`${verb} #${channel.name} to another group`}
      footer={
        <Button onClick={() => void submit()} disabled={!picked || busy}>
          {busy ? (move ? "Moving…" : "Copying…") : `${verb} the channel`}
        </Button>
      }
    >
      {targets.length === 0 ? (
        <p className="type-body-sm">You don't run another group to {verb.toLowerCase()} it to.</p>
      ) : (
        <div className="flex flex-col gap-2">
          <label htmlFor={`transfer-${channel.id}`} className="type-label-md">
            To the group
          </label>
          <SelectField
            id={`transfer-${channel.id}`}
            value={picked?.id ?? ""}
            options={targets.map((g) => ({ value: g.id, label: g.name ?? "Group" }))}
            onChange={(e) => setTarget(e.target.value)}
          />
          <p className="type-body-sm text-(--color-text-secondary)">
            {move ? "Its messages go with it, and it leaves this group." : "Its messages are copied with it."}
          </p>
        </div>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </Modal>
  );
}
