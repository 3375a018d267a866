/**
 * The files and pages of a connected app (Google Drive, Notion) that the user keeps searchable:
 * browsing the account's items, keeping one as a source and removing a kept copy.
 */
import { apiFetch, apiJson, apiPath, ApiError } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { listIn, objectOf, optionalText, text } from "./fields";
import type { ContextSource } from "./records";

export interface BrowseItem {
  remote_id: string;
  title: string;
  folder: boolean;
}

export interface BrowsePage {
  items: BrowseItem[];
  cursor: string | null;
}

export function readBrowsePage(answer: unknown): BrowsePage {
  const what = "file list";
  const r = objectOf(answer, what);
  return {
    items: listIn(r, "items", what).map((item) => {
      const i = objectOf(item, "file");
      return { remote_id: text(i, "remote_id", "file"), title: text(i, "title", "file"), folder: i.kind === "folder" };
    }),
    cursor: optionalText(r, "cursor", what) || null,
  };
}

export interface BrowseQuery {
  parent: string | null;
  query: string;
  cursor: string | null;
}

export async function browseAccount(accountId: string, q: BrowseQuery, signal?: AbortSignal): Promise<BrowsePage> {
  const params = new URLSearchParams();
  if (q.parent) params.set("parent", q.parent);
  if (q.query.trim()) params.set("query", q.query.trim());
  if (q.cursor) params.set("cursor", q.cursor);
  const tail = params.toString();
  const path = `${apiPath`/api/integrations/context/accounts/${accountId}/browse`}${tail ? `?${tail}` : ""}`;
  return readBrowsePage(await apiJson<unknown>(path, { signal }));
}

export async function keepSource(accountId: string, remoteId: string): Promise<void> {
  await apiJson("/api/integrations/context/sources", {
    method: "POST",
    json: { account_id: accountId, remote_id: remoteId },
  });
}

export async function removeSource(id: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/integrations/context/sources/${id}`, { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

/** A kept source's line: its title with what became of its copy. */
export function sourceLine(source: ContextSource): string {
  if (source.error) return `${source.title} - update unavailable`;
  if (source.synced_at) return `${source.title} - searchable`;
  return `${source.title} - preparing`;
}

export const PICKER_SEARCH_MS = 300;
export const PICKER_TEXTS = {
  failed: "These files couldn't be loaded. Check the connection and try again.",
  loading: "Loading files…",
  empty: "No files found.",
  note: "Only the files and pages you choose are copied. Selecting a folder or page includes its child files or pages.",
} as const;
