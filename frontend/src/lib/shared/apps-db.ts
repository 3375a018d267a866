/**
 * The browser database "orrivale-apps" (version 4) of the group apps and the groups' member
 * lists: the stores "code", "meta" (index "user"), "answers" (indexes "user", "revision" on
 * user and revision, and "used") and "rosters". It is deleted at sign-out, so an open connection
 * closes when another page asks to delete or upgrade it. Opening may fail (private windows, a
 * full disk): callers treat the database as a cache and carry on without it.
 */
import { APPS_DB } from "../keys/storage-keys";
import { cachedDatabase, inStore } from "./idb";

export const APPS_DB_VERSION = 4;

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

export const appsDatabase = cachedDatabase(APPS_DB, APPS_DB_VERSION, upgrade);

/** One request on one store of the database, resolved when its transaction completes. */
export const inAppsStore = <T>(name: string, mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>) =>
  inStore(appsDatabase, name, mode, act);
