/**
 * What a link in a lesson's prose becomes: a video link a privacy-enhanced player starting at its
 * time, an audio data link a player, a link into the lesson's own artifacts plain text.
 */

export type LessonLink =
  { kind: "video"; id: string; start: number } | { kind: "audio" } | { kind: "artifact" } | { kind: "link" };

const VIDEO_ID = /^[\w-]{6,20}$/;

/** Seconds from "90", "90s" or "1h2m3s"; 0 when the text is none of these. */
export function videoStartSeconds(value: string | null): number {
  if (!value) return 0;
  if (/^\d+s?$/.test(value)) return Number.parseInt(value, 10);
  const match = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$/.exec(value);
  if (!match || !match[0]) return 0;
  return Number(match[1] ?? 0) * 3600 + Number(match[2] ?? 0) * 60 + Number(match[3] ?? 0);
}

export function lessonLink(href: string): LessonLink {
  if (href.startsWith("data:audio/")) return { kind: "audio" };
  if (href.startsWith("artifacts/")) return { kind: "artifact" };
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return { kind: "link" };
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return { kind: "link" };
  const host = url.hostname.replace(/^www\./, "");
  let id: string | null = null;
  if ((host === "youtube.com" || host === "m.youtube.com") && url.pathname === "/watch") id = url.searchParams.get("v");
  else if (host === "youtu.be") id = url.pathname.slice(1);
  if (!id || !VIDEO_ID.test(id)) return { kind: "link" };
  return { kind: "video", id, start: videoStartSeconds(url.searchParams.get("t") ?? url.searchParams.get("start")) };
}

/** The player's address; the privacy-enhanced host sets no cookies until played. */
export function videoEmbedUrl(id: string, start: number): string {
  const query = start > 0 ? `?start=${start}` : "";
  return `https://www.youtube-nocookie.com/embed/${encodeURIComponent(id)}${query}`;
}
