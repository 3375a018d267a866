/**
 * Requests of the service families that keep their own sign-in error (direct messages, groups):
 * they carry the bearer token like every service call but never sign the user out on a 401.
 * A failed answer's text is its `detail`, else its body text, else the family's generic text; an
 * answer that says it succeeded but is not JSON is a failure too, never a silent `undefined`.
 */
import { apiFetch, type ApiOptions } from "./api";
import { formatErrorDetail } from "./api-error";

export interface RequestFamily {
  /** The text of a failure that carries none. */
  failedText: string;
  /** The error of a 401. */
  authError: () => Error;
  /** The error of any other failure. */
  requestError: (status: number, message: string) => Error;
}

/** The error text of a failed answer: its `detail`, else its text, else `fallback`. */
export async function failureText(response: Response, fallback: string): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return fallback;
  }
  try {
    const parsed: unknown = JSON.parse(text);
    const detail = parsed && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined;
    const formatted = formatErrorDetail(detail);
    if (formatted) return formatted;
  } catch {
    /* not JSON: the text itself */
  }
  return text.trim() || fallback;
}

/** One request of a family; the parsed JSON answer, or undefined for an empty one. */
export async function familyRequest<T = unknown>(
  url: string,
  options: ApiOptions,
  family: RequestFamily,
): Promise<T | undefined> {
  const { json, body, headers: given, ...rest } = options;
  const headers = new Headers(given);
  let sent = body;
  if (json !== undefined) sent = JSON.stringify(json);
  if (typeof sent === "string" && !headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  const response = await apiFetch(url, { ...rest, headers, body: sent, redirectOn401: false });
  if (response.status === 401) throw family.authError();
  if (!response.ok) throw family.requestError(response.status, await failureText(response, family.failedText));
  const text = response.status === 204 ? "" : await response.text();
  if (!text) return undefined;
  try {
    return JSON.parse(text) as T;
  } catch {
    throw family.requestError(response.status, `${family.failedText}: the answer is not JSON`);
  }
}
