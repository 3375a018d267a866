/**
 * File drafts of the composers: the chosen files of a draft key, kept in the browser database
 * "orrivale-drafts" (object store "files") so they outlive a reload. Reads that fail give no files
 * and writes that fail are dropped: a draft is a convenience, never a reason to block the user.
 */
import { DRAFTS_DB } from "../../../lib/keys/storage-keys";
import { cachedDatabase, inStore } from "../../../lib/shared/idb";

const STORE = "files";

export interface StoredFile {
  name: string;
  type: string;
  size: number;
  file: Blob;
}

const database = cachedDatabase(DRAFTS_DB, 1, (db) => {
  if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
});

const run = <T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>) =>
  inStore(database, STORE, mode, act);

export async function loadFileDraft(key: string): Promise<StoredFile[]> {
  try {
    const value = await run("readonly", (store) => store.get(key));
    if (!Array.isArray(value)) return [];
    return value.filter((f): f is StoredFile => !!f && typeof f.name === "string" && f.file instanceof Blob);
  } catch {
    return [];
  }
}

/** Saves the files of a key; an empty list deletes the entry. */
export async function saveFileDraft(key: string, files: readonly StoredFile[]): Promise<void> {
  try {
    if (files.length === 0) await run("readwrite", (store) => store.delete(key));
    else
      await run("readwrite", (store) =>
        store.put(
          files.map(({ name, type, size, file }) => ({ name, type, size, file })),
          key,
        ),
      );
  } catch {
    /* dropped: typing goes on without a saved draft */
  }
}
