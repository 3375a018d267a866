/**
 * The collections of the bookmarks screen: the service's list fetched once per mount and merged
 * with the ones kept on this client, then fetched again every 6 s while some service collection
 * still waits for its cover art, at most 10 times for one set of such collections.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { listCollections } from "./client";
import { PLATE_POLL_LIMIT, PLATE_POLL_MS, mergeCollections, missingPlatesKey } from "./collections";
import { readLocalCollections, writeLocalCollections } from "./local";
import type { CaptureCollection } from "./records";
import { normalizeTag } from "./tags";

/** Counts the fetches made for each set of collections without art; a new set starts again. */
export class PlatePollBudget {
  private key = "";
  private used = 0;
  /** Whether another fetch may be made for the set `key` ("" is no set: never). */
  take(key: string): boolean {
    if (!key) return false;
    if (key !== this.key) {
      this.key = key;
      this.used = 0;
    }
    if (this.used >= PLATE_POLL_LIMIT) return false;
    this.used += 1;
    return true;
  }
}

export function useCollections() {
  const [server, setServer] = useState<CaptureCollection[]>([]);
  const [local, setLocal] = useState<CaptureCollection[]>(readLocalCollections);
  const [version, setVersion] = useState(0);
  const budget = useRef(new PlatePollBudget());

  const fetchServer = useCallback(async () => {
    const list = await listCollections();
    setServer(list);
    setVersion((v) => v + 1);
  }, []);

  useEffect(() => {
    void fetchServer();
  }, [fetchServer]);

  // Local entries the service now has are dropped from storage.
  useEffect(() => {
    const { keptLocal } = mergeCollections(server, readLocalCollections());
    writeLocalCollections(keptLocal);
    setLocal(keptLocal);
  }, [server]);

  const missing = missingPlatesKey(server);
  useEffect(() => {
    if (!missing || !budget.current.take(missing)) return;
    const timer = window.setTimeout(() => void fetchServer(), PLATE_POLL_MS);
    return () => window.clearTimeout(timer);
  }, [missing, version, fetchServer]);

  /** A collection just made: first in the list, replacing one with its id or tag. */
  const addCreated = useCallback((made: CaptureCollection) => {
    const same = (c: CaptureCollection) => c.id === made.id || normalizeTag(c.waypoint) === normalizeTag(made.waypoint);
    if (made.id.startsWith("waypoint:")) {
      const next = [made, ...readLocalCollections().filter((c) => !same(c))];
      writeLocalCollections(next);
      setLocal(next);
    } else {
      setServer((list) => [made, ...list.filter((c) => !same(c))]);
    }
  }, []);

  return { collections: mergeCollections(server, local).merged, addCreated };
}
