/**
 * The browser database "orrivale-apps" (version 4) of the group apps and the groups' member
 * lists: the stores "code", "meta" (index "user"), "answers" (indexes "user", "revision" on
 * user and revision, and "used") and "rosters". It is deleted at sign-out, so an open connection
 * closes when another page asks to delete or upgrade it. Opening may fail (private windows, a
 * full disk): callers treat the database as a cache and carry on without it.
 */
import { APPS_DB } from "../keys/storage-keys";

export const APPS_DB_VERSION = 4;

let opening: Promise<IDBDatabase> | null = null;

function upgrade(db: IDBDatabase, tx: IDBTransaction) {
  const store = (name: string) =>
    db.objectStoreNames.contains(name) ? tx.objectStore(name) : db.createObjectStore(name);
  const index = (s: IDBObjectStore, name: string, keyPath: string | string[]) => {
    if (!s.indexNames.contains(name)) s.createIndex(name, keyPath);
  };
  store("code");
  index(store("meta"), "user", "user");
  const answers = store("answers");
  index(answers, "user", "user");
  index(answers, "revision", ["user", "revision"]);
  index(answers, "used", "used");
  store("rosters");
}

export function appsDatabase(): Promise<IDBDatabase> {
  if (!opening) {
    opening = new Promise<IDBDatabase>((resolve, reject) => {
      if (typeof indexedDB === "undefined") return reject(new Error("no IndexedDB here"));
      const request = indexedDB.open(APPS_DB, APPS_DB_VERSION);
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
      request.onblocked = () => reject(new Error("apps database blocked"));
    });
    opening.catch(() => {
      opening = null;
    });
  }
  return opening;
}

/** One request on one store of the database, resolved when its transaction completes. */
export async function inAppsStore<T>(
  name: string,
  mode: IDBTransactionMode,
  act: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await appsDatabase();
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(name, mode);
    const request = act(tx.objectStore(name));
    tx.oncomplete = () => resolve(request.result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}
