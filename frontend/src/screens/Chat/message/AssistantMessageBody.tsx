import { expandReferences, Markdown, RevealingMarkdown, referenceUrlTransform } from "../../../ui/markdown";
import { MESSAGE_COMPONENTS } from "./MessageLink";

/**
 * The text of an assistant message: Markdown with its references (widgets, chips, links) and
 * highlighted code. A reply that arrives while the user watches reveals word by word.
 */
export function AssistantMessageBody({
  text,
  reveal,
  streaming,
}: {
  text: string;
  reveal: boolean;
  streaming: boolean;
}) {
  const expanded = expandReferences(text);
  if (reveal) {
    return (
      <RevealingMarkdown
        text={expanded}
        reveal
        streaming={streaming}
        components={MESSAGE_COMPONENTS}
        urlTransform={referenceUrlTransform}
        highlightCodeBlocks
        codeAffordanceId="pelloch.message.code"
      />
    );
  }
  return (
    <Markdown
      components={MESSAGE_COMPONENTS}
      urlTransform={referenceUrlTransform}
      highlightCodeBlocks
      codeAffordanceId="pelloch.message.code"
    >
      {expanded}
    </Markdown>
  );
}
