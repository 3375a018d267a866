/**
 * The bearer token, kept in memory and in local storage under a key per backend origin, so a
 * page pointed at another service never sends it this service's token. Reads come from memory
 * first; storage is consulted only while memory is empty.
 *
 * Every change of the token (a sign-in, a sign-out, a token lifted from the shell) is announced
 * to the subscribers of `onSessionTokenChange`, so long-lived connections (the event stream, the
 * direct-message socket, streamed turns) can reconnect with the new credentials.
 */
import { backendOriginKey } from "./config";
import { storageGet, storageRemove, storageSet } from "./safe-storage";
import { LEGACY_SESSION_TOKEN_KEY, SESSION_TOKEN_KEY_PREFIX } from "../keys/storage-keys";

export const TOKEN_KEY = `${SESSION_TOKEN_KEY_PREFIX}${backendOriginKey()}`;

export type TokenListener = (token: string | null, previous: string | null) => void;

const listeners = new Set<TokenListener>();
let memory: string | null = null;

storageRemove(LEGACY_SESSION_TOKEN_KEY);
memory = storageGet(TOKEN_KEY);

export function getStoredSessionToken(): string | null {
  if (memory) return memory;
  memory = storageGet(TOKEN_KEY);
  return memory;
}

/** Stores a token; an empty or absent value removes it. */
export function setStoredSessionToken(token: string | null | undefined): void {
  const previous = getStoredSessionToken();
  const next = token || null;
  if (next) {
    memory = next;
    storageSet(TOKEN_KEY, next);
  } else {
    memory = null;
    storageRemove(TOKEN_KEY);
  }
  if (next !== previous) announce(next, previous);
}

function announce(next: string | null, previous: string | null): void {
  for (const listener of [...listeners]) {
    try {
      listener(next, previous);
    } catch (error) {
      console.error("[session] token listener threw", error);
    }
  }
}

// A sign-in or sign-out in another tab changes the stored token: this tab follows it rather than
// keep sending the one it holds in memory.
if (typeof window !== "undefined")
  window.addEventListener("storage", (event) => {
    if (event.key !== TOKEN_KEY) return;
    const previous = memory;
    memory = event.newValue || null;
    if (memory !== previous) announce(memory, previous);
  });

/** Calls `listener` after each change of the stored token; returns the function that stops it. */
export function onSessionTokenChange(listener: TokenListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
