/**
 * The words of the read-along header over a taken-up path: who published it (and where their
 * profile is), whose cut the reader walks, who else is reading it, and how each source it was
 * derived from is drawn.
 */
import { apiPath } from "../core/api-path";
import type { PersonRef, ReadAlongView } from "./records";

/** A profile link: by user name when there is one, else by id. */
export const profileHref = (user: PersonRef) =>
  user.username ? apiPath`/profile/@${user.username}` : apiPath`/profile/${user.id}`;

/** "Ada's", or "James'" after a final s. */
export const possessive = (name: string) => (/s$/i.test(name) ? `${name}'` : `${name}'s`);

/** The reader's cut: "Ada's cut" from the reader's first name, else "Your cut". */
export function cutLabel(readerName: string | null | undefined): string {
  const first = (readerName ?? "").trim().split(/\s+/)[0] ?? "";
  return first ? `${possessive(first)} cut` : "Your cut";
}

const personName = (user: PersonRef) => user.display_name || user.username || "A reader";

/** The first two companions with their state, then how many more: "Ada, reading · Bo · 3 more". */
export function companionsLine(view: Pick<ReadAlongView, "companions" | "companion_count">): string {
  const shown = view.companions
    .slice(0, 2)
    .map((c) => (c.state ? `${personName(c.user)}, ${c.state}` : personName(c.user)));
  const others = Math.max(view.companion_count, view.companions.length) - shown.length;
  return [...shown, ...(others > 0 ? [`${others} more`] : [])].join(" · ");
}

/** " et al" after the author when more than two read along. */
export const etAl = (view: Pick<ReadAlongView, "companions" | "companion_count">) =>
  Math.max(view.companion_count, view.companions.length) > 2 ? " et al" : "";

const YOUTUBE = /^(?:www\.|m\.)?(?:youtube\.com|youtu\.be)$/i;

/** The icon of a source: a YouTube link is a video; pdf, web, video and file have their own. */
export function sourceIcon(source: ReadAlongView["sources"][number]): "file-pdf" | "globe" | "video-camera" | "file" {
  try {
    if (source.url && YOUTUBE.test(new URL(source.url).hostname)) return "video-camera";
  } catch {
    /* not an address: its kind decides */
  }
  switch (source.kind) {
    case "pdf":
      return "file-pdf";
    case "web":
      return "globe";
    case "video":
      return "video-camera";
    default:
      return "file";
  }
}
