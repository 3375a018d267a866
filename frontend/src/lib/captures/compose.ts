/**
 * The composer's rules: what a typed link becomes, what type a new bookmark has, how uploaded
 * voice notes and files are named and sized. No React here.
 */

export type ComposerKind = "any" | "link" | "note" | "image" | "file" | "voice";

export const COMPOSER_TITLES: Record<ComposerKind, string> = {
  any: "Bookmark insight",
  link: "Save a link",
  note: "Write a note",
  image: "Add an image",
  file: "Import a file",
  voice: "Voice note",
};

/**
 * The link a person typed as a web address, or null. Text with white space is refused; text with
 * no scheme gets "https://"; only http and https are kept, and the host must contain a dot and not
 * end with one ("localhost" and "example." are refused, and so is "javascript:alert(1)", which
 * reads as a host without a dot once prefixed).
 */
export function normalizeLinkUrl(raw: string): string | null {
  const text = raw.trim();
  if (!text || /\s/.test(text)) return null;
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (!url.hostname.includes(".") || url.hostname.endsWith(".")) return null;
  return url.href;
}

const URL_IN_TEXT = /https?:\/\/[^\s<>"'`)\]]+/i;

/** The first http(s) address in a text. */
export function firstUrl(text: string): string | null {
  return URL_IN_TEXT.exec(text)?.[0] ?? null;
}

export interface NewCapture {
  content: string | null;
  content_type: "text" | "image" | "link" | "mixed";
  image_url: string | null;
  url: string | null;
}

/**
 * The record a note, link or picture becomes. A note whose whole text is one address is a link to
 * that address; text counts only when it says more than the address.
 */
export function captureFields(input: { text: string; url?: string | null; imageUrl?: string | null }): NewCapture {
  const content = input.text.trim();
  const url = input.url?.trim() || firstUrl(content);
  const image = input.imageUrl ?? null;
  const bareLink = !!input.url && !content;
  const hasText = !!content && content !== url && !bareLink;
  let type: NewCapture["content_type"];
  if (image) type = hasText || url ? "mixed" : "image";
  else if (url) type = hasText ? "mixed" : "link";
  else type = "text";
  return { content: hasText ? content : null, content_type: type, image_url: image, url: url ?? null };
}

const VOICE_EXTENSIONS: Record<string, string> = {
  "audio/mp4": "m4a",
  "audio/m4a": "m4a",
  "audio/x-m4a": "m4a",
  "audio/mpeg": "mp3",
  "audio/wav": "wav",
  "audio/x-wav": "wav",
  "audio/aac": "aac",
};

export function voiceFileName(mimeType: string): string {
  const base = mimeType.split(";")[0]!.trim().toLowerCase();
  return `voice-note.${VOICE_EXTENSIONS[base] ?? "webm"}`;
}

/** "m:ss" */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, "0")}`;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export const IMAGE_ACCEPT = "image/*,.heic,.heif";
export const FILE_ACCEPT = ".pdf,.txt,.md,.csv,.doc,.docx,.ppt,.pptx,.xls,.xlsx";
