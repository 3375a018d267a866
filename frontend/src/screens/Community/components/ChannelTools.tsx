/**
 * What a group's managers do to its channel list: the "Add" dialog (a channel of a kind, public
 * or private, or a section) and each channel's menu (copy its link, edit it, delete it). Every
 * change reloads the list on its own; the service tells the other members over the socket.
 */
import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import {
  ADD_FAILED,
  channelPrefs,
  channels,
  createChannel,
  createSection,
  deleteChannel,
  isMuted,
  MUTE_CHOICES,
  prefsOf,
  SECTION_NAME_MAX,
  setChannelMute,
  setChannelPinned,
  setNotifyLevel,
  stepChannel,
  updateChannel,
  type Channel,
  type ChannelList,
  type NotifyLevel,
} from "../../../lib/channels";
import { failureMessage } from "../../../lib/communities";
import { TransferDialog } from "./TransferDialog";
import { encodePathSegment } from "../../../lib/core/api-path";
import { Button } from "../../../ui/Button";
import { SelectField } from "../../../ui/fields/SelectField";
import { TextInput } from "../../../ui/fields/TextInput";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";
import { Modal } from "../../../ui/overlays/Modal";
import { SegmentedControl } from "../../../ui/SegmentedControl";
import { copyText } from "../../../ui/markdown/copy";

export const channelHref = (communityId: string, channelId: string) =>
  `/social/${encodePathSegment(communityId)}?channel=${encodeURIComponent(channelId)}`;

/** The kinds a member can add; the assistant's feed is made by the assistant alone. */
const KINDS = [
  { value: "text", label: "Text" },
  { value: "canvas", label: "Canvas" },
  { value: "web", label: "Reading" },
];

const reload = (communityId: string) => void channels.loadList(communityId, { force: true }).catch(() => {});

export function AddToChannelList({ communityId }: { communityId: string }) {
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [what, setWhat] = useState<"channel" | "section">("channel");
  const [name, setName] = useState("");
  const [kind, setKind] = useState("text");
  const [visibility, setVisibility] = useState<"public" | "private">("public");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    setOpen(false);
    setName("");
    setError(null);
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = name.trim();
    if (!typed || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (what === "section") {
        await createSection(communityId, typed);
        reload(communityId);
        close();
      } else {
        const made = (await createChannel(communityId, { kind, name: typed, visibility })) as { id?: unknown };
        reload(communityId);
        close();
        if (typeof made?.id === "string") navigate(channelHref(communityId, made.id));
      }
    } catch (e) {
      setError(failureMessage(e, ADD_FAILED));
    } finally {
      setBusy(false);
    }
  };
  const formId = `add-to-channels-${communityId}`;
  return (
    <>
      <Button size="sm" variant="ghost" icon="plus-circle" onClick={() => setOpen(true)}>
        Add a channel or the bookshelf
      </Button>
      <Modal
        open={open}
        onClose={close}
        id="add-channel"
        title="Add"
        footer={
          <Button type="submit" form={formId} disabled={busy || !name.trim()}>
            {what === "section" ? "Add the section" : "Add the channel"}
          </Button>
        }
      >
        <form id={formId} className="flex flex-col gap-3" onSubmit={(e) => void submit(e)}>
          <SegmentedControl
            label="What to add"
            options={[
              { value: "channel", label: "Channel" },
              { value: "section", label: "Section" },
            ]}
            value={what}
            onChange={setWhat}
          />
          {what === "section" ? (
            <>
              <label htmlFor={`${formId}-section`} className="type-label-md">
                Section name
              </label>
              <TextInput
                id={`${formId}-section`}
                value={name}
                maxLength={SECTION_NAME_MAX}
                onChange={(e) => setName(e.target.value)}
              />
              <p className="type-body-sm text-(--color-text-secondary)">
                A heading in the channel list. Drag channels under it.
              </p>
            </>
          ) : (
            <>
              <label htmlFor={`${formId}-name`} className="type-label-md">
                Channel name
              </label>
              <TextInput id={`${formId}-name`} value={name} onChange={(e) => setName(e.target.value)} />
              <label htmlFor={`${formId}-kind`} className="type-label-md">
                Kind
              </label>
              <SelectField
                id={`${formId}-kind`}
                value={kind}
                options={KINDS}
                onChange={(e) => setKind(e.target.value)}
              />
              <SegmentedControl
                label="Who sees it"
                options={[
                  { value: "public", label: "Everyone in the group" },
                  { value: "private", label: "Only people I add" },
                ]}
                value={visibility}
                onChange={setVisibility}
              />
              {visibility === "private" && (
                <p className="type-body-sm text-(--color-text-secondary)">You, and the people you pick</p>
              )}
            </>
          )}
          {error && (
            <p role="alert" className="type-body-sm text-(--color-state-error-default)">
              {error}
            </p>
          )}
        </form>
      </Modal>
    </>
  );
}

const LEVELS: readonly { value: NotifyLevel; label: string }[] = [
  { value: "all", label: "All Messages" },
  { value: "mentions", label: "Only @mentions" },
  { value: "none", label: "Nothing" },
];

/**
 * A channel's menu: for anyone its link, pinning it to the top of its section, muting it and
 * how it notifies (the viewer's own); for the group's managers moving it up or down, copying or
 * moving it to another group, editing and deleting it.
 */
export function ChannelMenu({
  communityId,
  channel,
  manager,
  list,
}: {
  communityId: string;
  channel: Channel;
  manager: boolean;
  list: ChannelList;
}) {
  const navigate = useNavigate();
  const [open, setOpen] = useState<"menu" | "mute" | "notify" | "edit" | "delete" | "copy" | "move" | null>(null);
  const prefs = channelPrefs((s) => prefsOf(s, communityId));
  const pinned = prefs.pinnedIds.includes(channel.id);
  const muted = isMuted(prefs, channel.id, Date.now());
  const level = prefs.notifyLevel[channel.id] ?? "all";
  const up = manager ? stepChannel(list, channel.id, -1) : null;
  const down = manager ? stepChannel(list, channel.id, 1) : null;
  const notifyFailed = () => setNote("Couldn't save that setting. Try again.");
  const arrange = (placement: NonNullable<typeof up>) =>
    void channels.arrange(communityId, placement).catch(() => setNote("Couldn't move the channel. Try again."));
  const [note, setNote] = useState<string | null>(null);
  const [name, setName] = useState(channel.name);
  const [purpose, setPurpose] = useState(channel.purpose);
  const [error, setError] = useState<string | null>(null);
  const copy = async () => {
    const ok = await copyText(new URL(channelHref(communityId, channel.id), window.location.origin).href);
    setNote(ok ? "Link copied" : "Couldn't copy the link");
  };
  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) {
      setError("Give the channel a name.");
      return;
    }
    setError(null);
    try {
      await updateChannel(communityId, channel.id, { name: name.trim(), purpose: purpose.trim() });
      setOpen(null);
    } catch (e) {
      setError(failureMessage(e, ADD_FAILED));
    }
    reload(communityId);
  };
  return (
    <>
      <Button
        size="xs"
        variant="ghost"
        icon="dots-three"
        aria-label={`Options for #${channel.name}`}
        aria-expanded={open === "menu"}
        onClick={() => setOpen(open === "menu" ? null : "menu")}
      />
      {(open === "menu" || open === "mute" || open === "notify") && (
        <div role="group" aria-label={`#${channel.name}`} className="flex flex-col gap-0.5 pl-4">
          {channel.unread_count > 0 && (
            <Button
              size="xs"
              variant="ghost"
              onClick={() =>
                void channels
                  .markChannelRead(communityId, channel.id)
                  .catch(() => setNote("Couldn't mark it read. Try again."))
              }
            >
              Mark As Read
            </Button>
          )}
          <Button size="xs" variant="ghost" onClick={() => setChannelPinned(communityId, channel.id, !pinned)}>
            {pinned ? "Unpin Channel" : "Pin Channel to Top"}
          </Button>
          <Button size="xs" variant="ghost" onClick={() => void copy()}>
            Copy Link
          </Button>
          {muted ? (
            <Button
              size="xs"
              variant="ghost"
              onClick={() => void setChannelMute(communityId, channel.id, undefined).catch(notifyFailed)}
            >
              Unmute Channel
            </Button>
          ) : (
            <Button
              size="xs"
              variant="ghost"
              aria-expanded={open === "mute"}
              onClick={() => setOpen(open === "mute" ? "menu" : "mute")}
            >
              Mute Channel
            </Button>
          )}
          {open === "mute" && (
            <div role="group" aria-label="Mute for" className="flex flex-col gap-0.5 pl-4">
              {MUTE_CHOICES.map((choice) => (
                <Button
                  key={choice.label}
                  size="xs"
                  variant="ghost"
                  onClick={() => {
                    setOpen("menu");
                    void setChannelMute(communityId, channel.id, choice.ms).catch(notifyFailed);
                  }}
                >
                  {choice.label}
                </Button>
              ))}
            </div>
          )}
          <Button
            size="xs"
            variant="ghost"
            aria-expanded={open === "notify"}
            onClick={() => setOpen(open === "notify" ? "menu" : "notify")}
          >
            Notification Settings
          </Button>
          {open === "notify" && (
            <div role="group" aria-label="Notify me of" className="flex flex-col gap-0.5 pl-4">
              {LEVELS.map((l) => (
                <Button
                  key={l.value}
                  size="xs"
                  variant="ghost"
                  aria-pressed={level === l.value}
                  onClick={() => void setNotifyLevel(communityId, channel.id, l.value).catch(notifyFailed)}
                >
                  {l.label}
                </Button>
              ))}
            </div>
          )}
          {manager && (
            <>
              {up && (
                <Button size="xs" variant="ghost" onClick={() => arrange(up)}>
                  Move Channel Up
                </Button>
              )}
              {down && (
                <Button size="xs" variant="ghost" onClick={() => arrange(down)}>
                  Move Channel Down
                </Button>
              )}
              <Button size="xs" variant="ghost" onClick={() => setOpen("copy")}>
                Copy to Another Group
              </Button>
              <Button size="xs" variant="ghost" onClick={() => setOpen("move")}>
                Move to Another Group
              </Button>
              <Button
                size="xs"
                variant="ghost"
                onClick={() => (setName(channel.name), setPurpose(channel.purpose), setOpen("edit"))}
              >
                Edit Channel
              </Button>
              <Button size="xs" variant="ghost" onClick={() => setOpen("delete")}>
                Delete Channel
              </Button>
            </>
          )}
          {note && (
            <span role="status" className="type-body-xs px-2">
              {note}
            </span>
          )}
        </div>
      )}
      <Modal
        open={open === "edit"}
        onClose={() => setOpen(null)}
        id="edit-channel"
        title="Edit Channel"
        footer={
          <Button type="submit" form={`edit-${channel.id}`}>
            Save
          </Button>
        }
      >
        <form id={`edit-${channel.id}`} className="flex flex-col gap-2" onSubmit={(e) => void save(e)}>
          <label htmlFor={`edit-${channel.id}-name`} className="type-label-md">
            Name
          </label>
          <TextInput id={`edit-${channel.id}-name`} value={name} onChange={(e) => setName(e.target.value)} />
          <label htmlFor={`edit-${channel.id}-purpose`} className="type-label-md">
            What it's for
          </label>
          <TextInput id={`edit-${channel.id}-purpose`} value={purpose} onChange={(e) => setPurpose(e.target.value)} />
          {error && (
            <p role="alert" className="type-body-sm text-(--color-state-error-default)">
              {error}
            </p>
          )}
        </form>
      </Modal>
      <TransferDialog
        communityId={communityId}
        channel={channel}
        move={open === "move" ? true : open === "copy" ? false : null}
        onClose={() => setOpen(null)}
        onDone={(text) => (setNote(text), setOpen("menu"))}
      />
      <ConfirmDialog
        open={open === "delete"}
        onClose={() => setOpen(null)}
        id="delete-channel"
        title={`Delete #${channel.name} and everything in it? This can't be undone.`}
        confirmLabel="Delete Channel"
        failureMessage={`Couldn't delete #${channel.name}. Try again.`}
        onConfirm={async () => {
          try {
            await deleteChannel(communityId, channel.id);
          } catch {
            return false;
          }
          reload(communityId);
          navigate(`/social/${encodePathSegment(communityId)}`);
        }}
      />
    </>
  );
}
