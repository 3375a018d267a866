/** Answering an offer card: sending what it offers, or declining it. */
import { apiJson, apiPath } from "../../lib/core/api";

export const OFFER_DECLINE_FAILED = "That card didn't close. Try again.";
export const OFFER_SEND_FAILED = "That didn't go out. Try again.";

/**
 * Tells the service the user's answer; resolves with the text to show under "Not sent" when it
 * did not go through, else null. `words` go along only when the user changed them.
 */
export async function answerOffer(
  offerId: string,
  conversationId: string,
  answer: { decline: true } | { decline?: false; words?: string },
): Promise<string | null> {
  const decline = answer.decline === true;
  const path = apiPath`/api/pelloch/cards/${offerId}/${decline ? "decline" : "send"}`;
  const body: Record<string, unknown> = { conversation_id: conversationId };
  if (!decline && answer.words !== undefined) body.words = answer.words;
  try {
    const reply = await apiJson<{ error?: unknown }>(path, { method: "POST", json: body, redirectOn401: false });
    const error = reply && typeof reply.error === "string" ? reply.error.trim() : "";
    return error ? error : null;
  } catch {
    return decline ? OFFER_DECLINE_FAILED : OFFER_SEND_FAILED;
  }
}
