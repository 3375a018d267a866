// The public pages' form posts: plain JSON requests to the service, with no sign-in and no
// signed-out handling, each read into one small answer the page turns into its own words.
import { publicApiBase } from "../core/config";

/** Where the public pages send people who write to the company. */
export const CONTACT_ADDRESS = "hello@orrivale.com";

export type FormAnswer =
  { kind: "answered"; status: number; ok: boolean; body: unknown } | { kind: "unreachable" } | { kind: "timed-out" };

/** POSTs `body` as JSON to `path` on the service; never throws. */
export async function postPublicForm(
  path: string,
  body: unknown,
  options: { timeoutMs?: number } = {},
): Promise<FormAnswer> {
  const controller = new AbortController();
  let timedOut = false;
  const timer =
    options.timeoutMs === undefined
      ? undefined
      : setTimeout(() => {
          timedOut = true;
          controller.abort();
        }, options.timeoutMs);
  try {
    const response = await fetch(`${publicApiBase}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal: controller.signal,
    });
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(await response.text());
    } catch {
      parsed = null;
    }
    return { kind: "answered", status: response.status, ok: response.ok, body: parsed };
  } catch {
    return timedOut ? { kind: "timed-out" } : { kind: "unreachable" };
  } finally {
    clearTimeout(timer);
  }
}

/** A 2xx answer whose JSON says `ok` = true. */
export const confirmed = (answer: FormAnswer): boolean =>
  answer.kind === "answered" &&
  answer.ok &&
  typeof answer.body === "object" &&
  answer.body !== null &&
  (answer.body as { ok?: unknown }).ok === true;
