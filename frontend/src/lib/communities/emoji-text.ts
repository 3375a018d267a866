/**
 * Custom emoji inside message text: ":name:" where the name is one of the known pictures (the
 * message's own list first, then the list of its place) shows the picture; any other ":word:" is
 * text.
 */
import { servicePictureUrl } from "../core/links";

export type EmojiRun = { text: string } | { name: string; src: string };

interface NamedPicture {
  name?: string | null;
  url?: string | null;
  image_url?: string | null;
}

const SHORTCODE = /:([a-z0-9_+-]{2,30}):/g;

export function emojiRuns(text: string, ...lists: readonly (readonly NamedPicture[] | null | undefined)[]): EmojiRun[] {
  const pictures = new Map<string, string>();
  for (const list of lists)
    for (const e of list ?? []) {
      const src = servicePictureUrl(e.url ?? e.image_url);
      if (e.name && src && !pictures.has(e.name)) pictures.set(e.name, src);
    }
  if (pictures.size === 0) return text ? [{ text }] : [];
  const runs: EmojiRun[] = [];
  let from = 0;
  for (const match of text.matchAll(SHORTCODE)) {
    const src = pictures.get(match[1]!);
    if (!src) continue;
    if (match.index > from) runs.push({ text: text.slice(from, match.index) });
    runs.push({ name: match[1]!, src });
    from = match.index + match[0].length;
  }
  if (from < text.length) runs.push({ text: text.slice(from) });
  return runs;
}
