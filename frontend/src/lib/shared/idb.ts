/**
 * Browser databases the pages keep as caches: one connection per database, opened on first use,
 * closed when another page asks to delete or upgrade the database (sign-out deletes them), and
 * opened afresh next time. A failed open is forgotten, so the next use tries again.
 */

export type Upgrade = (db: IDBDatabase, tx: IDBTransaction) => void;

/** A getter of the database `name` at `version`, created or upgraded by `upgrade`. */
export function cachedDatabase(name: string, version: number, upgrade: Upgrade): () => Promise<IDBDatabase> {
  let opening: Promise<IDBDatabase> | null = null;
  return () => {
    if (!opening) {
      opening = new Promise<IDBDatabase>((resolve, reject) => {
        if (typeof indexedDB === "undefined") return reject(new Error("no IndexedDB here"));
        const request = indexedDB.open(name, version);
        request.onupgradeneeded = () => upgrade(request.result, request.transaction!);
        request.onsuccess = () => {
          const db = request.result;
          db.onversionchange = () => {
            db.close();
            opening = null;
          };
          resolve(db);
        };
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error(`${name} blocked`));
      });
      opening.catch(() => {
        opening = null;
      });
    }
    return opening;
  };
}

/** One request on one store, resolved when its transaction completes. */
export async function inStore<T>(
  database: () => Promise<IDBDatabase>,
  name: string,
  mode: IDBTransactionMode,
  act: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await database();
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(name, mode);
    const request = act(tx.objectStore(name));
    tx.oncomplete = () => resolve(request.result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}
