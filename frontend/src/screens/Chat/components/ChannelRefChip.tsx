export interface ChannelRefTarget {
  id: string;
  name: string;
  /** A private channel the viewer is not in. */
  locked?: boolean;
  deleted?: boolean;
}

/** A channel reference inside message text. */
export function ChannelRefChip({
  channel,
  onOpen,
}: {
  channel: ChannelRefTarget | null;
  onOpen?: (id: string) => void;
}) {
  if (!channel)
    return (
      <span data-component="ChannelRefChip" data-state="unknown">
        #channel
      </span>
    );
  if (channel.deleted)
    return (
      <span data-component="ChannelRefChip" data-state="deleted">
        #deleted-channel
      </span>
    );
  if (channel.locked) {
    return (
      <span
        data-component="ChannelRefChip"
        data-state="locked"
        aria-label="A private channel you are not in"
        title="A private channel you are not in"
      >
        <span aria-hidden>🔒</span>
      </span>
    );
  }
  return (
    <button
      type="button"
      data-component="ChannelRefChip"
      data-state="open"
      data-affordance-id={`channel-ref.${channel.id}`}
      data-affordance-action="click"
      onClick={() => onOpen?.(channel.id)}
      className="rounded px-1 font-semibold"
    >
      #{channel.name}
    </button>
  );
}
