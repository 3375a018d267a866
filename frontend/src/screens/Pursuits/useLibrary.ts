import { useCallback, useEffect, useMemo } from "react";
import { pathListStore } from "../../lib/paths/stores";
import { libraryEntries, type LibraryEntry } from "../../lib/pursuits/cards";
import type { PursuitRecord } from "../../lib/pursuits/records";
import { pursuitsStore } from "../../lib/stores/navigation-lists";

/** Every pursuit and path, newest first; loading until both lists answered, failed if either did. */
export function useLibrary(): { entries: LibraryEntry[]; loading: boolean; error: boolean; retry: () => void } {
  const pursuits = pursuitsStore.useStore((s) => s);
  const paths = pathListStore.useStore((s) => s);
  useEffect(() => {
    void pursuitsStore.refresh();
    void pathListStore.refresh();
  }, []);
  const entries = useMemo(
    () => libraryEntries(pursuits.items as PursuitRecord[], paths.items),
    [pursuits.items, paths.items],
  );
  const settled = (s: { hasLoaded: boolean; error: string | null; isLoading: boolean }) =>
    (s.hasLoaded && !s.isLoading) || !!s.error;
  const retry = useCallback(() => {
    void pursuitsStore.refresh();
    void pathListStore.refresh();
  }, []);
  return {
    entries,
    loading: !(settled(pursuits) && settled(paths)),
    error: !!pursuits.error || !!paths.error,
    retry,
  };
}
