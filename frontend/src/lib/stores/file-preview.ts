/**
 * The file preview any screen can open: which kind of body a file gets, the cut of a long text,
 * and the store that holds the open file.
 */
import { createStore } from "./factory";

export type PreviewKind = "pdf" | "image" | "video" | "audio" | "text" | "other";

/** A text preview shows at most this many characters. */
export const TEXT_PREVIEW_CHARS = 500_000;
/** The object address of a saved file is released this long after the download starts. */
export const SAVE_URL_LIFETIME_MS = 10_000;

const TEXT_EXTENSIONS = new Set([
  "txt",
  "md",
  "markdown",
  "csv",
  "tsv",
  "json",
  "log",
  "yaml",
  "yml",
  "xml",
  "htm",
  "html",
  "css",
  "js",
  "ts",
  "tsx",
  "py",
  "sh",
]);

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function previewKind(name: string, mimeType: string | null | undefined): PreviewKind {
  const type = (mimeType ?? "").toLowerCase().split(";")[0]!.trim();
  const ext = extensionOf(name);
  if (type === "application/pdf" || ext === "pdf") return "pdf";
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "audio";
  if (type.startsWith("text/") || /[/+]json$/.test(type) || /[/+]xml$/.test(type)) return "text";
  if (TEXT_EXTENSIONS.has(ext)) return "text";
  return "other";
}

/**
 * The first 500,000 characters of a text file. Only a bounded prefix of the file is decoded (a
 * character takes at most four bytes in UTF-8), so a huge file never comes into memory whole.
 */
export async function previewText(blob: Blob): Promise<string> {
  const text = (await blob.slice(0, TEXT_PREVIEW_CHARS * 4).text()).slice(0, TEXT_PREVIEW_CHARS);
  // A cut through a surrogate pair would leave half a character.
  return /[\uD800-\uDBFF]$/.test(text) ? text.slice(0, -1) : text;
}

/** A file's size as the interface writes it: bytes under 1,024, rounded KB under 1,048,576, else MB with one decimal. */
export function fileSizeText(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** A file to preview: its bytes, or an address the preview loads them from. */
export interface PreviewFile {
  name: string;
  mimeType?: string | null;
  size?: number | null;
  blob?: Blob;
  url?: string;
}

interface FilePreviewState {
  file: PreviewFile | null;
  open(file: PreviewFile): void;
  close(): void;
}

export const useFilePreviewStore = createStore<FilePreviewState>((set) => ({
  file: null,
  open: (file) => set({ file }),
  close: () => set({ file: null }),
}));
