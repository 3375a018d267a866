/**
 * Text drafts of the composers, in local storage under "draft." + key, or for the page's life in
 * memory when storage refuses them. An empty text removes the draft.
 */
import { storageGet, storageRemove, storageSet } from "../../../lib/core/safe-storage";
import { TEXT_DRAFT_PREFIX } from "../../../lib/keys/storage-keys";

const memory = new Map<string, string>();

export function readTextDraft(key: string): string {
  return memory.get(key) ?? storageGet(TEXT_DRAFT_PREFIX + key) ?? "";
}

export function writeTextDraft(key: string, text: string): void {
  if (!text) {
    memory.delete(key);
    storageRemove(TEXT_DRAFT_PREFIX + key);
    return;
  }
  if (storageSet(TEXT_DRAFT_PREFIX + key, text)) {
    memory.delete(key);
    return;
  }
  // The stored copy is older than what was typed now; the page keeps the newer one.
  memory.set(key, text);
  storageRemove(TEXT_DRAFT_PREFIX + key);
}

/** Moves a draft to another key (a new chat that became a stored conversation). */
export function moveTextDraft(from: string, to: string): void {
  const text = readTextDraft(from);
  writeTextDraft(from, "");
  if (text) writeTextDraft(to, text);
}

/** The composer's own draft key for the signed-in user (or "anon"). */
export function composerDraftKey(userId: string | null | undefined, key: string): string {
  return `chat.${userId || "anon"}.${key}`;
}
