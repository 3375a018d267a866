/**
 * What a room does with one message beyond the row's own actions: pinning it (owners and
 * admins), moving it with its thread to another text channel (its sender, owners and admins),
 * and the room's pinned messages.
 */
import { useEffect, useState } from "react";
import { channels, fetchPins, type Channel, type ChannelMessage } from "../../../lib/channels";
import { failureMessage } from "../../../lib/communities";
import { personName } from "../../../lib/dm";
import { Button } from "../../../ui/Button";
import { SelectField } from "../../../ui/fields/SelectField";
import { Modal } from "../../../ui/overlays/Modal";

export const NO_TEXT_CHANNEL = "There's no other text channel to move it to.";
export const MOVE_FAILED = "Couldn't move it. Try again.";

/** The pin and move buttons of a delivered message, by the viewer's role and the message's sender. */
export function MessageExtras({
  message,
  manager,
  viewerId,
  onPin,
  onMove,
}: {
  message: ChannelMessage;
  manager: boolean;
  viewerId: string | null;
  onPin(message: ChannelMessage): void;
  onMove(message: ChannelMessage): void;
}) {
  const mayMove = !message.parent_message_id && (manager || (!!viewerId && message.sender_id === viewerId));
  return (
    <>
      {manager && (
        <button type="button" onClick={() => onPin(message)}>
          {message.pinned ? "Unpin" : "Pin"}
        </button>
      )}
      {mayMove && (
        <button type="button" onClick={() => onMove(message)}>
          Move
        </button>
      )}
    </>
  );
}

/** Moving a message and its thread to another text channel of the group. */
export function MoveMessageDialog({
  communityId,
  placeId,
  message,
  channelList,
  onClose,
}: {
  communityId: string;
  placeId: string;
  message: ChannelMessage | null;
  channelList: readonly Channel[];
  onClose(): void;
}) {
  const targets = channelList.filter((c) => c.kind === "text" && c.id !== placeId);
  const [target, setTarget] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const picked = targets.find((c) => c.id === target) ?? targets[0];
  const close = () => (setError(null), setTarget(""), onClose());
  const submit = async () => {
    if (!message || !picked || busy) return;
    setBusy(true);
    setError(null);
    try {
      await channels.moveTo(communityId, placeId, message.id, picked.id);
      close();
    } catch (e) {
      setError(failureMessage(e, MOVE_FAILED));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open={!!message}
      onClose={close}
      id="move-message"
      title="Move this message"
      footer={
        targets.length > 0 && (
          <Button onClick={() => void submit()} disabled={busy}>
            {busy ? "Moving…" : "Move it"}
          </Button>
        )
      }
    >
      {targets.length === 0 ? (
        <p className="type-body-sm">{NO_TEXT_CHANNEL}</p>
      ) : (
        <div className="flex flex-col gap-2">
          <label htmlFor="move-message-to" className="type-label-md">
            To the channel
          </label>
          <SelectField
            id="move-message-to"
            value={picked?.id ?? ""}
            options={targets.map((c) => ({ value: c.id, label: `#${c.name}` }))}
            onChange={(e) => setTarget(e.target.value)}
          />
          <p className="type-body-sm text-(--color-text-secondary)">Its thread goes with it.</p>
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

/**
 * The room's pinned messages, read when the list opens and again whenever a shown message is
 * pinned or unpinned (`pinnedShown` changes).
 */
export function PinnedMessages({
  communityId,
  placeId,
  pinnedShown,
}: {
  communityId: string;
  placeId: string;
  pinnedShown: string;
}) {
  const [open, setOpen] = useState(false);
  const [pins, setPins] = useState<ChannelMessage[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    fetchPins(communityId, placeId).then(
      (found) => live && (setPins(found), setError(null)),
      (e: unknown) => live && setError(failureMessage(e, "Couldn't load the pinned messages.")),
    );
    return () => {
      live = false;
    };
  }, [open, communityId, placeId, pinnedShown]);
  return (
    <div className="flex flex-col">
      <button
        type="button"
        className="type-body-xs self-start underline"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        Pinned messages
      </button>
      {open && (
        <section aria-label="Pinned messages" data-component="PinnedMessages" className="flex flex-col gap-1 py-1">
          {error && (
            <p role="alert" className="type-body-xs">
              {error}
            </p>
          )}
          {pins?.length === 0 && (
            <p className="type-body-xs text-(--color-text-secondary)">Nothing is pinned here yet.</p>
          )}
          <ul className="flex flex-col gap-1">
            {pins?.map((m) => (
              <li key={m.id} className="type-body-xs">
                <span className="text-(--color-text-secondary)">{m.sender_name || personName(m.sender)}: </span>
                {m.body}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
