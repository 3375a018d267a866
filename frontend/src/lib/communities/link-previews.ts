/**
 * Link previews of messages: the first web address of a message's text outside code (trailing
 * punctuation removed, a host with a dot, not a group link) is previewed, read from the service
 * once per address; a failed read is forgotten, so a later showing asks again. A message that
 * carries its own preview needs no read.
 */
import { blankCode } from "../shared/code-regions";
import { createStore, onResetAllStores } from "../stores/factory";
import { getLinkPreview } from "./client";
import { groupLinkOf, ownOrigins } from "./group-links";
import { readLinkPreview, type LinkPreview } from "./records";

export interface PreviewedLink {
  /** The address to preview ("https://" put before a "www." address). */
  url: string;
  /** The link as written, which the shown body leaves out. */
  written: string;
  /** Where the written link starts in the text. */
  at: number;
}

const LINK = /(?<![\w@/.-])(?:https?:\/\/|www\.)[^\s<>()[\]`"']+/gi;
const TRAILING = /[.,;:!?)'"\]]+$/;

/** The link a message's preview is for, or null. */
export function previewedLinkIn(text: string, origins: readonly string[] = ownOrigins()): PreviewedLink | null {
  for (const match of blankCode(text).matchAll(LINK)) {
    const written = match[0].replace(TRAILING, "");
    const url = /^www\./i.test(written) ? `https://${written}` : written;
    let host: string;
    try {
      host = new URL(url).hostname;
    } catch {
      continue;
    }
    if (!host.includes(".") || host.endsWith(".")) continue;
    if (groupLinkOf(url, origins)) continue;
    return { url, written, at: match.index };
  }
  return null;
}

/** The body as shown under a preview: the link's text taken out, the blanks around it closed. */
export function bodyWithoutLink(body: string, link: PreviewedLink): string {
  const before = body.slice(0, link.at).replace(/[ \t]+$/, "");
  const after = body.slice(link.at + link.written.length).replace(/^[ \t]+/, "");
  if (!before || !after) return (before + after).trim();
  const breakBefore = before.endsWith("\n");
  const breakAfter = after.startsWith("\n");
  if (breakBefore && breakAfter) return (before + after.slice(1)).trim();
  return (breakBefore || breakAfter ? before + after : `${before} ${after}`).trim();
}

/** The preview a message carries itself, when it is one. */
export function ownLinkPreview(value: unknown): LinkPreview | null {
  if (!value) return null;
  try {
    return readLinkPreview(value);
  } catch {
    return null;
  }
}

/** Whether a preview has anything to show (a card of an address alone is none). */
export const previewShows = (preview: LinkPreview | null | undefined): preview is LinkPreview =>
  !!preview && !!(preview.title || preview.description || preview.site_name);

export const useLinkPreviews = createStore<{ byUrl: Record<string, LinkPreview> }>(() => ({ byUrl: {} }));
const reads = new Map<string, Promise<LinkPreview | null>>();
onResetAllStores(() => reads.clear());

/** Reads an address's preview once; a failure answers null and is forgotten. */
export function loadLinkPreview(url: string): Promise<LinkPreview | null> {
  const known = useLinkPreviews.getState().byUrl[url];
  if (known) return Promise.resolve(known);
  const running = reads.get(url);
  if (running) return running;
  const read = getLinkPreview(url).then(
    (preview) => {
      useLinkPreviews.setState((s) => ({ byUrl: { ...s.byUrl, [url]: preview } }));
      return preview;
    },
    (error: unknown) => {
      reads.delete(url);
      console.warn("[Groups] No preview for a link:", error);
      return null;
    },
  );
  reads.set(url, read);
  return read;
}
