/**
 * The words a failed turn shows under "Pelloch couldn't respond", made from whatever the failure
 * carried: a service body (often JSON with a `detail`), a network error's message, or an error
 * event's text.
 */

export const ERROR_TITLE = "Pelloch couldn't respond";
export const COULD_NOT_ANSWER = "Pelloch could not answer right now.";
export const NEEDS_SIGN_IN = "Pelloch needs a signed-in session before answering here.";
export const TOO_LONG = "That message is too long for Pelloch to take in one turn.";
export const INTERRUPTED = "The connection was interrupted before Pelloch's reply arrived.";
export const UNANSWERED = "Your last message is saved, but Pelloch hasn't finished answering. You can ask to continue.";
export const PRIVATE_CHAT_FAILED = "Couldn't start a private chat. Try again.";
export const CONTINUE_PROMPT =
  "Please continue from my last request. Check what is already done before repeating any work.";

function fromJson(text: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text;
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return text;
  const record = parsed as Record<string, unknown>;
  for (const key of ["detail", "error", "message"]) {
    const value = record[key];
    if (typeof value === "string") return value;
    if (Array.isArray(value)) {
      const messages = value
        .map((item) => (item && typeof item === "object" ? (item as { msg?: unknown }).msg : undefined))
        .filter((msg): msg is string => typeof msg === "string");
      return messages.length > 0 ? messages.join(" ") : COULD_NOT_ANSWER;
    }
  }
  return text;
}

/**
 * "401" must stand as a word of its own: an id or a count that merely contains those digits
 * ("request 40123") is not a sign-in problem.
 */
const NEEDS_SIGN_IN_PATTERN = /missing bearer|unauthorized|\b401\b/i;

export function turnErrorText(failure: string | null | undefined): string {
  let text = failure ?? "";
  if (text.startsWith("{")) text = fromJson(text);
  if (NEEDS_SIGN_IN_PATTERN.test(text)) return NEEDS_SIGN_IN;
  if (/string should have at most/i.test(text)) return TOO_LONG;
  if (!text.trim()) return COULD_NOT_ANSWER;
  return text;
}

/** The text a thrown value carries. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "";
}
