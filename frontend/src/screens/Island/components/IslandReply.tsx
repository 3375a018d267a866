import { memo } from "react";
import { PellochThinking } from "../../../ui/figure";
import { streamingBlocks } from "../../../lib/island/blocks";
import { Markdown } from "../../../ui/markdown";
import { useCatchUp } from "../useCatchUp";

const Block = memo(function Block({ text }: { text: string }) {
  return <Markdown variant="chat">{text}</Markdown>;
});

/** The reply being streamed: the thinking figure until text comes, then block by block. */
export function IslandReply({ received }: { received: string }) {
  const shown = useCatchUp(received);
  if (!shown) {
    return (
      <div className="island-message island-assistant" data-component="IslandThinking">
        <PellochThinking size={28} label="Pelloch is thinking" />
      </div>
    );
  }
  return (
    <div className="island-message island-assistant" data-component="IslandReply">
      {streamingBlocks(shown).map((block, i) => (
        <Block key={i} text={block} />
      ))}
    </div>
  );
}

/** A finished message, rendered once. */
export const IslandMessageView = memo(function IslandMessageView({
  role,
  content,
}: {
  role: "user" | "assistant";
  content: string;
}) {
  return (
    <div className={`island-message island-${role}`} data-role={role}>
      {role === "assistant" ? <Markdown variant="chat">{content}</Markdown> : content}
    </div>
  );
});
