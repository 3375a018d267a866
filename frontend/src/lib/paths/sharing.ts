/**
 * Private share links of a path: made, revoked, and the link a token stands for. The link always
 * names the web application's public origin, also inside the desktop window, whose own pages are
 * served on a scheme nobody else can open.
 */
import { ApiError, apiFetch, apiJson, apiPath } from "../core/api";
import { appOrigin } from "../core/config";

/** The link a share token stands for, or null without one. */
export function shareLinkFor(token: string | null | undefined, origin: string = appOrigin): string | null {
  if (!token) return null;
  return `${origin.replace(/\/+$/, "")}/shared/${encodeURIComponent(token)}`;
}

export async function generateShareLink(pathId: string): Promise<string> {
  const answer = await apiJson<{ share_url?: unknown }>(apiPath`/api/sharing/${pathId}/generate-link`, {
    method: "POST",
    json: {},
  });
  if (typeof answer?.share_url !== "string" || !answer.share_url) {
    throw new Error("Failed to generate share link");
  }
  return answer.share_url;
}

export async function revokeShareLink(pathId: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/sharing/${pathId}/revoke-link`, { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, "Failed to revoke share link");
}

/** What a share link shows before it is taken up. */
export interface SharePreview {
  source_version: string;
  session_id: string;
  topic: string;
  overview: string;
  author: { user_id?: string; display_name?: string | null; username?: string | null; avatar_url?: string | null } | null;
  checkpoint_count: number;
  clone_count: number;
  is_claimable: boolean;
  checkpoints: { concept_name: string; learning_objective: string }[];
}

export interface SharedPathOutline {
  checkpoints: { id: string; title: string; lure?: string | null }[];
  available_checkpoint_ids: string[];
}

export interface SharedLesson {
  beats: Record<string, unknown>[];
  lesson_md: string;
}

const rec = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const text = (value: unknown) => (typeof value === "string" ? value : "");
const list = (value: unknown) => (Array.isArray(value) ? value.map(rec) : []);

/** A shared pursuit is named "pursuit" as its version; anything else is a path. */
export const isSharedPursuit = (preview: Pick<SharePreview, "source_version">) => preview.source_version === "pursuit";

async function sharedRead(path: string, failure: string, signal?: AbortSignal): Promise<Record<string, unknown>> {
  const response = await apiFetch(path, { signal, redirectOn401: false });
  if (!response.ok) throw new ApiError(response.status, failure);
  return rec(await response.json());
}

export async function loadSharePreview(token: string, signal?: AbortSignal): Promise<SharePreview> {
  const raw = await sharedRead(apiPath`/api/sharing/preview/${token}`, "Shared path not found", signal);
  const author = rec(raw.author);
  return {
    source_version: String(raw.source_version ?? ""),
    session_id: text(raw.session_id),
    topic: text(raw.topic),
    overview: text(raw.overview),
    author: raw.author ? { user_id: text(author.user_id), display_name: text(author.display_name), username: text(author.username) } : null,
    checkpoint_count: Number(raw.checkpoint_count) || 0,
    clone_count: Number(raw.clone_count) || 0,
    is_claimable: raw.is_claimable !== false,
    checkpoints: list(raw.checkpoints).map((c) => ({ concept_name: text(c.concept_name), learning_objective: text(c.learning_objective) })),
  };
}

export async function loadSharedPath(token: string, signal?: AbortSignal): Promise<SharedPathOutline> {
  const raw = await sharedRead(apiPath`/api/sharing/shared/${token}/path`, "Shared path not found", signal);
  return {
    checkpoints: list(raw.checkpoints)
      .filter((c) => typeof c.id === "string")
      .map((c) => ({ id: c.id as string, title: text(c.title), lure: text(c.lure) })),
    available_checkpoint_ids: Array.isArray(raw.available_checkpoint_ids) ? raw.available_checkpoint_ids.map(String) : [],
  };
}

export async function loadSharedCheckpoint(token: string, checkpointId: string, signal?: AbortSignal): Promise<SharedLesson> {
  const raw = await sharedRead(apiPath`/api/sharing/shared/${token}/checkpoints/${checkpointId}`, "Failed to load checkpoint", signal);
  return { beats: list(raw.beats), lesson_md: text(raw.lesson_md) };
}

/** Takes the shared item up as the viewer's own copy. */
export async function claimShare(token: string): Promise<{ session_id: string; source_version: string }> {
  const answer = await apiJson<{ session_id?: unknown; source_version?: unknown }>(apiPath`/api/sharing/claim/${token}`, {
    method: "POST",
    json: {},
  });
  if (typeof answer?.session_id !== "string" || !answer.session_id) throw new Error("Failed to claim shared path");
  return { session_id: answer.session_id, source_version: String(answer.source_version ?? "") };
}
