import { useMemo } from "react";
import {
  bodyWithoutLink,
  emojiRuns,
  ownLinkPreview,
  previewedLinkIn,
  previewShows,
  useLinkPreviews,
} from "../../lib/communities";
import { dmEmojiStore, type DmMessage } from "../../lib/dm";
import { LinkPreviewCard } from "../Chat/message/cards/LinkPreviewCard";

/**
 * A message's text as shown: its custom emoji as pictures, and its first link as a preview card
 * (the link's text then left out of the body). The body is text: nothing in it is read as markup.
 */
export function DmBody({ message }: { message: DmMessage }) {
  const dmEmojis = dmEmojiStore((s) => s.emojis);
  const body = message.body ?? "";
  const own = ownLinkPreview(message.link_preview);
  const link = useMemo(() => previewedLinkIn(body), [body]);
  const read = useLinkPreviews((s) => (link ? s.byUrl[link.url] : undefined));
  // The link's text leaves the body only once its card shows, so a failed preview loses nothing.
  const shown = link && previewShows(own ?? read) ? bodyWithoutLink(body, link) : body;
  const runs = useMemo(
    () => emojiRuns(shown, message.custom_emojis, dmEmojis),
    [shown, message.custom_emojis, dmEmojis],
  );
  return (
    <>
      {runs.map((run, i) =>
        "src" in run ? (
          <img
            key={i}
            src={run.src}
            alt={`:${run.name}:`}
            title={`:${run.name}:`}
            data-part="custom-emoji"
            className="inline-block h-5 w-5 align-text-bottom"
          />
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
      {(own || link) && <LinkPreviewCard url={own?.url ?? link!.url} own={own} />}
    </>
  );
}
