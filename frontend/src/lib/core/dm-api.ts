/**
 * Requests to the direct-message service. They carry the bearer token like every service call but
 * never sign the user out on a 401: Messages raise their own sign-in error instead.
 */
import { apiFetch, type ApiOptions } from "./api";
import { formatErrorDetail } from "./api-error";

export const DM_REQUEST_FAILED = "DM request failed";

export class DMAuthenticationError extends Error {
  constructor(message = "Please sign in again to use Messages.") {
    super(message);
    this.name = "DMAuthenticationError";
  }
}

export class DMRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = "DMRequestError";
  }
}

/** The error text of a failed answer: its `detail`, else its text, else the generic text. */
async function failureText(response: Response): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return DM_REQUEST_FAILED;
  }
  try {
    const parsed: unknown = JSON.parse(text);
    const detail = parsed && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined;
    const formatted = formatErrorDetail(detail);
    if (formatted) return formatted;
  } catch {
    /* not JSON: the text itself */
  }
  return text.trim() || DM_REQUEST_FAILED;
}

/** A `/api/dms` request; the parsed JSON answer, or undefined for an empty one. */
export async function dmRequest<T = unknown>(path: string, options: ApiOptions = {}): Promise<T | undefined> {
  const { json, body, headers: given, ...rest } = options;
  const headers = new Headers(given);
  let sent = body;
  if (json !== undefined) sent = JSON.stringify(json);
  if (typeof sent === "string" && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  const response = await apiFetch(`/api/dms${path}`, { ...rest, headers, body: sent, redirectOn401: false });
  if (response.status === 401) throw new DMAuthenticationError();
  if (!response.ok) throw new DMRequestError(response.status, await failureText(response));
  const text = response.status === 204 ? "" : await response.text();
  return text ? (JSON.parse(text) as T) : undefined;
}
