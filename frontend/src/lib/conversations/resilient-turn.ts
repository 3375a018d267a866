/**
 * A turn that survives a lost connection. The stream runs as usual; a `done` or `error` event
 * settles the turn once applied. When the body ends without either, or the request fails, the
 * turn asks the service about the reply to its user message every 3 s (each check waiting at
 * most 10 s) until the reply is stored (the transcript is then taken from the service), or three
 * checks in a row found no reply and nothing running (the remembered failure is then the turn's).
 * The service out of reach does not keep a turn open for ever: five failed checks in a row, once
 * the stream is over, end it with the interruption.
 *
 * A page that slept may hold a connection that will never deliver again, so waking up (visible,
 * focus, online, back from the back-forward cache) checks at once even while the stream still
 * runs; an event that arrives later still settles the turn.
 */
import { INTERRUPTED } from "./error-text";
import { onPageWake } from "./page-signals";
import { fetchMessages, fetchTurnState, MESSAGE_PAGE_SIZE } from "./service";
import { streamTurn, type TurnEvent } from "./turn-stream";
import type { StoredMessage } from "./types";

export const RECOVERY_INTERVAL_MS = 3_000;
export const RECOVERY_CHECK_TIMEOUT_MS = 10_000;
export const RECOVERY_MISSES = 3;
export const RECOVERY_FAILED_CHECKS = 5;

export type TurnOutcome =
  /** The stream ended (a turn without a stored user message), or a `done`/`error` event arrived. */
  | { kind: "streamed" }
  /** The reply was found on the service; `page` is its first page of messages. */
  | { kind: "recovered"; page: StoredMessage[]; reply: StoredMessage };

export interface ResilientTurnOptions {
  body: Record<string, unknown>;
  endpoint?: string;
  redirectOn401?: boolean;
  conversationId?: string;
  sourceUserMessageId?: string;
  /** Stop or deletion: ends the turn at once, rejecting with the abort's reason. */
  signal: AbortSignal;
  onEvent: (event: TurnEvent) => void;
  /** Called once, when the turn starts asking the service about its reply. */
  onRecovering?: () => void;
}

export function settlesTurn(event: TurnEvent): boolean {
  return event.type === undefined && ("done" in event || "error" in event);
}

export function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The turn was stopped", "AbortError");
}

export function isAbort(error: unknown): boolean {
  return !!error && typeof error === "object" && (error as { name?: unknown }).name === "AbortError";
}

/** The stored reply a turn-state answer points at: by id, else the message after the user's. */
function findReply(
  page: StoredMessage[],
  messageId: string | undefined,
  userMessageId: string,
): StoredMessage | undefined {
  if (messageId) return page.find((m) => m.id === messageId);
  const at = page.findIndex((m) => m.id === userMessageId);
  return at >= 0 ? page[at + 1] : undefined;
}

export function runResilientTurn(options: ResilientTurnOptions): Promise<TurnOutcome> {
  const { body, endpoint, redirectOn401, conversationId, sourceUserMessageId, signal, onEvent, onRecovering } = options;
  if (!conversationId || !sourceUserMessageId) {
    return streamTurn(body, { endpoint, redirectOn401, signal, onEvent }).then(() => ({ kind: "streamed" }) as const);
  }

  return new Promise<TurnOutcome>((resolve, reject) => {
    const stream = new AbortController();
    let settled = false;
    let recovering = false;
    let checking: AbortController | null = null;
    let next: ReturnType<typeof setTimeout> | null = null;
    let misses = 0;
    let failures = 0;
    let remembered: unknown = null;

    const settle = (finish: () => void) => {
      if (settled) return;
      settled = true;
      if (next) clearTimeout(next);
      checking?.abort();
      stream.abort();
      stopWaking();
      signal.removeEventListener("abort", aborted);
      finish();
    };
    const aborted = () => settle(() => reject(abortReason(signal)));

    const checkNow = () => {
      if (settled || checking) return;
      if (next) clearTimeout(next);
      next = null;
      void check();
    };
    const beginRecovery = () => {
      if (settled) return;
      if (!recovering) onRecovering?.();
      recovering = true;
      checkNow();
    };

    async function check(): Promise<void> {
      const request = new AbortController();
      checking = request;
      const timeout = setTimeout(() => request.abort(), RECOVERY_CHECK_TIMEOUT_MS);
      try {
        const state = await fetchTurnState(conversationId!, { sourceUserMessageId, signal: request.signal });
        if (settled) return;
        // Only null means "no reply yet": an absent or empty id still sends us to the messages.
        if (state.message_id !== null) {
          const page = await fetchMessages(conversationId!, { limit: MESSAGE_PAGE_SIZE, signal: request.signal });
          if (settled) return;
          const reply = findReply(page, state.message_id ?? undefined, sourceUserMessageId!);
          if (reply?.role === "assistant") {
            settle(() => resolve({ kind: "recovered", page, reply }));
            return;
          }
        }
        failures = 0;
        misses = state.active === true ? 0 : misses + 1;
        if (remembered !== null && misses >= RECOVERY_MISSES) settle(() => reject(remembered));
      } catch {
        if (settled) return;
        misses = 0;
        failures += 1;
        if (remembered !== null && failures >= RECOVERY_FAILED_CHECKS) settle(() => reject(new Error(INTERRUPTED)));
      } finally {
        clearTimeout(timeout);
        if (checking === request) checking = null;
        if (!settled && recovering) next = setTimeout(checkNow, RECOVERY_INTERVAL_MS);
      }
    }

    const stopWaking = onPageWake(beginRecovery);
    if (signal.aborted) {
      aborted();
      return;
    }
    signal.addEventListener("abort", aborted);

    streamTurn(body, {
      endpoint,
      redirectOn401,
      signal: stream.signal,
      onEvent: (event) => {
        if (settled) return;
        onEvent(event);
        if (settlesTurn(event)) settle(() => resolve({ kind: "streamed" }));
      },
    }).then(
      () => {
        if (settled) return;
        remembered = new Error(INTERRUPTED);
        beginRecovery();
      },
      (error: unknown) => {
        if (settled) return;
        remembered = error;
        beginRecovery();
      },
    );
  });
}
