/**
 * The assistant's workspace files as the file viewer reads them: the record checked where it
 * arrives, the name a file is shown under, how it is shown, and the one download path the
 * viewer fetches from (`/api/pelloch/workspace/download?`); any other download address is
 * refused before a request is made.
 */
import { apiFetch, apiJson } from "../core/api";
import { ApiError } from "../core/api-error";

export interface WorkspaceFile {
  path: string;
  content: string;
  mime_type: string;
  size_bytes: number | null;
  download_url: string | null;
}

export class WorkspaceFileError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "WorkspaceFileError";
  }
}

export const DOWNLOAD_UNAVAILABLE = "Download unavailable";
export const DOWNLOAD_CHANGED = "File changed or could not be downloaded";
const DOWNLOAD_PREFIX = "/api/pelloch/workspace/download?";

export function parseWorkspaceFile(raw: unknown): WorkspaceFile {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw))
    throw new WorkspaceFileError("workspace file: the answer is not an object");
  const record = raw as Record<string, unknown>;
  if (typeof record.path !== "string" || record.path === "")
    throw new WorkspaceFileError('workspace file: "path" is missing or not text');
  const size = record.size_bytes;
  return {
    path: record.path,
    content: typeof record.content === "string" ? record.content : "",
    mime_type: typeof record.mime_type === "string" ? record.mime_type : "",
    size_bytes: typeof size === "number" && Number.isFinite(size) && size >= 0 ? size : null,
    download_url: typeof record.download_url === "string" && record.download_url !== "" ? record.download_url : null,
  };
}

const RESEARCH_SOURCES = /^(?:\/workspace\/)?sources\/browser-research-[0-9a-f-]+\.md$/i;

/** The name a file is shown under. */
export function workspaceFileName(path: string): string {
  if (RESEARCH_SOURCES.test(path)) return "Saved sources";
  const last = path.split("/").filter(Boolean).pop();
  return last || "Saved work";
}

/** The name a download is saved under. */
export function downloadFileName(path: string): string {
  return path.split("/").filter(Boolean).pop() || "download";
}

const IMAGE_PATH = /\.(png|jpe?g|gif|webp)$/i;
const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/gif", "image/webp"]);

export const isWorkspaceDownload = (url: string | null): url is string => !!url && url.startsWith(DOWNLOAD_PREFIX);

export type WorkspaceView = "image" | "download" | "html" | "markdown" | "text";

/** How a file is shown, in the viewer's order of precedence. */
export function workspaceView(file: WorkspaceFile): WorkspaceView {
  if (isWorkspaceDownload(file.download_url) && IMAGE_TYPES.has(file.mime_type.toLowerCase())) return "image";
  if (file.download_url) return "download";
  if (/\.html?$/i.test(file.path)) return "html";
  if (/\.md$/i.test(file.path)) return "markdown";
  return "text";
}

export const isImagePath = (path: string) => IMAGE_PATH.test(path);

/** The in-app link that opens a file in the viewer. */
export function workspaceLink(path: string, owner?: string | null): string {
  const query = new URLSearchParams({ workspace: path });
  if (owner) query.set("owner", owner);
  return `/chat?${query}`;
}

const fileQuery = (path: string, owner?: string | null) => {
  const query = new URLSearchParams({ path });
  if (owner) query.set("owner", owner);
  return query.toString();
};

export async function loadWorkspaceFile(
  path: string,
  owner: string | null,
  signal?: AbortSignal,
): Promise<WorkspaceFile> {
  return parseWorkspaceFile(await apiJson(`/api/pelloch/workspace/file?${fileQuery(path, owner)}`, { signal }));
}

export async function loadWorkspacePreview(path: string, owner: string | null, signal?: AbortSignal): Promise<Blob> {
  const response = await apiFetch(`/api/pelloch/workspace/preview?${fileQuery(path, owner)}`, { signal });
  if (!response.ok) throw new ApiError(response.status, response.statusText || "Preview unavailable");
  return response.blob();
}

/**
 * A file's bytes from its download address, typed as given. Only the workspace download path is
 * asked for: anything else is refused with "Download unavailable" and never requested.
 */
export async function fetchWorkspaceDownload(url: string | null, type?: string, signal?: AbortSignal): Promise<Blob> {
  if (!isWorkspaceDownload(url)) throw new WorkspaceFileError(DOWNLOAD_UNAVAILABLE);
  let response: Response;
  try {
    response = await apiFetch(url, { signal });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new WorkspaceFileError(DOWNLOAD_CHANGED);
  }
  if (!response.ok) throw new WorkspaceFileError(DOWNLOAD_CHANGED);
  const blob = await response.blob();
  return type ? new Blob([blob], { type }) : blob;
}

/** The blob a download saves: the fetched file, or a text file made from its content. */
export async function downloadBlob(file: WorkspaceFile): Promise<Blob> {
  if (file.download_url) return fetchWorkspaceDownload(file.download_url, file.mime_type || undefined);
  return new Blob([file.content], { type: file.mime_type || "text/plain;charset=utf-8" });
}
