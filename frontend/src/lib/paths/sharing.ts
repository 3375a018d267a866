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
