/**
 * File drafts of the composers: the chosen files of a draft key, kept in the browser database
 * "orrivale-drafts" (object store "files") so they outlive a reload. Reads that fail give no files
 * and writes that fail are dropped: a draft is a convenience, never a reason to block the user.
 */
import { DRAFTS_DB } from "../../../lib/keys/storage-keys";

const STORE = "files";

export interface StoredFile {
  name: string;
  type: string;
  size: number;
  file: Blob;
}

let opening: Promise<IDBDatabase> | null = null;

function database(): Promise<IDBDatabase> {
  if (!opening) {
    opening = new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open(DRAFTS_DB, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
      };
      request.onsuccess = () => {
        const db = request.result;
        // Sign-out deletes the database; let it, and open afresh next time.
        db.onversionchange = () => {
          db.close();
          opening = null;
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error("drafts database blocked"));
    });
    opening.catch(() => {
      opening = null;
    });
  }
  return opening;
}

async function run<T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await database();
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const request = act(tx.objectStore(STORE));
    tx.oncomplete = () => resolve(request.result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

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
