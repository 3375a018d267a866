/**
 * How a bookmark reads on screen: its kind, title and subtitle, and the address a link may point
 * at. Character references in service text are decoded by a pure decoder, never by handing the
 * text to a live element, so markup inside imported posts stays inert text.
 */
import { serviceUrl } from "../core/links";
import type { Capture } from "./records";

export type CaptureKind = "image" | "voice" | "upload" | "link" | "note";

export const KICKERS: Record<CaptureKind, string> = {
  link: "Link",
  note: "Note",
  image: "Image",
  voice: "Voice clip",
  upload: "File",
};

const STORAGE_MARK = "/storage/v1/object/public/captures/";
const VOICE_FILE = /\.(m4a|mp3|wav|aac|webm|3gp)$/i;

export function isStorageUrl(url: string | null): boolean {
  return !!url && url.includes(STORAGE_MARK);
}

export function captureKind(capture: Pick<Capture, "content_type" | "url">): CaptureKind {
  const type = capture.content_type.toLowerCase();
  if (type === "image" || type.startsWith("image/")) return "image";
  if (type === "audio" || type === "voice" || type.startsWith("audio/")) return "voice";
  if (type === "file" || type === "upload" || type === "document" || type.startsWith("application/")) return "upload";
  if (capture.url && isStorageUrl(capture.url)) {
    return VOICE_FILE.test(capture.url.split(/[?#]/, 1)[0]!) ? "voice" : "upload";
  }
  if (capture.url && (type === "link" || type === "mixed")) return "link";
  return "note";
}

const NAMED: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
  hellip: "…",
  mdash: "—",
  ndash: "–",
  rsquo: "’",
  lsquo: "‘",
  rdquo: "”",
  ldquo: "“",
};

/** Decodes numeric and the common named character references; unknown ones stay as written. */
export function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, body: string) => {
    if (body[0] === "#") {
      const code = body[1] === "x" || body[1] === "X" ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      return Number.isFinite(code) && code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return NAMED[body.toLowerCase()] ?? whole;
  });
}

/** "example.org" from "https://www.example.org/x"; null for storage URLs and hosts without a dot. */
export function domainOf(url: string | null): string | null {
  if (!url || isStorageUrl(url)) return null;
  const host =
    url
      .replace(/^[a-z][a-z0-9+.-]*:\/\//i, "")
      .replace(/^www\./i, "")
      .split(/[/?#]/, 1)[0] ?? "";
  return host.includes(".") ? host : null;
}

export function captureTitle(capture: Capture): string {
  const own = capture.title?.trim() || capture.hook?.trim();
  if (own) return decodeEntities(own);
  const content = capture.content?.trim();
  if (content) return decodeEntities(content);
  return domainOf(capture.url) ?? "Untitled bookmark";
}

export function captureSubtitle(capture: Capture): string {
  const domain = domainOf(capture.url);
  if (domain) return domain;
  const kind = captureKind(capture);
  if (kind === "image") return "Image";
  if (kind === "voice") return "Voice clip";
  if (kind === "upload") return "Upload";
  if (capture.content_type === "text") return "Note";
  return capture.source?.trim() || "Bookmark";
}

export function detailTitle(capture: Capture): string {
  const text = captureKind(capture) === "link" ? capture.hook || capture.title : capture.title;
  return text?.trim() ? decodeEntities(text.trim()) : "Bookmark";
}

/** The address a bookmark's link may open: https (http on loopback during development) only. */
export function captureHref(capture: Pick<Capture, "url">): string | null {
  return serviceUrl(capture.url);
}

/** The capture's picture address, from the service's own stores only. */
export function captureImage(capture: Pick<Capture, "image_url">): string | null {
  return serviceUrl(capture.image_url, { media: true });
}

/** The label of the assistant's reference to a bookmark: no brackets or bars, at most 72 chars. */
export function referenceLabel(text: string): string {
  const flat =
    text
      .replace(/[[\]|]/g, " ")
      .replace(/\s+/g, " ")
      .trim() || "Bookmark";
  return flat.length > 72 ? `${flat.slice(0, 69)}...` : flat;
}

/** Newest first: the source's own date when it has one, else when it was saved. */
export function byNewest(a: Capture, b: Capture): number {
  const at = (c: Capture) => Date.parse(c.source_created_at || c.created_at) || 0;
  return at(b) - at(a);
}
