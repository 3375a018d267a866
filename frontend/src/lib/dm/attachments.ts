/**
 * What a direct message may carry: pictures, videos and PDF documents, at most the
 * conversation's number of files (8 unless it says), one video and four documents, each under its
 * kind's size limit (MB counted as 2^20 bytes).
 */
export const DEFAULT_MEDIA_MAX_FILES = 8;
const MB = 2 ** 20;
const LIMIT_MB = { image: 10, video: 50, file: 25 } as const;
const NOUN = { image: "Image", video: "Video", file: "Document" } as const;

export type DmFileKind = "image" | "video" | "file";

interface FileLike {
  name: string;
  type: string;
  size: number;
}

const isPdf = (f: FileLike) => f.type === "application/pdf" || f.name.toLowerCase().endsWith(".pdf");

/** The kind of a file a message may carry, or null for one it may not. */
export function dmFileKind(file: FileLike): DmFileKind | null {
  if (file.type.startsWith("image/")) return "image";
  if (file.type.startsWith("video/")) return "video";
  return isPdf(file) ? "file" : null;
}

/** What the composer's file picker offers. */
export const DM_FILE_ACCEPT = "image/*,video/*,application/pdf,.pdf";

/** Why these files cannot go in one message, or null when they can. */
export function dmFilesProblem(files: readonly FileLike[], maxFiles = DEFAULT_MEDIA_MAX_FILES): string | null {
  if (files.length > maxFiles) return `Up to ${maxFiles} files at a time`;
  const kinds = files.map(dmFileKind);
  if (kinds.some((k) => k === null)) return "Only pictures, videos and PDF documents can be sent";
  if (kinds.filter((k) => k === "video").length > 1) return "One video at a time";
  if (kinds.filter((k) => k === "file").length > 4) return "Up to 4 documents at a time";
  for (const [i, file] of files.entries()) {
    const kind = kinds[i]!;
    if (file.size > LIMIT_MB[kind] * MB) return `${NOUN[kind]} is too large - the limit is ${LIMIT_MB[kind]} MB`;
  }
  return null;
}
