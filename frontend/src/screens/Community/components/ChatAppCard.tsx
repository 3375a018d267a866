import type { Channel } from "../../../lib/channels";
import { AppRoom } from "./AppRoom";

interface Props {
  communityId: string;
  app: Channel;
  channels: readonly Channel[];
}

/** An app placed in the group's chat, shown inside the message that hosts it. */
export function ChatAppCard({ communityId, app, channels }: Props) {
  return (
    <section
      data-component="ChatAppCard"
      aria-label={`App ${app.name}`}
      className="my-1 overflow-hidden rounded-xl border border-(--color-border-subtle)"
    >
      <p className="type-label-sm flex gap-2 border-b border-(--color-border-subtle) px-3 py-1.5">
        <span className="text-(--color-text-secondary)">App</span>
        <span>{app.name}</span>
      </p>
      <AppRoom communityId={communityId} channel={app} channels={channels} inChat />
    </section>
  );
}
