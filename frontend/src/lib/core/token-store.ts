/**
 * The bearer token, kept in memory and in local storage under a key per backend origin, so a
 * page pointed at another service never sends it this service's token. Reads come from memory
 * first; storage is consulted only while memory is empty.
 */
import { backendOriginKey } from "./config";
import { storageGet, storageRemove, storageSet } from "./safe-storage";
import { LEGACY_SESSION_TOKEN_KEY, SESSION_TOKEN_KEY_PREFIX } from "../stores/keys";

export const TOKEN_KEY = `${SESSION_TOKEN_KEY_PREFIX}${backendOriginKey()}`;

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
  if (token) {
    memory = token;
    storageSet(TOKEN_KEY, token);
  } else {
    memory = null;
    storageRemove(TOKEN_KEY);
  }
}
