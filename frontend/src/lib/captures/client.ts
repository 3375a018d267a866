/**
 * The bookmark calls of the service (`/api/captures`, the X import). Every id in a path goes
 * through `apiPath`. "Raw" reads turn a failed answer into their empty value and log it, as the
 * screens show an empty list rather than an error for them; the others throw with the service's
 * message.
 */
import { ApiError, apiFetch, apiJson, apiPath } from "../core/api";
import {
  parseAnalysis,
  parseCapture,
  parseCollection,
  parseList,
  parseSearchAnswer,
  type Capture,
  type CaptureCollection,
  type LinkAnalysis,
  type SearchAnswer,
} from "./records";

async function rawJson(path: string, what: string, init: Parameters<typeof apiFetch>[1] = {}): Promise<unknown> {
  try {
    const response = await apiFetch(path, init);
    if (!response.ok) {
      console.warn(`[captures] ${what} failed: ${response.status}`);
      return undefined;
    }
    return await response.json();
  } catch (error) {
    if ((error as Error).name === "AbortError") throw error;
    console.warn(`[captures] ${what} failed:`, error);
    return undefined;
  }
}

export async function listCaptures(signal?: AbortSignal): Promise<Capture[]> {
  const answer = await rawJson("/api/captures/", "list", { cache: "no-store", signal });
  return answer === undefined ? [] : parseList(answer, parseCapture, "bookmarks");
}

export async function listWaypoints(signal?: AbortSignal): Promise<string[]> {
  const answer = (await rawJson("/api/captures/waypoints", "tags", { signal })) as { waypoints?: unknown } | undefined;
  return Array.isArray(answer?.waypoints) ? answer.waypoints.filter((t): t is string => typeof t === "string") : [];
}

export async function readCapture(id: string): Promise<Capture | null> {
  const answer = await rawJson(apiPath`/api/captures/${id}`, "read");
  return answer === undefined ? null : parseCapture(answer);
}

export interface CreateCapture {
  content: string | null;
  content_type: string;
  image_url: string | null;
  url: string | null;
  waypoints?: string[];
}

export async function createCapture(fields: CreateCapture): Promise<Capture | null> {
  const response = await apiFetch("/api/captures/", {
    method: "POST",
    json: { ...fields, conversation_id: null, waypoints: fields.waypoints ?? [] },
  });
  if (!response.ok) {
    console.warn(`[captures] create failed: ${response.status}`);
    return null;
  }
  return parseCapture(await response.json());
}

export async function uploadCaptureImage(file: Blob, name: string): Promise<string> {
  const form = new FormData();
  form.append("file", file, name);
  const answer = await apiJson<{ image_url?: unknown }>("/api/captures/images", { method: "POST", body: form });
  if (typeof answer?.image_url !== "string") throw new Error("The picture was not stored");
  return answer.image_url;
}

export async function uploadCaptureMedia(
  file: Blob,
  name: string,
  content: string,
  waypoints: string[],
): Promise<Capture> {
  const form = new FormData();
  form.append("file", file, name);
  if (content.trim()) form.append("content", content.trim());
  if (waypoints.length) form.append("waypoints_json", JSON.stringify(waypoints));
  return parseCapture(await apiJson("/api/captures/media", { method: "POST", body: form }));
}

export async function deleteCapture(id: string): Promise<boolean> {
  try {
    return (await apiFetch(apiPath`/api/captures/${id}`, { method: "DELETE" })).ok;
  } catch {
    return false;
  }
}

export async function loadAnalyses(id: string): Promise<LinkAnalysis[]> {
  const answer = (await rawJson(apiPath`/api/captures/${id}/analyses`, "analyses")) as
    { analyses?: unknown } | undefined;
  return answer?.analyses === undefined ? [] : parseList(answer.analyses, parseAnalysis, "analyses");
}

export async function setCaptureTags(id: string, waypoints: string[]): Promise<Capture | null> {
  const answer = await rawJson(apiPath`/api/captures/${id}/waypoints`, "tag update", {
    method: "PATCH",
    json: { waypoints },
  });
  return answer === undefined ? null : parseCapture(answer);
}

export async function searchCaptures(
  q: string,
  options: { contentType?: string; limit?: number; signal?: AbortSignal } = {},
): Promise<SearchAnswer> {
  const params = new URLSearchParams({ q });
  if (options.contentType) params.set("content_type", options.contentType);
  if (options.limit) params.set("limit", String(options.limit));
  const response = await apiFetch(`/api/captures/search?${params}`, { signal: options.signal });
  if (!response.ok) {
    const body = (await response.text().catch(() => "")).trim();
    throw new ApiError(response.status, body || `Capture search failed with status ${response.status}`);
  }
  return parseSearchAnswer(await response.json());
}

export async function listCollections(): Promise<CaptureCollection[]> {
  const answer = await rawJson("/api/captures/groups", "collections", { cache: "no-store" });
  return answer === undefined ? [] : parseList(answer, parseCollection, "collections");
}

/** The new collection, or an error carrying the message the dialog shows. */
export async function createCollection(title: string, captureIds: string[]): Promise<CaptureCollection> {
  let response: Response;
  try {
    response = await apiFetch("/api/captures/groups", { method: "POST", json: { title, capture_ids: captureIds } });
  } catch {
    throw new Error("Could not reach the server.");
  }
  if (!response.ok) {
    const body = await response.text().catch(() => "");
    let detail: unknown;
    try {
      detail = (JSON.parse(body) as { detail?: unknown }).detail;
    } catch {
      detail = undefined;
    }
    const message =
      typeof detail === "string" && detail.trim() ? detail : body.trim() || `Request failed (${response.status})`;
    throw new ApiError(response.status, message);
  }
  return parseCollection(await response.json());
}

export interface XAccount {
  connected: boolean;
  needsReauth: boolean;
}

export async function loadXAccount(): Promise<XAccount> {
  const answer = await rawJson("/api/integrations", "accounts");
  const x = Array.isArray(answer)
    ? (answer as Array<Record<string, unknown>>).find((a) => a && a.provider === "x")
    : undefined;
  const status = typeof x?.status === "string" ? x.status : "";
  return {
    connected: !!x && status !== "disconnected",
    needsReauth: status === "needs_reauth" || x?.needs_reauth === true,
  };
}

/** How many posts the X import brought in. */
export async function importFromX(): Promise<number> {
  const answer = await apiJson<{ imported?: unknown }>("/api/integrations/x/sync", { method: "POST" });
  return Number(answer?.imported) || 0;
}
