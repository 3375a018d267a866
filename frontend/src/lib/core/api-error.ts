/** Failed answers of the service as values with a readable message. */

export class ApiError extends Error {
  override name = "ApiError";
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

/**
 * Turns a service error detail into text: a string stands for itself; a list of validation items
 * becomes "field: message" texts joined by " · "; anything else gives nothing.
 */
export function formatErrorDetail(detail: unknown): string | undefined {
  if (typeof detail === "string") return detail || undefined;
  if (!Array.isArray(detail)) return undefined;
  const texts: string[] = [];
  for (const item of detail) {
    if (typeof item === "string") {
      texts.push(item);
      continue;
    }
    if (!item || typeof item !== "object" || typeof (item as { msg?: unknown }).msg !== "string") continue;
    const { msg, loc } = item as { msg: string; loc?: unknown };
    const fields = Array.isArray(loc) ? loc.filter((p): p is string => typeof p === "string" && p !== "body") : [];
    const field = fields[fields.length - 1];
    texts.push(field ? `${field}: ${msg}` : msg);
  }
  const joined = texts.join(" · ");
  return joined || undefined;
}

/** The message `apiJson` gives a non-2xx answer: its formatted detail, its text, or the status text. */
export async function errorMessageOf(response: Response): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return response.statusText;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text || response.statusText;
  }
  const detail = parsed && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined;
  return formatErrorDetail(detail) ?? response.statusText;
}

/** A failure's own words for the user (an error's message, trimmed), or the fallback when it has none. */
export const failureMessage = (failure: unknown, fallback: string): string =>
  failure instanceof Error && failure.message.trim() ? failure.message.trim() : fallback;
